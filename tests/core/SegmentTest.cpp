#include <gtest/gtest.h>

#include <cmath>

#include "core/Segment.h"

namespace {

TEST(Segment, ClosestPointOnSegment) {
  const TVec3 a{0.0f, 0.0f, 0.0f};
  const TVec3 b{4.0f, 0.0f, 0.0f};
  const struct {
    TVec3 p, closest, foot;
    float distanceSq;
  } cases[] = {
      {{2.0f, 3.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, 9.0f},     // over the middle
      {{-1.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 5.0f},   // before a
      {{6.0f, 1.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}, 5.0f},     // past b
      {{4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, 0.0f},     // on b
  };
  for (const auto& c : cases) {
    TVec3 closest, foot;
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(a, b, c.p, closest, foot), c.distanceSq);
    EXPECT_EQ(closest, c.closest);
    EXPECT_EQ(foot, c.foot);
  }

  // A zero-length segment gives its one point.
  TVec3 closest, foot;
  const TVec3 point{1.0f, 2.0f, 3.0f};
  EXPECT_FLOAT_EQ(ClosestPointOnSegment(point, point, {1.0f, 2.0f, 5.0f}, closest, foot), 4.0f);
  EXPECT_EQ(closest, point);
  EXPECT_EQ(foot, point);
}

struct TIntersectCase {
  const char* name;
  TVec2 a0, a1, b0, b1;
  bool hit;
  float s, t;
};

// s is the parameter on A and t the parameter on B of the one reported point;
// for collinear overlaps that point is where the overlap starts along A.
const TIntersectCase kIntersectCases[] = {
    {"crossing", {0, 0}, {2, 0}, {1, -1}, {1, 3}, true, 0.5f, 0.25f},
    {"crossing at an end", {0, 0}, {2, 2}, {2, 2}, {4, 0}, true, 1.0f, 0.0f},
    {"overlap, B starts inside A", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true, 0.5f, 0.0f},
    {"overlap, B reversed", {0, 0}, {2, 0}, {3, 0}, {1, 0}, true, 0.5f, 1.0f},
    {"end to start", {0, 0}, {1, 0}, {1, 0}, {2, 0}, true, 1.0f, 0.0f},
    {"end to end", {0, 0}, {1, 0}, {2, 0}, {1, 0}, true, 1.0f, 1.0f},
    {"B ends at A's start", {0, 0}, {1, 0}, {-1, 0}, {0, 0}, true, 0.0f, 1.0f},
    {"B starts at A's start going away", {0, 0}, {1, 0}, {0, 0}, {-3, 0}, true, 0.0f, 0.0f},
    {"B covers A", {0, 0}, {2, 0}, {-2, 0}, {6, 0}, true, 0.0f, 0.25f},
    {"A covers B", {0, 0}, {4, 4}, {3, 3}, {1, 1}, true, 0.25f, 1.0f},
    {"B is a point inside A", {0, 0}, {4, 0}, {1, 0}, {1, 0}, true, 0.25f, 0.0f},
    {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, 0.0f, 0.0f},
    {"parallel apart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false, 0.0f, 0.0f},
    {"lines cross outside B", {0, 0}, {2, 0}, {1, 1}, {1, 3}, false, 0.0f, 0.0f},
    // A of zero length (a repeated outline point) is a point: it meets B only
    // where it lies on B.
    {"A is a point on B", {1, 0}, {1, 0}, {0, 0}, {4, 0}, true, 0.0f, 0.25f},
    {"A is a point off B", {5, 5}, {5, 5}, {0, 0}, {1, 0}, false, 0.0f, 0.0f},
    {"A is a point on B's line beyond it", {5, 0}, {5, 0}, {0, 0}, {1, 0}, false, 0.0f, 0.0f},
    {"A and B are one point", {2, 3}, {2, 3}, {2, 3}, {2, 3}, true, 0.0f, 0.0f},
    {"A and B are two points", {2, 3}, {2, 3}, {0, 0}, {0, 0}, false, 0.0f, 0.0f},
};

TEST(Segment, IntersectSegments2DTable) {
  for (const TIntersectCase& c : kIntersectCases) {
    float s = -99.0f;
    float t = -99.0f;
    const bool hit = IntersectSegments2D(c.a0, c.a1, c.b0, c.b1, s, t);
    EXPECT_EQ(hit, c.hit) << c.name;
    if (!hit || !c.hit) {
      continue;
    }
    EXPECT_NEAR(s, c.s, 1e-6f) << c.name;
    EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
    // Both parameters name the same point.
    const TVec2 onA = Vec2Lerp(c.a0, c.a1, s);
    const TVec2 onB = Vec2Lerp(c.b0, c.b1, t);
    EXPECT_NEAR(onA.x, onB.x, 1e-5f) << c.name;
    EXPECT_NEAR(onA.y, onB.y, 1e-5f) << c.name;
  }
}

TEST(Segment, IntersectSegments2DWritesParametersOfCrossingLines) {
  // Not parallel: both parameters are written even when the hit lies outside.
  float s = -99.0f;
  float t = -99.0f;
  EXPECT_FALSE(IntersectSegments2D({0, 0}, {2, 0}, {1, 1}, {1, 3}, s, t));
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(t, -0.5f);
}

TEST(Segment, RayAlongAnEdgeHitsWhereTheEdgeBegins) {
  // A ray cast takes t as its hit distance: a ray running along an outline
  // edge reports the hit point at the edge's overlap, on the ray.
  const TVec2 edge0{3.0f, 1.0f};
  const TVec2 edge1{6.0f, 1.0f};
  const TVec2 from{0.0f, 1.0f};
  const TVec2 to{10.0f, 1.0f};
  float s = 0.0f;
  float t = 0.0f;
  ASSERT_TRUE(IntersectSegments2D(edge0, edge1, from, to, s, t));
  const TVec2 hit = Vec2Lerp(from, to, t);
  EXPECT_NEAR(hit.x, 3.0f, 1e-6f);
  EXPECT_NEAR(hit.y, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(s, 0.0f);
}

}  // namespace
