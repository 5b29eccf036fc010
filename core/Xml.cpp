/*
 * Loads XML through TinyXML and hands out light handles on its elements and attributes. The bytes
 * of a file become terminated text, pass a scan for extreme shapes and only then reach the parser,
 * whose document TResXml owns. A handle numbers an element's attributes first and its child
 * elements after them, and a lookup by key also tries attributes first. Handles and the strings
 * they return point into the document, so they are valid only until the next load or the end of
 * the TResXml.
 */
#include "core/Xml.h"

#include <strings.h>
#include <tinyxml.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
  // Works in place: out cannot overtake in, since each step writes one byte for the one or two it
  // reads. A text of a, CR, LF, b, CR, c shrinks from 6 bytes to 5.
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

// When end is missing the result is the terminating NUL, so the scan stops there instead of
// running past the text.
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
  // The scan keeps just a nesting count and does not match tag names; malformed markup is left for
  // the parser to report.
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
      // Comments and CDATA sections must be tested before this branch, because they may contain >
      // or whole tags that should not be counted.
      p = SkipPast(p + 2, ">");
    } else if (p[1] == '/') {
      // Stopping at 0 keeps stray closing tags from building up credit that would let later
      // elements nest deeper than the limit.
      depth = depth > 0 ? depth - 1 : 0;
      p = SkipPast(p + 2, ">");
    } else {
      int32 attributes = 0;
      char quote = '\0';
      const char* q = p + 1;
      // Inside quotes neither > nor = counts, and a quote ends only at its own kind. In <a
      // b="x>y=1" c='2'> the loop finds two attributes and stops at the last character.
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
      // q is at least p + 1, so q[-1] is readable. An element closed by /> adds no depth: with a
      // limit of 2, <a><b><c/> passes, while <a><b><c> is refused at 3.
      const bool empty = *q == '>' && q[-1] == '/';
      if (!empty && ++depth > limits.maxDepth) {
        return "elements are nested too deeply";
      }
      // A tag cut off by the end of the text leaves p on the NUL, which ends the outer loop.
      p = *q != '\0' ? q + 1 : q;
    }
  }
  return nullptr;
}

// Unreadable means no number was found and leads to a quiet default; the other two failures mean a
// number was there but is refused, which gets logged. NotFinite comes from reading floats,
// OutOfRange from reading integers.
enum class TNumberRead { Ok, Unreadable, NotFinite, OutOfRange };

// As sscanf "%i" reads an int (leading blanks, a sign, 0x and 0 prefixes,
// anything after the digits ignored), but a number outside int32 is refused
// where sscanf would wrap it.
TNumberRead ReadOne(const char* text, int32& value) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
  // refuse a good number.
  errno = 0;
  // Base 0 follows the prefix: "0x10" is 16, "010" is 8 and "12px" is 12. The wide type holds
  // 3000000000 exactly, so the range test below can refuse it.
  const long long parsed = std::strtoll(text, &end, 0);
  if (end == text) {
    return TNumberRead::Unreadable;
  }
  if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
    return TNumberRead::OutOfRange;
  }
  value = int32(parsed);
  return TNumberRead::Ok;
}

// As sscanf "%f" reads a float, but "nan", "inf" and numbers beyond a float's
// range (which strtof turns into infinities) are refused.
TNumberRead ReadOne(const char* text, float& value) {
  char* end = nullptr;
  const float parsed = std::strtof(text, &end);
  if (end == text) {
    return TNumberRead::Unreadable;
  }
  // "1e39" arrives here as infinity and is refused; a number too small for a float still passes,
  // as it stays finite.
  if (!std::isfinite(parsed)) {
    return TNumberRead::NotFinite;
  }
  value = parsed;
  return TNumberRead::Ok;
}

// ParseFloats, telling a text that holds a number that is not finite from
// one that holds no n numbers; the former wins when both hold.
TNumberRead ReadFloats(float* output, int32 n, const char* text) {
  // strtok_r writes into its input, so it works on a copy. Only the first 31 characters of the
  // text take part.
  char work[32];
  std::strncpy(work, text, sizeof(work) - 1);
  work[sizeof(work) - 1] = '\0';
  int32 count = 0;
  bool readable = true;
  char* state = nullptr;
  for (char* token = ::strtok_r(work, " ,", &state); token != nullptr; token = ::strtok_r(nullptr, " ,", &state)) {
    float value = 0.0f;
    const TNumberRead read = ReadOne(token, value);
    // A number that is not finite ends the reading at once, while an unreadable token lets it go
    // on; that is how "x inf" still reports NotFinite.
    if (read == TNumberRead::NotFinite) {
      return read;
    }
    if (read != TNumberRead::Ok) {
      readable = false;
    } else if (count < n) {
      // Numbers beyond n are counted but not stored, so "1 2 3 4" with n = 3 fails without
      // overrunning output. Values stored before a failure stay there.
      output[count] = value;
    }
    ++count;
  }
  return readable && count == n ? TNumberRead::Ok : TNumberRead::Unreadable;
}

const char* DescribeRefusal(TNumberRead read) {
  return read == TNumberRead::NotFinite ? "not a finite number" : "beyond the range of a 32-bit integer";
}

// One number of a key's text (null: none): the default when there is none,
// it does not convert or is refused; a refused one goes to logRefusal with
// why.
template <typename T, typename TLogRefusal>
T ReadNumber(const char* text, T defaultValue, const TLogRefusal& logRefusal) {
  // The type of value picks the ReadOne overload, and with it the integer or the float rules.
  T value = T();
  const TNumberRead read = text != nullptr ? ReadOne(text, value) : TNumberRead::Unreadable;
  if (read == TNumberRead::Ok) {
    return value;
  }
  if (read != TNumberRead::Unreadable) {
    logRefusal(text, DescribeRefusal(read));
  }
  return defaultValue;
}

}  // namespace

TXmlNode::TXmlNode(const TiXmlElement* element) : m_node(element) { CountChildren(); }

// The child count is not computed here; an attribute has no children, and Element gives null for
// it.
TXmlNode TXmlNode::AttributeHandle(const TiXmlAttribute* attribute) {
  TXmlNode handle;
  handle.m_node = attribute;
  handle.m_isAttribute = true;
  return handle;
}

// Every access to children or keys goes through here, so an attribute handle behaves like an empty
// one instead of being cast to the wrong type.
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

// In <a x="1" y="2"><b/><c/></a> indexes 0 and 1 are the attributes, 2 is b and 3 is c; text and
// comments between elements have no index. A bad index fails the Check and gives an empty handle.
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
  // Walking upwards thus costs about one step a call instead of a walk from the start; an index
  // before the remembered one starts over. A remembered element leaves attribute null, which skips
  // the attribute loop.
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
      // The elements continue the numbering where the attributes end. The break skips the loop's
      // own increment, so at is raised by hand; without it the first element would take the last
      // attribute's index.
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

// Even the const GetChild writes here, so two threads must not walk the same handle at once.
void TXmlNode::Remember(int32 index, const void* child, bool isAttribute) const {
  m_lastIndex = index;
  m_lastChild = child;
  m_lastIsAttribute = isAttribute;
}

// An attribute wins over a child element of the same name, and case matters. A missing name fails
// the Check, unlike in GetString, so this suits names that must exist.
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

// An empty handle gives "" rather than null, so the name can be printed or compared without a
// test.
const char* TXmlNode::GetName() const {
  if (m_node == nullptr) {
    return "";
  }
  if (m_isAttribute) {
    return static_cast<const TiXmlAttribute*>(m_node)->Name();
  }
  return Element()->Value();
}

// The value may stand as size="3" or as <size>3</size>, the attribute winning when both exist. The
// default covers an absent key, not an element without text.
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
  // Only the first child node is looked at. For <size/>, or an element that starts with another
  // element, the result is null even when a default was given, so callers must handle null.
  const TiXmlNode* first = child->FirstChild();
  const TiXmlText* text = first != nullptr ? first->ToText() : nullptr;
  return text != nullptr ? text->Value() : nullptr;
}

bool TXmlNode::GetBool(const char* key, bool defaultValue) const {
  const char* text = GetString(key);
  if (text == nullptr) {
    return defaultValue;
  }
  // Any other text is false, "yes" included, even when the default is true.
  return ::strcasecmp(text, "true") == 0 || std::strcmp(text, "1") == 0;
}

// The lambda adds the key, so a refused number can be logged with its name and place; a text with
// no number in it gives the default without a log line.
int32 TXmlNode::GetInt(const char* key, int32 defaultValue) const {
  return ReadNumber(GetString(key), defaultValue,
                    [&](const char* text, const char* problem) { LogRefusedNumber(key, text, problem); });
}

float TXmlNode::GetFloat(const char* key, float defaultValue) const {
  return ReadNumber(GetString(key), defaultValue,
                    [&](const char* text, const char* problem) { LogRefusedNumber(key, text, problem); });
}

// The text must hold exactly n numbers. On false, output may already hold the first few, so
// callers should not count on its old contents.
bool TXmlNode::GetFloats(const char* key, int32 n, float* output) const {
  const char* text = GetString(key);
  if (text == nullptr || !Check(output != nullptr && n >= 0)) {
    return false;
  }
  const TNumberRead read = ReadFloats(output, n, text);
  if (read == TNumberRead::NotFinite) {
    LogRefusedNumber(key, text, DescribeRefusal(read));
  }
  return read == TNumberRead::Ok;
}

// Three numbers are accepted with a fourth of 1: "1,2,3" gives (1, 2, 3, 1). Two numbers, or five,
// give the default. Reading goes into a local array, so result never receives a mix of read and
// default values.
void TXmlNode::GetVector4(const char* key, const float defaultValue[4], float result[4]) const {
  const char* text = GetString(key);
  float values[4];
  const TNumberRead four = text != nullptr ? ReadFloats(values, 4, text) : TNumberRead::Unreadable;
  TNumberRead three = TNumberRead::Unreadable;
  // The second try is made only when four numbers could not be read; a number that is not finite
  // would fail again, so it goes straight to the log and the default.
  if (four == TNumberRead::Unreadable && text != nullptr) {
    three = ReadFloats(values, 3, text);
    values[3] = 1.0f;
  }
  if (four == TNumberRead::Ok || three == TNumberRead::Ok) {
    std::memcpy(result, values, sizeof(values));
    return;
  }
  if (four == TNumberRead::NotFinite || three == TNumberRead::NotFinite) {
    LogRefusedNumber(key, text, DescribeRefusal(TNumberRead::NotFinite));
  }
  std::memcpy(result, defaultValue, sizeof(values));
}

void TXmlNode::LogRefusedNumber(const char* key, const char* text, const char* problem) const {
  const TiXmlElement* element = Element();
  const TiXmlDocument* document = element != nullptr ? element->GetDocument() : nullptr;
  // The document's value is the file name that ParsePrepared gave it.
  const char* file = document != nullptr && document->Value() != nullptr ? document->Value() : "";
  LogPrintf("XML \"%s\", line %i: %s=\"%.40s\" on <%s> is %s; the default is used", file,
            element != nullptr ? element->Row() : 0, key, text, GetName(), problem);
}

// A null text is an ordinary false, while a null output or a negative n fails the Check.
bool ParseFloats(float* output, int32 n, const char* text) {
  if (!Check(output != nullptr && n >= 0) || text == nullptr) {
    return false;
  }
  return ReadFloats(output, n, text) == TNumberRead::Ok;
}

std::string PrepareXmlText(const uint8* bytes, int32 count) {
  std::string text;
  if (bytes != nullptr && count > 0) {
    text.assign(reinterpret_cast<const char*>(bytes), size_t(count));
  }
  // This has to come before the padding, because it resizes the text. A NUL among the bytes would
  // end the text early for the scan, which stops at the first one.
  NormalizeLineEnds(text);
  text.append(size_t(kXmlTextPadding), '\0');
  return text;
}

TResXml::TResXml() = default;

TResXml::~TResXml() { FreeDocument(); }

void TResXml::FreeDocument() {
  // The root handle points into the document, so it is emptied before the document is deleted.
  // Calling this with no document is harmless.
  m_root = TXmlNode();
  delete m_document;
  m_document = nullptr;
}

// The result of Parse is dropped; after a failure to open or read the file the root is an empty
// handle.
void TResXml::Load(TFileReader& reader) { Parse(reader, kDataXmlLimits); }

bool TResXml::LoadFile(const TString& path, const TXmlLimits& limits) {
  TFileReader reader(path);
  return Parse(reader, limits);
}

// The size is checked before reading, so an oversized file takes no memory. Each failure here ends
// in FreeDocument, so a reused object does not keep showing the previous file's contents.
bool TResXml::Parse(TFileReader& reader, const TXmlLimits& limits) {
  const TString& path = reader.GetFileName();
  TArray<uint8> bytes;
  if (!reader.IsOpen()) {
    LogPrintf("TResXml::LoadFile: cannot open \"%s\"", path.CStr());
  } else if (reader.GetRemaining() > limits.maxBytes) {
    LogPrintf("TResXml::LoadFile: \"%s\" is larger than %i bytes and is not read", path.CStr(), limits.maxBytes);
  } else if (reader.ReadRemaining(bytes)) {
    // The text need only outlive the call, since TinyXML copies names and values into its nodes.
    const std::string text = PrepareXmlText(bytes.Data(), bytes.Count());
    return ParsePrepared(text.data(), path, limits);
  }
  FreeDocument();
  return false;
}

bool TResXml::ParsePrepared(const char* text, const TString& name, const TXmlLimits& limits) {
  FreeDocument();
  // The document carries the file's name, so a value refused later can say
  // where it stands.
  m_document = new TiXmlDocument(name.CStr());
  bool parsed = false;
  // The scan must run before Parse, where the deep recursion would happen. When it refuses the
  // text, the document stays empty and so does the root.
  const char* problem = FindShapeProblem(text, limits);
  if (problem != nullptr) {
    LogPrintf("TResXml::LoadFile: \"%s\" is not read: %s", name.CStr(), problem);
  } else {
    m_document->Parse(text, nullptr, TIXML_DEFAULT_ENCODING);
    parsed = !m_document->Error();
    if (!parsed) {
      LogPrintf("TResXml::LoadFile: \"%s\" does not parse: %s (line %i, column %i)", name.CStr(),
                m_document->ErrorDesc(), m_document->ErrorRow(), m_document->ErrorCol());
    }
  }
  // Whatever part of the document was built before an error is still read.
  m_root = TXmlNode(FirstChildElement(m_document));
  // False does not mean an empty root: after a syntax error the elements built so far can be read.
  return parsed;
}

// Null means the object could not be allocated. A file that is missing or refused still gives an
// object, so callers must look at its root as well as the pointer.
TRefPtr<TResXml> LoadXmlFile(const TString& path, const TXmlLimits& limits) {
  TRefPtr<TResXml> xml(new (std::nothrow) TResXml());
  if (xml) {
    xml->LoadFile(path, limits);
  }
  return xml;
}
