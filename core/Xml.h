#pragma once
// XML access: a parsed document held as a resource (TResXml), and the handle
// through which all XML is read (TXmlNode).
//
// A key is looked up first as an attribute of the element and then as the
// text of its first child element with that tag, so both
//   <settings width="800"/>   and   <settings><width>800</width></settings>
// give 800 for "width". Tags and keys are case-sensitive.
//
// Texts handed out point into the document: they live as long as the
// document and no longer; a reload of the resource replaces the document, so
// copy what must outlast it.
#include <string>

#include "core/RefCount.h"
#include "core/Resource.h"
#include "core/String.h"
#include "core/Types.h"

class TiXmlAttribute;
class TiXmlDocument;
class TiXmlElement;

// A handle on an element or on one of its attributes; default-constructed it
// is the empty handle, which has no children and answers every lookup with
// the default. Handles are small values and are passed by value.
//
// The children of an element handle are numbered: first its attributes in
// document order, then its child elements in document order (text, comments
// and other nodes are not children). Each is named by the attribute's name or
// the element's tag.
class TXmlNode {
 public:
  TXmlNode() = default;
  // A handle on the element (null gives the empty handle), children counted.
  explicit TXmlNode(const TiXmlElement* element);

  bool IsEmpty() const { return m_node == nullptr; }
  bool IsAttribute() const { return m_isAttribute; }
  // Attributes plus child elements; 0 for an attribute and the empty handle.
  int32 GetChildCount() const { return m_childCount; }

  // The child of that index; an index outside [0, count) sets the check flag
  // and gives the empty handle. The handle remembers the last child it gave,
  // so walking the children in order costs one step each.
  TXmlNode GetChild(int32 index) const;
  // The first attribute named name, else the first child element with that
  // tag; none sets the check flag and gives the empty handle.
  TXmlNode FindChild(const char* name) const;
  // The attribute's name or the element's tag; "" for the empty handle.
  const char* GetName() const;

  // The value of the attribute key, else the text of the first child element
  // tagged key. That element without text (or with an element as its first
  // child) gives null, not the default. No such attribute or element, an
  // attribute handle and the empty handle give the default.
  const char* GetString(const char* key, const char* defaultValue = nullptr) const;
  // True for the texts "true" and "1" in any letter case, false for every
  // other text; no text gives the default.
  bool GetBool(const char* key, bool defaultValue) const;
  // The text read as sscanf "%i" reads it (so "0x10" is 16 and "010" is 8);
  // the default when there is no text or it does not convert. A number
  // beyond the range of int32 is logged and gives the default too (sscanf
  // would wrap it).
  int32 GetInt(const char* key, int32 defaultValue) const;
  // The text read as sscanf "%f" reads it; the default as for GetInt. "nan",
  // "inf" and numbers too large for a float are no numbers for the game:
  // logged, they give the default.
  float GetFloat(const char* key, float defaultValue) const;
  // Exactly n finite numbers (see ParseFloats) into output: true when the
  // text holds them. A text holding "nan" or "inf" is logged; no text and a
  // text with another count are not. Output may hold some values after false.
  bool GetFloats(const char* key, int32 n, float* output) const;
  // Four floats when the text holds exactly four, three with w = 1.0 when it
  // holds exactly three, else the default (as GetFloats reads them).
  void GetVector4(const char* key, const float defaultValue[4], float result[4]) const;

 private:
  static TXmlNode AttributeHandle(const TiXmlAttribute* attribute);
  void CountChildren();
  const TiXmlElement* Element() const;
  void Remember(int32 index, const void* child, bool isAttribute) const;
  // The log line of a number that was read and refused: where it stands, the
  // key, the text and why.
  void LogRefusedNumber(const char* key, const char* text, const char* problem) const;

  const void* m_node = nullptr;  // a TiXmlElement or a TiXmlAttribute
  bool m_isAttribute = false;
  int32 m_childCount = 0;
  // The child GetChild gave last and its index (-1: none yet).
  mutable const void* m_lastChild = nullptr;
  mutable bool m_lastIsAttribute = false;
  mutable int32 m_lastIndex = -1;
};

// Reads exactly n floats from a text split at blanks and commas; only its first
// 31 characters are read. False when the text holds fewer or more numbers or a
// part does not convert or is not finite ("nan", "inf"); output may then hold
// some values already.
bool ParseFloats(float* output, int32 n, const char* text);

// The parser steps over a multi-byte character whole, even when the text ends
// inside it, and reads on from there: a file ending in the lead byte of a
// four-byte character has it read three bytes past its terminator. The text
// it is given therefore ends in this many zero bytes, terminator included.
constexpr int32 kXmlTextPadding = 4;

// The bytes of a file as the parser takes them: line ends as it counts them
// (CR LF and a lone CR become LF), then kXmlTextPadding zero bytes, which the
// size of the result includes.
std::string PrepareXmlText(const uint8* bytes, int32 count);

// What a document may hold before it is refused unread: the parser would
// otherwise take any size, nest until the stack runs out and spend minutes on
// an element with a vast number of attributes.
struct TXmlLimits {
  int32 maxBytes;
  int32 maxDepth;       // elements inside elements, the root counting 1
  int32 maxAttributes;  // on one element
};

// The descriptions in the data folder and files like them.
constexpr TXmlLimits kDataXmlLimits = {4 << 20, 64, 256};

// An XML file held as a resource (kind "Xml", no version word).
class TResXml : public TResBase {
 public:
  TResXml();
  ~TResXml() override;

  // Parses the rest of the reader's file within kDataXmlLimits.
  void Load(TFileReader& reader) override;
  void Unload() override {}

  // Parses a file, replacing (and freeing) any document held before. A file
  // that is missing, beyond the limits or does not parse is logged and
  // returns false; what was built before a parse error is still read.
  bool LoadFile(const TString& path, const TXmlLimits& limits = kDataXmlLimits);

  // Parses text made by PrepareXmlText (the parser reads into its padding),
  // replacing any document held before; name stands for the file in the log.
  // False, logged, as for LoadFile.
  bool ParsePrepared(const char* text, const TString& name, const TXmlLimits& limits = kDataXmlLimits);

  // The document's first element; the empty handle when it has none.
  TXmlNode GetRoot() const { return m_root; }

 private:
  void FreeDocument();
  bool Parse(TFileReader& reader, const TXmlLimits& limits);

  TiXmlDocument* m_document = nullptr;
  TXmlNode m_root;
};

// Loads an XML file from a full path outside the resource manager ("Settings.cfg",
// particle descriptions). The document is freed with the last reference.
TRefPtr<TResXml> LoadXmlFile(const TString& path, const TXmlLimits& limits = kDataXmlLimits);
