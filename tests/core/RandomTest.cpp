#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/Random.h"

namespace {

// An independent reference: the standard library's MT19937 loaded with the
// state that the 69069 rule gives for a seed. Its next draw regenerates, like
// ours after Seed.
std::mt19937 ReferenceSeeded(uint32 seed) {
  std::ostringstream text;
  uint32 word = seed;
  for (int32 i = 0; i < TRandom::kStateWords; ++i) {
    text << word << ' ';
    word *= 69069u;
  }
  // The standard's text form is the 624 words; libstdc++ also reads the
  // position, where 624 means "regenerate before the next draw".
  text << TRandom::kStateWords;
  std::mt19937 reference;
  std::istringstream in(text.str());
  in >> reference;
  EXPECT_FALSE(in.fail());
  return reference;
}

TEST(Random, MatchesReferenceAcrossRegenerations) {
  for (const uint32 seed : {1u, 4357u, 0xDEADBEEFu}) {
    TRandom random;
    random.Seed(seed);
    std::mt19937 reference = ReferenceSeeded(seed);
    // Three regenerations: the first draw, the 625th and the 1249th.
    for (int32 i = 0; i < 3 * TRandom::kStateWords + 5; ++i) {
      // Int(65535) is exactly the top 16 bits of the draw.
      ASSERT_EQ(static_cast<uint32>(random.Int(65535)), reference() >> 16) << "seed " << seed << " draw " << i;
    }
  }
}

TEST(Random, ReloadReturnsTheFullFirstWord) {
  TRandom random;
  random.Seed(1);
  std::mt19937 reference = ReferenceSeeded(1);
  EXPECT_EQ(random.Reload(), reference());
  // The next 623 draws come from the words Reload made, the 624th regenerates.
  for (int32 i = 1; i < 2 * TRandom::kStateWords; ++i) {
    ASSERT_EQ(static_cast<uint32>(random.Int(65535)), reference() >> 16) << i;
  }
}

TEST(Random, NeverSeededSeedsItselfWithOne) {
  TRandom unseeded;
  TRandom seeded;
  seeded.Seed(1);
  for (int32 i = 0; i < 1000; ++i) {
    ASSERT_EQ(unseeded.Int(65535), seeded.Int(65535)) << i;
  }
}

TEST(Random, GlobalGeneratorStartsFromSeedOne) {
  TRandom& global = TRandom::Instance();
  EXPECT_EQ(&global, &TRandom::Instance());
  TRandom expected;
  expected.Seed(1);
  for (int32 i = 0; i < 100; ++i) {
    ASSERT_EQ(global.Int(65535), expected.Int(65535)) << i;
  }
}

TEST(Random, ScalingIncludesTheUpperBound) {
  // Walks the seed-1 sequence until the top 16 bits have been both 0 and
  // 65535, checking every draw's scaling against the formula on the way.
  TRandom ints;
  TRandom floats;
  ints.Seed(1);
  floats.Seed(1);
  std::mt19937 reference = ReferenceSeeded(1);
  bool sawTop = false;
  bool sawZero = false;
  for (int32 i = 0; i < 2000000 && !(sawTop && sawZero); ++i) {
    const uint32 k = reference() >> 16;
    const int32 n = i % 3 == 0 ? 0 : (i % 3 == 1 ? 1 : 10);
    const int32 drawn = ints.Int(n);
    const float f = floats.Float(1.0f);
    ASSERT_EQ(drawn, static_cast<int32>(k * static_cast<uint32>(n) / 65535u)) << i;
    ASSERT_EQ(f, static_cast<float>(k / 65535.0)) << i;
    ASSERT_LE(drawn, n);
    if (k == 65535) {
      sawTop = true;
      EXPECT_EQ(drawn, n) << "n reached only at the top";
      EXPECT_EQ(f, 1.0f);
    } else {
      EXPECT_LT(drawn, n == 0 ? 1 : n);
      EXPECT_LT(f, 1.0f);
    }
    if (k == 0) {
      sawZero = true;
      EXPECT_EQ(f, 0.0f);
    }
  }
  EXPECT_TRUE(sawTop);
  EXPECT_TRUE(sawZero);
}

TEST(Random, FloatScalesToItsRange) {
  TRandom random;
  random.Seed(1);
  for (int32 i = 0; i < 10000; ++i) {
    const float f = random.Float(2.5f);
    ASSERT_GE(f, 0.0f);
    ASSERT_LE(f, 2.5f);
  }
}

}  // namespace
