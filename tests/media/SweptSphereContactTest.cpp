#include <gtest/gtest.h>

#include <cmath>

#include "media/SweptSphere.h"

namespace {

// A sweep that ends between its first contact with a sphere and its closest
// approach to it: the contact lies where the moving centre first comes within
// the two radii of the other centre along the movement's line, not measured
// back from the sweep's end (which would put it behind the true contact, or
// behind the start).
TEST(SweptSphereSphere, SweepEndingShortOfTheClosestApproachReachesTheContact) {
  const float root3 = std::sqrt(3.0f);
  const struct {
    const char* what;
    TVec3 start, movement, centre;
    float distance;
    TVec3 normal;
  } cases[] = {
      {"head-on", {-1.2f, 0, 0}, {0.5f, 0, 0}, {1.2f, 0, 0}, 0.4f, {-1, 0, 0}},
      {"glancing", {-3, 1, 0}, {2.5f, 0, 0}, {0, 0, 0}, 3.0f - root3, {-root3 / 2.0f, 0.5f, 0}},
  };
  for (const auto& c : cases) {
    TCollisionPacket packet(c.movement, c.start, 1.0f);
    ASSERT_TRUE(SweptSphereSphere(packet, c.centre, 1.0f)) << c.what;
    EXPECT_NEAR(packet.nearestDistance, c.distance, 1e-5f) << c.what;
    EXPECT_NEAR(packet.hitNormal.x, c.normal.x, 1e-5f) << c.what;
    EXPECT_NEAR(packet.hitNormal.y, c.normal.y, 1e-5f) << c.what;
  }
}

}  // namespace
