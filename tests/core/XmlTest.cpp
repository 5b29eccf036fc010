#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"
#include "core/Memory.h"
#include "core/Xml.h"

namespace {

using testfiles::ScratchFolder;

// Parses a text as a file and keeps the document for the test.
class XmlText {
 public:
  explicit XmlText(const std::string& text) {
    m_scratch.Write("doc.xml", text);
    m_xml = LoadXmlFile(m_scratch.Path("doc.xml").c_str());
  }
  TXmlNode Root() const { return m_xml->GetRoot(); }

 private:
  ScratchFolder m_scratch;
  TRefPtr<TResXml> m_xml;
};

std::string Text(const char* text) { return text != nullptr ? text : "<null>"; }

TEST(Xml, AttributeFirstThenChildText) {
  XmlText xml(
      "<effect scale=\"2\" empty=\"\">"
      "  <scale>3</scale>"
      "  <speed>4.5</speed>"
      "  <name>first</name><name>second</name>"
      "  <blank/>"
      "  <nested><inner>1</inner></nested>"
      "</effect>");
  const TXmlNode root = xml.Root();
  EXPECT_EQ(Text(root.GetString("scale", "d")), "2");        // the attribute wins
  EXPECT_EQ(Text(root.GetString("speed", "d")), "4.5");      // child element text
  EXPECT_EQ(Text(root.GetString("name", "d")), "first");     // the first of two
  EXPECT_EQ(Text(root.GetString("empty", "d")), "");         // an empty attribute is a text
  EXPECT_EQ(Text(root.GetString("blank", "d")), "<null>");   // an element without text is none
  EXPECT_EQ(Text(root.GetString("nested", "d")), "<null>");  // so is one holding elements
  EXPECT_EQ(Text(root.GetString("Scale", "d")), "d");        // keys are case-sensitive
  EXPECT_EQ(Text(root.GetString("missing", "d")), "d");
  EXPECT_EQ(root.GetBool("blank", true), true);
  EXPECT_EQ(root.GetInt("blank", 9), 9);
  EXPECT_FLOAT_EQ(root.GetFloat("speed", 0.0f), 4.5f);
}

TEST(Xml, BoolTable) {
  XmlText xml("<b a=\"TRUE\" b=\"True\" c=\"1\" d=\"yes\" e=\"2\" f=\"false\"><g>true</g></b>");
  const struct {
    const char* key;
    bool expected;
  } cases[] = {{"a", true}, {"b", true}, {"c", true}, {"d", false}, {"e", false}, {"f", false}, {"g", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(xml.Root().GetBool(c.key, !c.expected), c.expected) << c.key;
  }
  EXPECT_TRUE(xml.Root().GetBool("missing", true));
}

TEST(Xml, IntegersAsScanfReadsThem) {
  XmlText xml("<i a=\"0x10\" b=\"010\" c=\"-3\" d=\"abc\" e=\"0800\" f=\"12px\"/>");
  const struct {
    const char* key;
    int32 expected;
  } cases[] = {{"a", 16}, {"b", 8}, {"c", -3}, {"d", 77}, {"e", 0}, {"f", 12}};
  for (const auto& c : cases) {
    EXPECT_EQ(xml.Root().GetInt(c.key, 77), c.expected) << c.key;
  }
}

TEST(Xml, Vector4Table) {
  XmlText xml(
      "<v a=\"1, 2, 3\" b=\"1 2 3 4\" c=\"1 2\" d=\"1 2 3 4 5\" e=\"1 x 3\">"
      "<f>0.5,0.25,1,0</f></v>");
  const float fallback[4] = {9, 9, 9, 9};
  const struct {
    const char* key;
    float expected[4];
  } cases[] = {
      {"a", {1, 2, 3, 1}}, {"b", {1, 2, 3, 4}}, {"c", {9, 9, 9, 9}},          {"d", {9, 9, 9, 9}},
      {"e", {9, 9, 9, 9}}, {"f", {0.5f, 0.25f, 1, 0}}, {"missing", {9, 9, 9, 9}},
  };
  for (const auto& c : cases) {
    float result[4] = {};
    xml.Root().GetVector4(c.key, fallback, result);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(result[i], c.expected[i]) << c.key << " [" << i << "]";
    }
  }
}

TEST(Xml, NumbersThatAreNotFiniteOrBeyondInt32AreRefusedAndLogged) {
  // sscanf takes "nan" and "inf" for floats and wraps integers beyond int32;
  // the readers give the default instead, with a line naming the file, the
  // line, the key and the text. Texts that are no number at all stay silent.
  XmlText xml(
      "<n a=\"nan\" b=\"inf\" c=\"-Infinity\" d=\"1e39\" e=\"99999999999\" f=\"-2147483649\"\n"
      "   g=\"0x80000000\" h=\"2147483647\" i=\"-2147483648\" j=\"3.4e38\" k=\"1e-50\" l=\"abc\">"
      "<m>NAN</m></n>");
  const struct {
    const char* key;
    int32 asInt;
    float asFloat;
    int logged;  // lines for the int and the float read together
  } cases[] = {
      {"a", 77, 7.0f, 1},  // "nan" does not convert as an integer
      {"b", 77, 7.0f, 1},
      {"c", 77, 7.0f, 1},
      {"d", 1, 7.0f, 1},  // the integer reads "1" and stops at "e"
      {"e", 77, 99999999999.0f, 1},
      {"f", 77, -2147483649.0f, 1},
      {"g", 77, 2147483648.0f, 1},  // a float reads hexadecimal too
      {"h", 2147483647, 2147483647.0f, 0},
      {"i", -2147483647 - 1, -2147483648.0f, 0},
      {"j", 3, 3.4e38f, 0},
      {"k", 1, 0.0f, 0},
      {"l", 77, 7.0f, 0},
      {"m", 77, 7.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    testfiles::ScratchLog log;
    EXPECT_EQ(xml.Root().GetInt(c.key, 77), c.asInt);
    const float f = xml.Root().GetFloat(c.key, 7.0f);
    EXPECT_FLOAT_EQ(f, c.asFloat);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_EQ(log.Count("the default is used"), c.logged) << log.Text();
  }
  testfiles::ScratchLog log;
  EXPECT_EQ(xml.Root().GetInt("e", 5), 5);
  EXPECT_EQ(log.Count("doc.xml\", line 1: e=\"99999999999\" on <n> is beyond the range of a 32-bit integer"), 1)
      << log.Text();
  EXPECT_FLOAT_EQ(xml.Root().GetFloat("a", 5.0f), 5.0f);
  EXPECT_EQ(log.Count("doc.xml\", line 1: a=\"nan\" on <n> is not a finite number"), 1) << log.Text();
}

TEST(Xml, NonFiniteNumbersInListsGiveTheDefault) {
  XmlText xml("<v a=\"1 nan 3\" b=\"1, 2, 3, inf\" c=\"1 2 3 4 -inf\" d=\"1 2 3\" e=\"1 2\" f=\"nan\"/>");
  const float fallback[4] = {9, 9, 9, 9};
  const struct {
    const char* key;
    bool asVector;  // GetVector4 gives the text's numbers
    int logged;
  } cases[] = {
      {"a", false, 1}, {"b", false, 1}, {"c", false, 1}, {"d", true, 0}, {"e", false, 0}, {"f", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    testfiles::ScratchLog log;
    float result[4] = {};
    xml.Root().GetVector4(c.key, fallback, result);
    EXPECT_EQ(result[0], c.asVector ? 1.0f : 9.0f);
    EXPECT_EQ(log.Count("is not a finite number"), c.logged) << log.Text();
  }
  float pair[2] = {};
  testfiles::ScratchLog log;
  EXPECT_TRUE(xml.Root().GetFloats("e", 2, pair));
  EXPECT_FLOAT_EQ(pair[1], 2.0f);
  EXPECT_FALSE(xml.Root().GetFloats("a", 3, pair));
  EXPECT_FALSE(xml.Root().GetFloats("d", 2, pair));  // three numbers: silent
  EXPECT_FALSE(xml.Root().GetFloats("missing", 2, pair));
  EXPECT_EQ(log.Count("a=\"1 nan 3\" on <v> is not a finite number"), 1) << log.Text();
  EXPECT_EQ(log.Count("the default is used"), 1) << log.Text();
  for (const char* text : {"nan 1", "1 inf", "INF,2", "1e39 1"}) {
    EXPECT_FALSE(ParseFloats(pair, 2, text)) << text;
  }
}

// A buffer whose last byte lies just before a page that cannot be read: the
// first byte read past the buffer stops the program.
class BufferBeforeAnUnreadablePage {
 public:
  BufferBeforeAnUnreadablePage() {
    m_page = size_t(::sysconf(_SC_PAGESIZE));
    void* region = ::mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m_region = region != MAP_FAILED ? static_cast<char*>(region) : nullptr;
    if (m_region != nullptr && ::mprotect(m_region + m_page, m_page, PROT_NONE) != 0) {
      ::munmap(m_region, 2 * m_page);
      m_region = nullptr;
    }
  }
  ~BufferBeforeAnUnreadablePage() {
    if (m_region != nullptr) {
      ::munmap(m_region, 2 * m_page);
    }
  }
  bool IsReady() const { return m_region != nullptr; }
  // The bytes placed so that their last one is the last readable byte.
  const char* Place(const std::string& bytes) {
    char* start = m_region + m_page - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return start;
  }

 private:
  size_t m_page = 0;
  char* m_region = nullptr;
};

TEST(Xml, TheParserNeverReadsPastItsText) {
  // The parser steps over a multi-byte character whole: a UTF-8 document
  // (with a byte-order mark or a declaration) ending inside one was read up
  // to three bytes past its terminator.
  const std::string inputs[] = {
      "<a>\xe4",
      "<settings width=\"\xf0",
      "\xef\xbb\xbf<a>\xe4",
      "\xef\xbb\xbf<a>\xf0",
      "<?xml version=\"1.0\"?><a>\xf0",
      "<?xml version=\"1.0\"?><settings width=\"\xf0",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a b='\xe4",
      "<?xml version=\"1.0\"?><a \xf0",
      "<?xml version=\"1.0\"?><a>&#x",
      "<?xml version=\"1.0\"?><!--\xf0",
      "\xef\xbb",
      "\r",
      "",
  };
  BufferBeforeAnUnreadablePage buffer;
  ASSERT_TRUE(buffer.IsReady());
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const std::string text = PrepareXmlText(reinterpret_cast<const uint8*>(input.data()), int32(input.size()));
    ASSERT_EQ(text.size(), input.size() + size_t(kXmlTextPadding));
    // Whether the parser calls such a text broken or not, it reads no byte
    // beyond the padding.
    TRefPtr<TResXml> xml(new TResXml());
    xml->ParsePrepared(buffer.Place(text), "edge.xml");
  }
  // A whole document placed the same way reads as from a file.
  const std::string whole = "\xef\xbb\xbf<a w=\"\xc3\xa4\">\r\n<b>7</b></a>";
  TRefPtr<TResXml> xml(new TResXml());
  ASSERT_TRUE(xml->ParsePrepared(
      buffer.Place(PrepareXmlText(reinterpret_cast<const uint8*>(whole.data()), int32(whole.size()))), "whole.xml"));
  EXPECT_STREQ(xml->GetRoot().GetString("w"), "\xc3\xa4");
  EXPECT_EQ(xml->GetRoot().GetInt("b", 0), 7);
}

TEST(Xml, ParseFloatsReadsOnly31Characters) {
  float out[4] = {};
  // 30 characters of three numbers, then a fourth beyond the cut.
  const char* text = "1.000000000, 2.00000000, 3.000 4";
  ASSERT_GT(std::strlen(text), 31u);
  EXPECT_FALSE(ParseFloats(out, 4, text));
  EXPECT_TRUE(ParseFloats(out, 3, text));
  EXPECT_FLOAT_EQ(out[2], 3.0f);
  EXPECT_TRUE(ParseFloats(out, 2, " ,1,,  2, "));
  EXPECT_FALSE(ParseFloats(out, 2, ""));
  EXPECT_FALSE(ParseFloats(out, 2, nullptr));
}

TEST(Xml, ChildrenAreAttributesThenElements) {
  XmlText xml("<menu x=\"1\" y=\"2\"><!-- note -->text<item id=\"a\"/><label/><item id=\"b\"/></menu>");
  const TXmlNode root = xml.Root();
  ASSERT_EQ(root.GetChildCount(), 5);
  std::vector<std::string> names;
  for (int32 i = 0; i < root.GetChildCount(); ++i) {
    names.push_back(root.GetChild(i).GetName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "item", "label", "item"}));
  EXPECT_TRUE(root.GetChild(0).IsAttribute());
  EXPECT_EQ(root.GetChild(0).GetChildCount(), 0);
  EXPECT_EQ(Text(root.GetChild(0).GetString("x", "d")), "d");  // an attribute has no keys
  EXPECT_EQ(Text(root.GetChild(4).GetString("id")), "b");
  EXPECT_EQ(root.GetChild(2).GetChildCount(), 1);

  EXPECT_TRUE(root.FindChild("y").IsAttribute());
  EXPECT_EQ(Text(root.FindChild("item").GetString("id")), "a");

  g_assertFailed = 0;
  EXPECT_TRUE(root.GetChild(5).IsEmpty());
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  const TXmlNode none = root.FindChild("Item");
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  // The empty handle answers with defaults and has no children.
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.GetChildCount(), 0);
  EXPECT_EQ(Text(none.GetString("id", "d")), "d");
  EXPECT_STREQ(none.GetName(), "");
  EXPECT_TRUE(none.GetChild(0).IsEmpty());
  g_assertFailed = 0;
}

TEST(Xml, ChildrenInAnyOrderOfIndices) {
  // The handle steps on from the child it gave last: forward, backward,
  // skipping, across the turn from attributes to elements, and on copies.
  const char* texts[] = {"<m x=\"0\" y=\"1\"><a/><b/><c/></m>", "<m><a/><b/><c/></m>", "<m x=\"0\" y=\"1\"/>",
                         "<m x=\"0\"><a/></m>"};
  for (const char* text : texts) {
    XmlText xml(text);
    const TXmlNode root = xml.Root();
    std::vector<std::string> names;
    for (int32 i = 0; i < root.GetChildCount(); ++i) {
      names.push_back(TXmlNode(root).GetChild(i).GetName());  // fresh handle: from the start
    }
    const int32 count = root.GetChildCount();
    const int32 orders[][6] = {{0, 1, 2, 3, 4, 0}, {4, 3, 2, 1, 0, 4}, {1, 3, 0, 4, 2, 2}, {2, 2, 4, 1, 1, 3}};
    for (const auto& order : orders) {
      TXmlNode walker = root;
      for (int32 index : order) {
        if (index < count) {
          EXPECT_EQ(walker.GetChild(index).GetName(), names[size_t(index)]) << text << " index " << index;
          TXmlNode copy = walker;
          EXPECT_EQ(copy.GetChild((index + 1) % count).GetName(), names[size_t((index + 1) % count)]) << text;
        }
      }
    }
  }
}

TEST(Xml, DataFileLimits) {
  // A document nested without end overflowed the parser's stack, and one
  // element with a vast number of attributes kept it busy for minutes; a
  // folder given as a file ended in a failed allocation. Each is refused
  // with its reason in the log.
  std::string deep = "<a>";
  for (int i = 0; i < 50000; ++i) deep += "<a>";
  std::string attributes = "<a";
  for (int i = 0; i < 200000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  attributes += "/>";
  std::string large = "<a><!--" + std::string(4 << 20, ' ') + "--></a>";
  const std::pair<std::string, std::string> cases[] = {
      {deep, "nested too deeply"},
      {attributes, "too many attributes"},
      {large, "larger than 4194304 bytes"},
  };
  for (const auto& [text, reason] : cases) {
    testfiles::ScratchLog log;
    XmlText xml(text);
    EXPECT_TRUE(xml.Root().IsEmpty()) << reason;
    EXPECT_EQ(log.Count(reason), 1) << reason;
  }
  ScratchFolder scratch;
  scratch.Write("folder/a.xml", "<a/>");
  testfiles::ScratchLog log;
  TRefPtr<TResXml> folder = LoadXmlFile(scratch.Path("folder").c_str());
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->GetRoot().IsEmpty());
  EXPECT_EQ(log.Count("cannot open"), 1);
  // Deep, but within the limit, and quotes, comments and CDATA holding tags.
  std::string fine;
  for (int i = 0; i < 64; ++i) fine += "<a>";
  fine += "<b v=\"x>y\" w='/>'/><!-- <d><d> --><![CDATA[<e><e>]]>";
  for (int i = 0; i < 64; ++i) fine += "</a>";
  XmlText within(fine);
  EXPECT_STREQ(within.Root().GetName(), "a");
}

TEST(Xml, BrokenOrMissingFileGivesDefaults) {
  const char* texts[] = {"", "not xml at all", "<a width=\"5\"", "<?xml version=\"1.0\"?>"};
  for (const char* text : texts) {
    XmlText xml(text);
    EXPECT_EQ(xml.Root().GetInt("width", 3), 3) << text;
    EXPECT_EQ(xml.Root().GetChildCount(), 0) << text;
  }
  ScratchFolder scratch;
  TRefPtr<TResXml> missing = LoadXmlFile(scratch.Path("none.xml").c_str());
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->GetRoot().IsEmpty());
}

TEST(Xml, LoadingAgainReplacesTheDocument) {
  ScratchFolder scratch;
  scratch.Write("a.xml", "<a v=\"1\"/>");
  scratch.Write("b.xml", "<b><v>2</v></b>");
  TRefPtr<TResXml> xml(new TResXml());
  EXPECT_TRUE(xml->LoadFile(scratch.Path("a.xml").c_str()));
  EXPECT_STREQ(xml->GetRoot().GetName(), "a");
  EXPECT_TRUE(xml->LoadFile(scratch.Path("b.xml").c_str()));
  EXPECT_STREQ(xml->GetRoot().GetName(), "b");
  EXPECT_EQ(xml->GetRoot().GetInt("v", 0), 2);
  EXPECT_FALSE(xml->LoadFile(scratch.Path("none.xml").c_str()));
  EXPECT_TRUE(xml->GetRoot().IsEmpty());
}

}  // namespace
