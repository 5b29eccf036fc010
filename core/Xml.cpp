#include "core/Xml.h"

#include <strings.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"

namespace {

const TiXmlElement* FirstChildElement(const TiXmlNode* node) {
  return node != nullptr ? node->FirstChildElement() : nullptr;
}

}  // namespace

TXmlNode::TXmlNode(const TiXmlElement* element) : m_node(element) { CountChildren(); }

TXmlNode TXmlNode::AttributeHandle(const TiXmlAttribute* attribute) {
  TXmlNode handle;
  handle.m_node = attribute;
  handle.m_isAttribute = true;
  return handle;
}

const TiXmlElement* TXmlNode::Element() const {
  return m_isAttribute ? nullptr : static_cast<const TiXmlElement*>(m_node);
}

void TXmlNode::CountChildren() {
  m_childCount = 0;
  const TiXmlElement* element = Element();
  if (element == nullptr) {
    return;
  }
  for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    ++m_childCount;
  }
  for (const TiXmlElement* child = FirstChildElement(element); child != nullptr;
       child = child->NextSiblingElement()) {
    ++m_childCount;
  }
}

TXmlNode TXmlNode::GetChild(int32 index) const {
  const TiXmlElement* element = Element();
  if (!Check(element != nullptr && index >= 0 && index < m_childCount)) {
    return TXmlNode();
  }
  int32 at = 0;
  for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next(), ++at) {
    if (at == index) {
      return AttributeHandle(attribute);
    }
  }
  for (const TiXmlElement* child = FirstChildElement(element); child != nullptr;
       child = child->NextSiblingElement(), ++at) {
    if (at == index) {
      return TXmlNode(child);
    }
  }
  Check(false);  // the document changed under the handle
  return TXmlNode();
}

TXmlNode TXmlNode::FindChild(const char* name) const {
  const TiXmlElement* element = Element();
  if (!Check(element != nullptr && name != nullptr)) {
    return TXmlNode();
  }
  for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    if (std::strcmp(attribute->Name(), name) == 0) {
      return AttributeHandle(attribute);
    }
  }
  const TiXmlElement* child = element->FirstChildElement(name);
  if (!Check(child != nullptr)) {
    return TXmlNode();
  }
  return TXmlNode(child);
}

const char* TXmlNode::GetName() const {
  if (m_node == nullptr) {
    return "";
  }
  if (m_isAttribute) {
    return static_cast<const TiXmlAttribute*>(m_node)->Name();
  }
  return Element()->Value();
}

const char* TXmlNode::GetString(const char* key, const char* defaultValue) const {
  const TiXmlElement* element = Element();
  if (element == nullptr || key == nullptr) {
    return defaultValue;
  }
  if (const char* value = element->Attribute(key)) {
    return value;
  }
  const TiXmlElement* child = element->FirstChildElement(key);
  if (child == nullptr) {
    return defaultValue;
  }
  const TiXmlNode* first = child->FirstChild();
  const TiXmlText* text = first != nullptr ? first->ToText() : nullptr;
  return text != nullptr ? text->Value() : nullptr;
}

bool TXmlNode::GetBool(const char* key, bool defaultValue) const {
  const char* text = GetString(key);
  if (text == nullptr) {
    return defaultValue;
  }
  return ::strcasecmp(text, "true") == 0 || std::strcmp(text, "1") == 0;
}

int32 TXmlNode::GetInt(const char* key, int32 defaultValue) const {
  const char* text = GetString(key);
  int value = 0;
  if (text == nullptr || std::sscanf(text, "%i", &value) != 1) {
    return defaultValue;
  }
  return int32(value);
}

float TXmlNode::GetFloat(const char* key, float defaultValue) const {
  const char* text = GetString(key);
  float value = 0.0f;
  if (text == nullptr || std::sscanf(text, "%f", &value) != 1) {
    return defaultValue;
  }
  return value;
}

void TXmlNode::GetVector4(const char* key, const float defaultValue[4], float result[4]) const {
  const char* text = GetString(key);
  float values[4];
  if (text != nullptr && ParseFloats(values, 4, text)) {
    std::memcpy(result, values, sizeof(values));
    return;
  }
  if (text != nullptr && ParseFloats(values, 3, text)) {
    values[3] = 1.0f;
    std::memcpy(result, values, sizeof(values));
    return;
  }
  std::memcpy(result, defaultValue, sizeof(values));
}

bool ParseFloats(float* output, int32 n, const char* text) {
  if (!Check(output != nullptr && n >= 0) || text == nullptr) {
    return false;
  }
  char work[32];
  std::strncpy(work, text, sizeof(work) - 1);
  work[sizeof(work) - 1] = '\0';
  int32 count = 0;
  char* state = nullptr;
  for (char* token = ::strtok_r(work, " ,", &state); token != nullptr; token = ::strtok_r(nullptr, " ,", &state)) {
    if (count == n || std::sscanf(token, "%f", &output[count]) != 1) {
      return false;
    }
    ++count;
  }
  return count == n;
}

TResXml::TResXml() = default;

TResXml::~TResXml() { FreeDocument(); }

void TResXml::FreeDocument() {
  m_root = TXmlNode();
  delete m_document;
  m_document = nullptr;
}

void TResXml::Load(TFileReader& reader) { LoadFile(reader.GetFileName()); }

bool TResXml::LoadFile(const TString& path) {
  FreeDocument();
  m_document = new TiXmlDocument();
  FILE* file = std::fopen(NativePath(path).CStr(), "rb");
  bool parsed = false;
  if (file == nullptr) {
    LogPrintf("TResXml::LoadFile: cannot open \"%s\"", path.CStr());
  } else {
    parsed = m_document->LoadFile(file);
    std::fclose(file);
    if (!parsed) {
      LogPrintf("TResXml::LoadFile: \"%s\" does not parse: %s (line %i, column %i)", path.CStr(),
                m_document->ErrorDesc(), m_document->ErrorRow(), m_document->ErrorCol());
    }
  }
  // Whatever part of the document was built before an error is still read.
  m_root = TXmlNode(FirstChildElement(m_document));
  return parsed;
}

TRefPtr<TResXml> LoadXmlFile(const TString& path) {
  TRefPtr<TResXml> xml(new (std::nothrow) TResXml());
  if (xml) {
    xml->LoadFile(path);
  }
  return xml;
}
