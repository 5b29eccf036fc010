#include "core/Xml.h"

#include <strings.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"

namespace {

const TiXmlElement* FirstChildElement(const TiXmlNode* node) {
  return node != nullptr ? node->FirstChildElement() : nullptr;
}

// Line ends as the parser counts them: CR LF and a lone CR become LF.
void NormalizeLineEnds(std::string& text) {
  size_t out = 0;
  for (size_t in = 0; in < text.size(); ++in) {
    if (text[in] == '\r') {
      text[out++] = '\n';
      if (in + 1 < text.size() && text[in + 1] == '\n') {
        ++in;
      }
    } else {
      text[out++] = text[in];
    }
  }
  text.resize(out);
}

const char* SkipPast(const char* at, const char* end) {
  const char* found = std::strstr(at, end);
  return found != nullptr ? found + std::strlen(end) : at + std::strlen(at);
}

// The parser descends once per nested element on the thread's stack and
// compares every attribute with those before it, so a document nested
// without end overflows the stack and one element with a vast number of
// attributes takes minutes. A quick scan of the tags refuses both first;
// null when the shape is within the limits, else what is wrong.
const char* FindShapeProblem(const char* text, const TXmlLimits& limits) {
  int32 depth = 0;
  const char* p = text;
  while (*p != '\0') {
    if (*p != '<') {
      ++p;
    } else if (std::strncmp(p, "<!--", 4) == 0) {
      p = SkipPast(p + 4, "-->");
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      p = SkipPast(p + 9, "]]>");
    } else if (p[1] == '?' || p[1] == '!') {
      p = SkipPast(p + 2, ">");
    } else if (p[1] == '/') {
      depth = depth > 0 ? depth - 1 : 0;
      p = SkipPast(p + 2, ">");
    } else {
      int32 attributes = 0;
      char quote = '\0';
      const char* q = p + 1;
      for (; *q != '\0' && (quote != '\0' || *q != '>'); ++q) {
        if (quote != '\0') {
          quote = *q == quote ? '\0' : quote;
        } else if (*q == '"' || *q == '\'') {
          quote = *q;
        } else if (*q == '=') {
          ++attributes;
        }
      }
      if (attributes > limits.maxAttributes) {
        return "an element has too many attributes";
      }
      const bool empty = *q == '>' && q[-1] == '/';
      if (!empty && ++depth > limits.maxDepth) {
        return "elements are nested too deeply";
      }
      p = *q != '\0' ? q + 1 : q;
    }
  }
  return nullptr;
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
  // Start from the last child given when it lies at or before the index
  // (readers walk 0, 1, 2 ...), else from the first attribute.
  int32 at = 0;
  const TiXmlAttribute* attribute = element->FirstAttribute();
  const TiXmlElement* child = nullptr;
  if (m_lastIndex >= 0 && m_lastIndex <= index) {
    at = m_lastIndex;
    attribute = m_lastIsAttribute ? static_cast<const TiXmlAttribute*>(m_lastChild) : nullptr;
    child = m_lastIsAttribute ? nullptr : static_cast<const TiXmlElement*>(m_lastChild);
  }
  for (; attribute != nullptr; ++at) {
    if (at == index) {
      Remember(at, attribute, true);
      return AttributeHandle(attribute);
    }
    attribute = attribute->Next();
    if (attribute == nullptr) {
      child = FirstChildElement(element);
      ++at;
      break;
    }
  }
  if (attribute == nullptr && child == nullptr && at == 0) {
    child = FirstChildElement(element);  // no attributes at all
  }
  for (; child != nullptr; child = child->NextSiblingElement(), ++at) {
    if (at == index) {
      Remember(at, child, false);
      return TXmlNode(child);
    }
  }
  Check(false);  // the document changed under the handle
  return TXmlNode();
}

void TXmlNode::Remember(int32 index, const void* child, bool isAttribute) const {
  m_lastIndex = index;
  m_lastChild = child;
  m_lastIsAttribute = isAttribute;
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

void TResXml::Load(TFileReader& reader) { Parse(reader, kDataXmlLimits); }

bool TResXml::LoadFile(const TString& path, const TXmlLimits& limits) {
  TFileReader reader(path);
  return Parse(reader, limits);
}

bool TResXml::Parse(TFileReader& reader, const TXmlLimits& limits) {
  FreeDocument();
  m_document = new TiXmlDocument();
  const TString& path = reader.GetFileName();
  bool parsed = false;
  TArray<uint8> bytes;
  if (!reader.IsOpen()) {
    LogPrintf("TResXml::LoadFile: cannot open \"%s\"", path.CStr());
  } else if (reader.GetRemaining() > limits.maxBytes) {
    LogPrintf("TResXml::LoadFile: \"%s\" is larger than %i bytes and is not read", path.CStr(), limits.maxBytes);
  } else if (reader.ReadRemaining(bytes)) {
    std::string text(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Count()));
    NormalizeLineEnds(text);
    const char* problem = FindShapeProblem(text.c_str(), limits);
    if (problem != nullptr) {
      LogPrintf("TResXml::LoadFile: \"%s\" is not read: %s", path.CStr(), problem);
    } else {
      m_document->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
      parsed = !m_document->Error();
      if (!parsed) {
        LogPrintf("TResXml::LoadFile: \"%s\" does not parse: %s (line %i, column %i)", path.CStr(),
                  m_document->ErrorDesc(), m_document->ErrorRow(), m_document->ErrorCol());
      }
    }
  }
  // Whatever part of the document was built before an error is still read.
  m_root = TXmlNode(FirstChildElement(m_document));
  return parsed;
}

TRefPtr<TResXml> LoadXmlFile(const TString& path, const TXmlLimits& limits) {
  TRefPtr<TResXml> xml(new (std::nothrow) TResXml());
  if (xml) {
    xml->LoadFile(path, limits);
  }
  return xml;
}
