/*
 * Checks HashName against worked values and a reference loop. The hash keeps two sums modulo
 * 65521, both starting at 0, and packs the second into the upper 16 bits.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/HashName.h"

namespace {

TEST(HashName, Cases) {
  const struct {
    const char* name;
    uint32 expected;
  } cases[] = {
      {"abc", 586u * 65536u + 294u},  // 38404390; standard Adler-32 would give 589/295
      {"a", 97u * 65537u},
      {"", 0u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HashName(c.name), c.expected) << c.name;
  }
  // By hand: the bytes 97, 98, 99 sum to 294, and the running sums 97 + 195 + 294 give 586.
  EXPECT_EQ(HashName("abc"), 38404390u);
  EXPECT_NE(HashName("MAIN"), HashName("Main"));
}

TEST(HashName, NullAndLengths) {
  // Null gives 1 for any length, which keeps it apart from the empty name's 0.
  EXPECT_EQ(HashName(0, nullptr), 1u);
  EXPECT_EQ(HashName(5, nullptr), 1u);
  EXPECT_EQ(HashName(static_cast<const char*>(nullptr)), 1u);
  EXPECT_EQ(HashName(0, "abc"), 0u);
  EXPECT_EQ(HashName(2, "abc"), HashName("ab"));
}

TEST(HashName, HighBytesAndLongNamesWrapTheSums) {
  // Bytes count as unsigned; long inputs exercise the modulus.
  const char high[] = {char(0xFF), 0};
  EXPECT_EQ(HashName(high), 255u * 65537u);
  const std::string longName(10000, char(0xFF));
  // The same two sums, reduced at every byte, as a reference.
  uint32 a = 0, b = 0;
  for (int i = 0; i < 10000; ++i) {
    a = (a + 255) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(HashName(longName.c_str()), b * 65536 + a);
}

TEST(HashName, IsAvailableAtCompileTime) {
  static_assert(HashName("abc") == 38404390u);
  constexpr uint32 id = HashName("NEWGAME");
  EXPECT_EQ(id, HashName(std::string("NEWGAME").c_str()));
}

}  // namespace
