/*
 * Checks a copy-on-write string: copies share one counted representation until one of them is
 * written. The tests look at the text and also at the state behind it (sharing, reference count,
 * capacity), since a wrong detach or reallocation can leave the text looking right. Each test
 * builds its own strings, and the search, substring and capacity rules run from tables of edge
 * cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/String.h"

namespace {

TEST(String, DefaultSharesTheEmptyRepresentation) {
  TString a;
  TString b;
  EXPECT_TRUE(a.IsSharedEmpty());
  EXPECT_TRUE(a.SharesWith(b));
  EXPECT_EQ(a.Length(), 0);
  EXPECT_STREQ(a.CStr(), "");
  EXPECT_EQ(a.Find("a"), -1);
  // Even the empty pattern is not found in an empty string, while in "abcdef" it is found at 0.
  EXPECT_EQ(a.Find(""), -1);
}

TEST(String, AssigningEmptyTextGivesAPrivateRepresentation) {
  TString a;
  a = "";
  EXPECT_FALSE(a.IsSharedEmpty());
  EXPECT_EQ(a.Length(), 0);
  EXPECT_EQ(a.Capacity(), 16);
  EXPECT_EQ(a.RefCount(), 1);
}

TEST(String, CapacityFollowsTheSixteenByteRule) {
  // Text length -> capacity (length + NUL rounded up to 16).
  const struct {
    int textLength;
    int capacity;
  } cases[] = {{0, 16}, {9, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 48}, {100, 112}};
  for (const auto& c : cases) {
    TString s(std::string(size_t(c.textLength), 'x').c_str());
    EXPECT_EQ(s.Capacity(), c.capacity) << c.textLength;
    EXPECT_EQ(s.Length(), c.textLength);
  }
}

TEST(String, SetLengthKeepsOrReallocatesTheBuffer) {
  TStringRep rep;
  rep.SetLength(10);
  char* first = rep.data;
  ASSERT_NE(first, nullptr);
  // SetLength rounds the given number itself, with no NUL added: 16 stays in one block, whereas a
  // text of 16 characters needs 32 bytes.
  rep.SetLength(16);
  EXPECT_EQ(rep.data, first);  // 10 and 16 share one 16-byte block
  rep.data[0] = 'q';
  rep.SetLength(17);
  EXPECT_EQ(rep.data[0], 'q');  // contents survive the move to 32 bytes
  rep.SetLength(0);
  EXPECT_EQ(rep.data, nullptr);
}

TEST(String, CopiesShareUntilWritten) {
  TString a("hello");
  TString b(a);
  EXPECT_TRUE(a.SharesWith(b));
  EXPECT_EQ(a.RefCount(), 2);
  b += " world";
  EXPECT_FALSE(a.SharesWith(b));
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(b, "hello world");
  EXPECT_EQ(a.RefCount(), 1);
}

TEST(String, SelfAssignmentKeepsTheText) {
  TString a("only holder");
  const TString& alias = a;
  // With a count of 1, releasing the old representation before taking the new one would free the
  // text being assigned.
  a = alias;
  EXPECT_EQ(a, "only holder");
  EXPECT_EQ(a.RefCount(), 1);
  a = a.CStr() + 5;  // a C string inside its own buffer
  EXPECT_EQ(a, "holder");
}

TEST(String, AppendingItselfDoublesTheText) {
  TString a("abc");
  // Six characters and the NUL fit the 16-byte block, so the first appended character lands on the
  // source's own terminator; a copy running until the NUL would not stop.
  a += a;
  EXPECT_EQ(a, "abcabc");
  TString longer("0123456789abcde");  // 16 bytes with NUL: the append reallocates
  longer += longer;
  EXPECT_EQ(longer, "0123456789abcde0123456789abcde");
  a += "";
  EXPECT_EQ(a, "abcabc");
}

TEST(String, ConcatenationAndEquality) {
  TString a("Abc");
  EXPECT_EQ(a + "def", "Abcdef");
  EXPECT_EQ(a + TString("!"), "Abc!");
  EXPECT_FALSE(a == "abc");
  EXPECT_FALSE(a == TString("abc"));
  EXPECT_TRUE(a == TString("Abc"));
}

TEST(String, FindCases) {
  const TString s("abcdef");
  const struct {
    const char* pattern;
    int start;
    int expected;
  } cases[] = {
      {"cd", 0, 2}, {"cd", 3, -1}, {"efg", 4, -1}, {"a", 0, 0},  {"f", 5, 5},
      {"f", 6, -1}, {"x", 0, -1},  {"", 0, 0},     {"ab", -1, -1},
  };
  // A start equal to the length (6) or below zero finds nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(s.Find(c.pattern, c.start), c.expected) << c.pattern << " from " << c.start;
  }
}

TEST(String, MidCases) {
  const TString s("abcdef");
  const struct {
    int start;
    int count;
    const char* expected;
  } cases[] = {{2, 0, "cdef"}, {2, 3, "cde"}, {6, 0, ""}, {7, 0, ""}, {0, 10, "abcdef"}, {5, 1, "f"}};
  // A count of 0 means up to the end, and a count too large is clipped.
  for (const auto& c : cases) {
    EXPECT_EQ(s.Mid(c.start, c.count), c.expected) << c.start << "," << c.count;
  }
}

TEST(String, FormatCutsAt2047Characters) {
  TString s;
  s.Format("%d-%s", 42, "x");
  EXPECT_EQ(s, "42-x");
  const std::string big(3000, 'z');
  s.Format("%s", big.c_str());
  EXPECT_EQ(s.Length(), 2047);
  EXPECT_EQ(TString::Formatted("%s!", big.c_str()).Length(), 2047);
  // Exactly 2047 characters pass whole; the limit cuts only from 2048 on.
  s.Format("%s", std::string(2047, 'y').c_str());
  EXPECT_EQ(s.Length(), 2047);
}

TEST(String, FormatMakesTheStringUnique) {
  TString a("shared");
  TString b(a);
  b.Format("%s", "mine");
  EXPECT_EQ(a, "shared");
  EXPECT_EQ(b, "mine");
}

TEST(String, ClearReturnsToTheSharedEmpty) {
  TString a("text");
  // Unlike assigning "", which leaves a private 16-byte buffer.
  a.Clear();
  EXPECT_TRUE(a.IsSharedEmpty());
  EXPECT_EQ(a, "");
}

}  // namespace
