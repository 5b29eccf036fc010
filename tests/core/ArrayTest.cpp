/*
 * Tests when TArray reallocates, how it constructs, destroys and copies elements, and how
 * TNamedArray finds entries by name. A bad index does not end the program but sets the global
 * g_assertFailed. Because that flag outlives a test, the code here clears it before each provoked
 * failure and again at the end.
 */
#include <gtest/gtest.h>

#include "core/Array.h"
#include "core/NamedArray.h"

namespace {

// Counts live instances so destruction and construction can be seen.
struct TCounted {
  // Both constructors add one and the destructor takes one away, while assignment leaves the
  // number alone. Zero at the end therefore means that each construction was matched by a
  // destruction.
  static int live;
  int value = 7;
  TCounted() { ++live; }
  TCounted(const TCounted& other) : value(other.value) { ++live; }
  TCounted& operator=(const TCounted&) = default;
  ~TCounted() { --live; }
};
int TCounted::live = 0;

TEST(Array, CapacityAndStorageFollowTheCount) {
  // Each step: SetCount(count) -> expected capacity and whether the storage
  // moved since the previous step.
  const struct {
    int count;
    int capacity;
    bool moves;
  } steps[] = {{1, 16, true},  {2, 16, false}, {16, 16, false}, {17, 32, true},
               {32, 32, false}, {20, 32, false}, {16, 16, true},  {0, 0, true}};
  // Strings move element by element, so a new block always has a new address.
  TArray<TString> a;
  EXPECT_EQ(a.Data(), nullptr);
  const TString* previous = a.Data();
  // Capacity follows the count in blocks of 16, rounded up: 17 needs 32, and 20 stays at 32. Going
  // back to 16 moves to a smaller block, and 0 frees the storage altogether.
  for (const auto& s : steps) {
    a.SetCount(s.count);
    EXPECT_EQ(a.Count(), s.count);
    EXPECT_EQ(a.Capacity(), s.capacity);
    EXPECT_EQ(a.Data() != previous, s.moves) << "count " << s.count;
    previous = a.Data();
  }
  EXPECT_EQ(a.Data(), nullptr);

  // Plain elements keep their storage within a block and their values across
  // blocks.
  TArray<int> plain;
  plain.SetCount(3);
  plain[2] = 42;
  const int* block = plain.Data();
  plain.SetCount(16);
  EXPECT_EQ(plain.Data(), block);
  plain.SetCount(40);
  EXPECT_EQ(plain[2], 42);
  plain.SetCount(0);
  EXPECT_EQ(plain.Data(), nullptr);
}

TEST(Array, ShrinkingDestroysInPlaceAndGrowingConstructs) {
  {
    TArray<TCounted> a;
    a.SetCount(10);
    EXPECT_EQ(TCounted::live, 10);
    const TCounted* storage = a.Data();
    a[7].value = 99;
    // Five elements still need the same block of 16, so the storage stays and only the surplus
    // elements are destroyed.
    a.SetCount(5);
    EXPECT_EQ(TCounted::live, 5);
    EXPECT_EQ(a.Data(), storage);
    a.SetCount(10);
    EXPECT_EQ(TCounted::live, 10);
    EXPECT_EQ(a[7].value, 7);  // a new element, not the old one
  }
  EXPECT_EQ(TCounted::live, 0);
}

TEST(Array, ElementsSurviveReallocation) {
  TArray<TString> names;
  // Forty appends pass the block limits at 16 and 32, so the early strings are moved more than
  // once.
  for (int i = 0; i < 40; ++i) {
    names.Append(TString::Formatted("name%d", i));
  }
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(names[i], TString::Formatted("name%d", i));
  }
}

TEST(Array, RemoveIndexMovesTheLastElementIn) {
  TArray<TString> a;
  a.Append("a");
  a.Append("b");
  a.Append("c");
  // Holds a second reference to the string that is about to change its slot.
  TString keep = a[2];
  // The last element fills the gap, so removal does not keep the order: a, b, c becomes c, b.
  a.RemoveIndex(0);
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a[0], "c");
  EXPECT_EQ(a[1], "b");
  EXPECT_EQ(keep, "c");
  EXPECT_EQ(keep.RefCount(), 2);  // shared with a[0], not released twice
}

TEST(Array, BadIndexSetsTheCheckFlagAndStaysInBounds) {
  TArray<int> a;
  g_assertFailed = 0;
  a[0] = 5;  // no storage
  EXPECT_EQ(g_assertFailed, 1);
  a.SetCount(3);
  g_assertFailed = 0;
  a[2] = 1;
  EXPECT_EQ(g_assertFailed, 0);
  // Index 3 lies within the capacity of 16 but not the count, so the check must go by the count.
  a[3] = 1;
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  a[-1] = 1;
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
}

TEST(Array, CopiesAreDeep) {
  TArray<uint8> empty;
  TArray<uint8> emptyCopy(empty);
  EXPECT_EQ(emptyCopy.Count(), 0);
  EXPECT_EQ(emptyCopy.Data(), nullptr);

  TArray<uint8> bytes;
  bytes.Append(1);
  bytes.Append(2);
  TArray<uint8> copy(bytes);
  copy[0] = 9;
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(copy[1], 2);
}

TEST(NamedArray, FindIsCaseSensitiveAndFirstWins) {
  TNamedArray<int> a;
  a.Set("A", 1);
  a.Set("a", 2);
  EXPECT_EQ(a.Find("A"), 0);
  EXPECT_EQ(a.Find("a"), 1);
  // Add does not look for an existing name. Set then changes only the first match, and the
  // duplicate keeps its 3.
  a.Add({"A", 3});
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(a.Find("A"), 0);
  a.Set("A", 4);
  EXPECT_EQ(a[0].value, 4);
  EXPECT_EQ(a[2].value, 3);
  EXPECT_EQ(a.Find("missing"), -1);
  TNamedArray<int> empty;
  EXPECT_EQ(empty.Find("A"), -1);
}

TEST(NamedArray, GetOrAddAppendsZero) {
  TNamedArray<int> a;
  // The reference points into the array, so the 5 written through it is what the next lookup
  // returns.
  int& v = a.GetOrAdd("x");
  EXPECT_EQ(v, 0);
  EXPECT_EQ(a.Count(), 1);
  v = 5;
  EXPECT_EQ(a.GetOrAdd("x"), 5);
  EXPECT_EQ(a.Count(), 1);
}

TEST(NamedArray, CustomEquality) {
  // The stored name comes first and the wanted one second; this function replaces the
  // case-sensitive comparison.
  TNamedArray<int> a([](const TString& stored, const char* wanted) {
    return strcasecmp(stored.CStr(), wanted) == 0;
  });
  a.Set("Name", 1);
  EXPECT_EQ(a.Find("NAME"), 0);
}

TEST(Memory, CategoriesAndBadIndex) {
  const char* names[] = {"GENERAL", "TEMP", "STRING", "RESOURCE"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GetMemCategory(i).id, i);
    EXPECT_STREQ(GetMemCategory(i).name, names[i]);
  }
  g_assertFailed = 0;
  // Four is the first index past the table; the call must still return after setting the flag.
  GetMemCategory(4);
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
}

}  // namespace
