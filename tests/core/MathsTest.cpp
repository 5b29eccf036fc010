/*
 * Table and edge-case tests for the small maths helpers: scalars, vectors, boxes and colours. The
 * stress lies on input that plain formulas handle badly, such as zero vectors, degenerate
 * triangles, cosines just past 1, NaN, infinities and sums beyond 32 bits. Exact comparison is
 * used where the result must be exact, and a tolerance where rounding is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Box.h"
#include "core/Color.h"
#include "core/Scalar.h"
#include "core/Vector.h"

namespace {

TEST(Scalar, SmoothStep) {
  const struct {
    float a, b, x, expected;
  } cases[] = {
      {0.0f, 1.0f, 0.5f, 0.5f},   {0.0f, 1.0f, 0.0f, 0.0f},   {0.0f, 1.0f, 1.0f, 1.0f},
      {0.0f, 1.0f, -1.0f, 0.0f},  {0.0f, 1.0f, 2.0f, 1.0f},   {2.0f, 2.0f, 2.0f, 1.0f},  // a = b = x: no 0/0
      {0.0f, 1.0f, 0.25f, 0.15625f}, {2.0f, 4.0f, 3.0f, 0.5f},
  };
  // The curve is t * t * (3 - 2t) with t held to 0..1: for x = 0.25 that is 0.0625 * 2.5 =
  // 0.15625.
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(SmoothStep(c.a, c.b, c.x), c.expected) << c.a << " " << c.b << " " << c.x;
  }
}

TEST(Vector, Vec3NormalizeEdgeCases) {
  TVec3 zero{};
  // A zero vector has no direction and stays zero instead of becoming NaN.
  EXPECT_EQ(Vec3Normalize(zero), (TVec3{0.0f, 0.0f, 0.0f}));

  TVec3 unit{1.0f, 0.0f, 0.0f};
  EXPECT_EQ(Vec3Normalize(unit), (TVec3{1.0f, 0.0f, 0.0f}));

  TVec3 v{3.0f, 0.0f, -4.0f};
  // Works in place: the length is 5, so 3 and -4 become 0.6 and -0.8.
  Vec3Normalize(v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, -0.8f);
  EXPECT_NEAR(Vec3Length(v), 1.0f, 1e-6f);
}

TEST(Vector, TriangleNormalFollowsLeftHandedWinding) {
  // Swapping the last two points flips the normal, so the order of the corners decides which way a
  // face looks.
  EXPECT_EQ(TriangleNormal({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), (TVec3{0.0f, 0.0f, -1.0f}));
  EXPECT_EQ(TriangleNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), (TVec3{0.0f, 0.0f, 1.0f}));
  // Degenerate: collinear points and a repeated point.
  EXPECT_EQ(TriangleNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), (TVec3{}));
  // The repeated point makes one edge zero, so the cross product is zero and the result is the
  // zero vector.
  EXPECT_EQ(TriangleNormal({1, 2, 3}, {1, 2, 3}, {0, 5, 0}), (TVec3{}));
}

TEST(Vector, ChooseUpAxis) {
  // The up axis is Y unless the direction is nearly vertical, up or down, since the two would then
  // be almost parallel; X takes its place. An x or z of 0.0005 still counts as vertical, 0.002 no
  // longer does.
  EXPECT_EQ(ChooseUpAxis({0.0005f, 1.0f, -0.0005f}), (TVec3{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(ChooseUpAxis({0.0f, -1.0f, 0.0f}), (TVec3{1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(ChooseUpAxis({0.002f, 1.0f, 0.0f}), (TVec3{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(ChooseUpAxis({0.0f, 1.0f, 0.002f}), (TVec3{0.0f, 1.0f, 0.0f}));
}

TEST(Vector, ProjectOntoAndDistances) {
  // The length of the second vector must not matter: 40 / 100 * 10 = 4, the same as for a unit
  // axis.
  const TVec3 p = Vec3ProjectOnto({3.0f, 4.0f, 5.0f}, {0.0f, 10.0f, 0.0f});
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  EXPECT_FLOAT_EQ(p.y, 4.0f);
  EXPECT_FLOAT_EQ(p.z, 0.0f);
  EXPECT_FLOAT_EQ(Vec3Distance({1, 2, 3}, {4, 6, 3}), 5.0f);
  EXPECT_FLOAT_EQ(Vec3DistanceSq({1, 2, 3}, {4, 6, 3}), 25.0f);
  EXPECT_FLOAT_EQ(Vec2Distance({1, 2}, {4, 6}), 5.0f);
  EXPECT_EQ(Vec2Normalize({0.0f, 0.0f}), (TVec2{0.0f, 0.0f}));
  EXPECT_EQ(Vec3Cross({1, 0, 0}, {0, 1, 0}), (TVec3{0, 0, 1}));
}

TEST(Vector, Vec2AngleIsNeverNaN) {
  EXPECT_FLOAT_EQ(Vec2Angle({1, 0}, {0, 3}), kPi / 2.0f);
  EXPECT_FLOAT_EQ(Vec2Angle({1, 0}, {-2, 0}), kPi);
  // The angle to a zero vector is undefined; 0 is the agreed answer, whichever side is zero.
  EXPECT_EQ(Vec2Angle({0, 0}, {1, 1}), 0.0f);
  EXPECT_EQ(Vec2Angle({1, 1}, {0, 0}), 0.0f);
  EXPECT_EQ(Vec2Angle({0, 0}, {0, 0}), 0.0f);

  // Parallel and antiparallel vectors whose cosine rounds past +-1 in float.
  int32 pastOne = 0;
  for (int32 i = 1; i < 2000; ++i) {
    const TVec2 a{0.37f * static_cast<float>(i), 1.0f + 0.013f * static_cast<float>(i)};
    // Thirteen scales from 0.1 to 9.34, so that the rounding differs from sample to sample.
    const float scale = 0.1f + 0.77f * static_cast<float>(i % 13);
    // The cosine computed the plain way, to count the samples where it leaves -1..1 and an
    // arccosine would give NaN.
    const float cosine = Vec2Dot(a, a * scale) / (Vec2Length(a) * Vec2Length(a * scale));
    if (std::fabs(cosine) > 1.0f) {
      ++pastOne;
    }
    const float same = Vec2Angle(a, a * scale);
    const float opposite = Vec2Angle(a, a * -scale);
    ASSERT_FALSE(std::isnan(same)) << i;
    ASSERT_FALSE(std::isnan(opposite)) << i;
    EXPECT_NEAR(same, 0.0f, 1e-3f) << i;
    EXPECT_NEAR(opposite, kPi, 1e-3f) << i;
  }
  // Guards the test itself: if no sample went past 1, the NaN checks above would prove nothing.
  EXPECT_GT(pastOne, 0) << "the sample no longer reaches the rounding this test is about";
}

TEST(Box, EmptyBoxExtendsAndClamps) {
  TBox box;
  // An empty box is inside out, with min at the largest float and max at the lowest, so the first
  // point becomes both corners without a special case.
  EXPECT_EQ(box.min.x, FLT_MAX);
  EXPECT_EQ(box.max.y, -FLT_MAX);
  ExtendBounds(box, {1.0f, -2.0f, 3.0f});
  EXPECT_EQ(box.min, (TVec3{1.0f, -2.0f, 3.0f}));
  EXPECT_EQ(box.max, (TVec3{1.0f, -2.0f, 3.0f}));
  ExtendBounds(box, {-1.0f, 5.0f, 3.5f});
  EXPECT_EQ(box.min, (TVec3{-1.0f, -2.0f, 3.0f}));
  EXPECT_EQ(box.max, (TVec3{1.0f, 5.0f, 3.5f}));

  EXPECT_EQ(ClosestPointInBox(box, {0.0f, 0.0f, 3.2f}), (TVec3{0.0f, 0.0f, 3.2f}));
  // Each axis is clamped by itself: -9 to -1, 9 to 5 and 0 to 3. A point already inside comes back
  // unchanged.
  EXPECT_EQ(ClosestPointInBox(box, {-9.0f, 9.0f, 0.0f}), (TVec3{-1.0f, 5.0f, 3.0f}));
}

TEST(Scalar, ConversionsAndSumsHeldInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float x;
    int32 expected;
  } truncations[] = {{2.9f, 2}, {-2.9f, -2}, {-0.5f, 0}, {1e30f, 100}, {-1e30f, -100}, {inf, 100}, {-inf, -100},
                     {nan, -100}, {100.5f, 100}, {-100.5f, -100}};
  // Fractions go towards zero, so -0.5 gives 0. NaN gives the lower limit, because a plain
  // conversion of NaN or an out-of-range float to an integer is undefined in C++.
  for (const auto& c : truncations) {
    EXPECT_EQ(TruncateClamped(c.x, -100, 100), c.expected) << c.x;
  }
  EXPECT_EQ(TruncateClamped(3e9f, INT32_MIN, INT32_MAX), INT32_MAX);
  EXPECT_EQ(SaturatingAdd(INT32_MAX, 1), INT32_MAX);
  EXPECT_EQ(SaturatingAdd(INT32_MIN, -1), INT32_MIN);
  // Opposite signs cannot overflow, so the plain sum -1 comes out.
  EXPECT_EQ(SaturatingAdd(INT32_MAX, INT32_MIN), -1);
  EXPECT_EQ(SaturatingAdd(-3, 5), 2);
}

TEST(Color, ArgbRoundTripAndWrap) {
  const TColor c(0x80FF0000u);
  EXPECT_EQ(c.r, 1.0f);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.b, 0.0f);
  EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
  EXPECT_EQ(c.ToARGB(), 0x80FF0000u);

  // Every byte value survives the trip through floats.
  for (uint32 v = 0; v < 256; ++v) {
    // Puts v into the bytes in different forms, so every channel passes through all 256 values: v
    // = 1 gives 0x01FE015B.
    const uint32 word = (v << 24) | ((255 - v) << 16) | (v << 8) | (v ^ 0x5Au);
    EXPECT_EQ(TColor(word).ToARGB(), word) << v;
  }

  // Out-of-range channels wrap their low 8 bits instead of saturating.
  EXPECT_EQ(TColor(1.5f, 0.0f, 0.0f, 1.0f).ToARGB(), 0xFF7E0000u);  // 382 mod 256 = 126
  EXPECT_EQ(TColor(-1.0f, 0.0f, 0.0f, 1.0f).ToARGB(), 0xFF010000u);  // -255 keeps its low byte 1
  // A channel of a data file can be anything: far beyond every integer (its
  // low 8 bits are 0 from 2^32 on) and not a number give 0.
  EXPECT_EQ(TColor(1e30f, -1e30f, 0.0f, 1.0f).ToARGB(), 0xFF000000u);
  EXPECT_EQ(TColor(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f,
                   -std::numeric_limits<float>::infinity())
                .ToARGB(),
            0u);

  // Alpha is blended like the other channels, and the direction may be downwards, as for blue from
  // 1 to 0.
  const TColor mid = TColor::Lerp(TColor(0.0f, 0.2f, 1.0f, 0.0f), TColor(1.0f, 0.4f, 0.0f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(mid.r, 0.5f);
  EXPECT_FLOAT_EQ(mid.g, 0.3f);
  EXPECT_FLOAT_EQ(mid.b, 0.5f);
  EXPECT_FLOAT_EQ(mid.a, 0.5f);
}

}  // namespace
