// Cameras, planes, the frustum and the two geometry tests.
#include <gtest/gtest.h>

#include <cmath>

#include "media/Camera.h"

namespace {

// Checks camera projection, plane arithmetic, frustum culling and the triangle-box test against
// values worked out by hand, mostly from tables of cases. The camera tests fix the conventions the
// frustum test builds on: the view looks along +z and depth runs from 0 at the near plane to 1 at
// the far one. No test needs a renderer or shares state with another.
constexpr float kPi = 3.14159265f;

void ExpectNear(const TVec3& actual, const TVec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(CameraTest, ScreenCameraMapsTheVirtualScreenOntoClipSpace) {
  struct Case {
    TVec3 screen;
    TVec3 clip;
  };
  // Clip x is x / 400 - 1 and clip y is y / 300 - 1, so (200, 450) gives (-0.5, 0.5). Y is not
  // flipped, and screen z = 0 lands on depth 1.
  const Case cases[] = {{{400, 300, 0}, {0, 0, 1}},
                        {{0, 0, 0}, {-1, -1, 1}},
                        {{800, 600, 0}, {1, 1, 1}},
                        {{200, 450, 0}, {-0.5f, 0.5f, 1}}};
  for (const Case& c : cases) {
    ExpectNear(g_screenCamera.Project(c.screen), c.clip);
    // The looser tolerance allows for rounding: going back to the screen scales clip values by up
    // to 400.
    ExpectNear(g_screenCamera.Unproject(c.clip), c.screen, 1e-3f);
  }
  EXPECT_EQ(g_screenCamera.fov, 0.0f);
  EXPECT_EQ(g_screenCamera.GetProjection(), g_identityMatrix);
  EXPECT_EQ(g_identityCamera.matrix, g_identityMatrix);
  ExpectNear(g_identityCamera.Project({0.25f, -0.5f, 0.5f}), {0.25f, -0.5f, 0.5f});
}

TEST(CameraTest, ProjectionUsesHalfTheFieldOfViewAndAFixedAspect) {
  TCamera camera;
  MatrixIdentity(camera.matrix);
  camera.fov = kPi / 2.0f;
  camera.nearZ = 1.0f;
  camera.farZ = 100.0f;
  const TMatrix projection = camera.GetProjection();
  // Vertical angle π/4: y scale = 1 / tan(π/8).
  EXPECT_NEAR(projection.m[1][1], 1.0f / std::tan(kPi / 8.0f), 1e-5f);
  // With fov = π/2 the y scale is about 2.414 and the x scale 2.414 / 1.333, about 1.811.
  EXPECT_NEAR(projection.m[0][0], projection.m[1][1] / 1.3333334f, 1e-5f);
  // A point on the upper edge of the view at distance 10 lands on y = 1;
  // the near and far planes on depth 0 and 1.
  ExpectNear(camera.Project({0, 10.0f * std::tan(kPi / 8.0f), 10}), {0, 1, camera.Project({0, 0, 10}).z});
  EXPECT_NEAR(camera.Project({0, 0, 1}).z, 0.0f, 1e-5f);
  EXPECT_NEAR(camera.Project({0, 0, 100}).z, 1.0f, 1e-5f);
}

TEST(PlaneTest, StoredPointLiesOnThePlaneForAnyNormal) {
  struct Case {
    TVec3 normal;
    float d;
  };
  // A plane holds the points where normal · p + d = 0, and the normal may have any length. {3, 0,
  // 4} with -10 has length 5, so that plane lies 10 / 5 = 2 from the origin.
  const Case cases[] = {{{0, 1, 0}, -2}, {{0, 2, 0}, -4}, {{3, 0, 4}, -10}, {{0, 0, -0.5f}, 1}};
  for (const Case& c : cases) {
    TPlane plane;
    plane.Set(c.normal, c.d);
    EXPECT_NEAR(plane.Distance(plane.point), 0.0f, 1e-5f);
    TVec3 hit;
    ASSERT_TRUE(IntersectLinePlane({-7, -5, -3}, {6, 9, 11}, plane, hit));
    EXPECT_NEAR(plane.Distance(hit), 0.0f, 1e-4f);

    // Normal and d have to be scaled together: {0, 2, 0} with -4 becomes {0, 1, 0} with -2.
    // Scaling only one would move the plane, and the second hit would differ from the first.
    plane.Normalise();
    EXPECT_NEAR(Vec3Length(plane.normal), 1.0f, 1e-6f);
    EXPECT_NEAR(plane.Distance(plane.point), 0.0f, 1e-5f);
    TVec3 again;
    ASSERT_TRUE(IntersectLinePlane({-7, -5, -3}, {6, 9, 11}, plane, again));
    ExpectNear(again, hit, 1e-4f);
  }
  // The plane y = 2 given with a normal of length 2.
  TPlane plane;
  plane.Set({0, 2, 0}, -4);
  // 2 * 5 - 4 = 6, twice the true distance of 3, because Distance does not divide by the normal's
  // length.
  EXPECT_EQ(plane.Distance({0, 5, 0}), 6.0f);
  TVec3 hit;
  ASSERT_TRUE(IntersectLinePlane({1, 0, 1}, {1, 1, 1}, plane, hit));  // beyond the segment's end
  ExpectNear(hit, {1, 2, 1});
}

TEST(PlaneTest, LineParallelToThePlaneNeverIntersects) {
  TPlane plane;
  plane.Set({0, 1, 0}, -2);
  // A marker value, to show that a failed call leaves the output untouched.
  TVec3 hit{9, 9, 9};
  EXPECT_FALSE(IntersectLinePlane({0, 0, 0}, {5, 0, 1}, plane, hit));  // beside it
  EXPECT_FALSE(IntersectLinePlane({0, 2, 0}, {5, 2, 1}, plane, hit));  // inside it
  ExpectNear(hit, {9, 9, 9});
}

TEST(FrustumTest, SpheresAgainstAPerspectiveFrustum) {
  TCamera camera;
  MatrixIdentity(camera.matrix);
  camera.fov = kPi / 2.0f;
  camera.nearZ = 1.0f;
  camera.farZ = 100.0f;
  TMatrix view;
  // The camera's matrix places it in the world, so the view matrix is its inverse. Vectors are
  // rows, hence view before projection in the product.
  MatrixInverse(view, camera.matrix);
  const TFrustum frustum = TFrustum::FromViewProjection(view * camera.GetProjection());
  for (const TPlane& plane : frustum.planes) {
    EXPECT_NEAR(Vec3Length(plane.normal), 1.0f, 1e-5f);
  }
  // The normals point into the frustum, so a positive distance means inside.
  EXPECT_GT(frustum.planes[FRUSTUM_NEAR].normal.z, 0.0f);
  EXPECT_LT(frustum.planes[FRUSTUM_FAR].normal.z, 0.0f);

  struct Case {
    TVec3 centre;
    float radius;
    bool visible;
  };
  // A sphere is visible when its centre is less than its radius outside each plane; a zero radius
  // exactly on a plane does not count. The sphere at x = -60 has its centre about 28.3 outside the
  // left plane, so a radius of 30 still reaches in.
  const Case cases[] = {
      {{0, 0, 50}, 1, true},    {{0, 0, -5}, 1, false},  {{0, 0, 200}, 1, false},
      {{0, 0, 1}, 0, false},    {{0, 0, 1}, 0.01f, true},  // centre on the near plane
      {{0, 0, 100.5f}, 0, false}, {{0, 0, 100.5f}, 1, true},  // just past the far plane
      {{200, 0, 50}, 1, false}, {{0, -200, 50}, 1, false}, {{-60, 0, 50}, 30, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frustum.SphereVisible(c.centre, c.radius), c.visible)
        << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius;
  }
}

TEST(TriangleBoxTest, SeparatingAxesOfTriangleAndBox) {
  struct Case {
    const char* what;
    TVec3 a, b, c;
    bool overlaps;
  };
  const TVec3 centre{0, 0, 0};
  const TVec3 half{1, 1, 1};
  // Touching counts as overlap. For the corner case, x + y is at least 3.5 on the triangle but at
  // most 2 on the box; for the plane case it is 2.2 against 2.
  const Case cases[] = {
      {"inside", {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, true},
      {"around the box", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, true},
      {"far away", {5, 5, 5}, {6, 5, 5}, {5, 6, 5}, false},
      {"beside along x", {1.5f, -1, -1}, {3, 1, 0}, {1.5f, 1, 1}, false},
      {"touching a face", {1, -1, -1}, {1, 1, -1}, {1, 0, 1}, true},
      // Bounds and plane overlap; only an edge axis separates.
      {"past the corner in its plane", {0.5f, 3, 0}, {3, 0.5f, 0}, {3, 3, 0}, false},
      // Bounds overlap; only the triangle's plane separates.
      {"plane misses the corner", {2.2f, 0, -5}, {0, 2.2f, -5}, {0, 2.2f, 5}, false},
      {"piercing", {0, 0, -5}, {0.2f, 0, 5}, {0, 0.2f, 5}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TriangleBoxOverlap(centre, half, c.a, c.b, c.c), c.overlaps) << c.what;
    // Moving box and triangle together changes nothing.
    const TVec3 shift{10, -20, 30};
    // The table's box sits at the origin, where forgetting to subtract the centre would go
    // unnoticed. The half extents are sizes, so they are not shifted.
    EXPECT_EQ(TriangleBoxOverlap(centre + shift, half, c.a + shift, c.b + shift, c.c + shift), c.overlaps) << c.what;
  }
}

}  // namespace
