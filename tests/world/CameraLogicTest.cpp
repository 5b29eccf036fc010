#include <gtest/gtest.h>

#include <cmath>

#include "core/FrameClock.h"
#include "media/Input.h"
#include "world/CameraLogic.h"
#include "world/EntityWorld.h"

namespace {

constexpr float kPi = 3.14159265f;

TVec3 Horizontal(const TVec3& v) { return {v.x, 0.0f, v.z}; }

float HorizontalDistance(const TVec3& a, const TVec3& b) { return Vec3Length(Horizontal(a - b)); }

class CameraLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.Start(0);
    ClearTurn();
  }
  void TearDown() override { ClearTurn(); }
  static void ClearTurn() { TInputSystem::Instance().actions[0] = 0.0f; }

  TFollowTarget Target(const TVec3& position) {
    TFollowTarget target;
    target.position = position;
    target.previousPosition = position;
    target.heightFactor = 1.0f;
    target.world = &world;
    return target;
  }

  TFrameClock clock;
  TEntityWorld world{&clock, &TInputSystem::Instance()};
  TFollowCameraLogic camera;
};

// Right after a reset the eye stands 22 behind the target along the facing
// and 12 above it, and the view already looks at the target, for every
// facing: also those where the target lies at smaller x than the eye, which
// a yaw of pi/2 for equal z would get backwards.
TEST_F(CameraLogicTest, ResetPlacesTheEyeBehindAndLooksAtTheTarget) {
  const TVec3 target = {5.0f, 3.0f, -7.0f};
  for (const float angle : {0.0f, kPi / 2.0f, kPi, 3.0f * kPi / 2.0f, 0.7f, -2.5f}) {
    SCOPED_TRACE(angle);
    camera.Reset(target, 1.0f, angle);
    const TVec3 eye = camera.GetEye();
    EXPECT_NEAR(eye.x, target.x - 22.0f * std::cos(angle), 1e-4f);
    EXPECT_NEAR(eye.z, target.z - 22.0f * std::sin(angle), 1e-4f);
    EXPECT_NEAR(eye.y, target.y + 12.0f, 1e-5f);

    TVec3 forward = Horizontal(camera.matrix.GetRow(2));
    Vec3Normalize(forward);
    TVec3 toTarget = Horizontal(target - eye);
    Vec3Normalize(toTarget);
    EXPECT_GT(Vec3Dot(forward, toTarget), 0.9999f);
    EXPECT_LT(camera.matrix.GetRow(2).y, -0.25f) << "the view is tilted down";
    EXPECT_NEAR(camera.matrix.GetRow(1).y, std::cos(0.3f), 1e-4f);
  }
}

// A standing target and no turn input: the second frame shows what the
// first one did, so the view never swings round after a reset.
TEST_F(CameraLogicTest, FirstFrameAfterResetIsWhereFollowingSettles) {
  const TVec3 target = {-10.0f, 1.5f, 20.0f};
  camera.Reset(target, 1.0f, kPi);  // target at smaller x than the eye
  const TMatrix first = camera.matrix;
  for (int32 i = 0; i < 10; ++i) {
    camera.Update(Target(target));
  }
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      EXPECT_NEAR(camera.matrix.m[r][c], first.m[r][c], 1e-4f) << r << "," << c;
    }
  }
}

TEST_F(CameraLogicTest, TurnInputOrbitsAtFiveHundredthsPerStepAndEasesOut) {
  const TVec3 target = {0.0f, 0.0f, 0.0f};
  camera.Reset(target, 1.0f, 0.0f);
  TInputSystem::Instance().actions[0] = 1.0f;
  float yaw = camera.yaw;
  for (int32 i = 0; i < 20; ++i) {
    camera.Update(Target(target));
    EXPECT_NEAR(camera.yaw - yaw, 0.05f, 1e-4f);
    yaw = camera.yaw;
  }
  EXPECT_NEAR(HorizontalDistance(camera.GetEye(), target), 22.0f, 1e-3f);
  // Right turns the view to the right: from looking along +x towards -z.
  EXPECT_LT(camera.matrix.GetRow(2).z, 0.0f);

  ClearTurn();
  float rate = 1.0f;
  for (int32 i = 0; i < 15; ++i) {
    camera.Update(Target(target));
    rate *= 0.9f;
    EXPECT_NEAR(camera.turnRate, rate, 1e-5f);
    EXPECT_NEAR(camera.yaw - yaw, 0.05f * rate, 1e-4f);
    yaw = camera.yaw;
  }
}

// A target that jumps 10 units sideways and 6 up is followed with 8 % of
// the remaining horizontal distance error and 5 % of the height error per
// step; over a run the eye settles 22 behind and 12 above.
TEST_F(CameraLogicTest, FollowsTheTargetWithItsDistanceAndHeightLag) {
  camera.Reset(TVec3{0.0f, 0.0f, 0.0f}, 1.0f, 0.0f);
  const TVec3 moved = {0.0f, 6.0f, 10.0f};
  float distanceError = HorizontalDistance(camera.GetEye(), moved) - 22.0f;
  float heightError = moved.y + 12.0f - camera.GetEye().y;
  for (int32 i = 0; i < 5; ++i) {
    camera.Update(Target(moved));
    const float nextDistance = HorizontalDistance(camera.GetEye(), moved) - 22.0f;
    const float nextHeight = moved.y + 12.0f - camera.GetEye().y;
    EXPECT_NEAR(nextDistance, distanceError * 0.92f, 1e-3f);
    EXPECT_NEAR(nextHeight, heightError * 0.95f, 1e-4f);
    distanceError = nextDistance;
    heightError = nextHeight;
  }

  // A run along +x at 14 units a second, the camera trailing.
  TVec3 position = moved;
  for (int32 i = 0; i < 300; ++i) {
    position.x += 14.0f * 0.017f;
    camera.Update(Target(position));
  }
  const float distance = HorizontalDistance(camera.GetEye(), position);
  EXPECT_GT(distance, 22.0f);
  EXPECT_LT(distance, 22.0f + 14.0f * 0.017f / 0.08f + 0.5f);
  EXPECT_NEAR(camera.GetEye().y, position.y + 12.0f, 1e-3f);
  TVec3 forward = Horizontal(camera.matrix.GetRow(2));
  Vec3Normalize(forward);
  TVec3 toTarget = Horizontal(position - camera.GetEye());
  Vec3Normalize(toTarget);
  EXPECT_GT(Vec3Dot(forward, toTarget), 0.9999f);

  // The height factor scales the height the eye settles at.
  TFollowTarget half = Target(position);
  half.heightFactor = 0.5f;
  for (int32 i = 0; i < 400; ++i) {
    camera.Update(half);
  }
  EXPECT_NEAR(camera.GetEye().y, position.y + 6.0f, 1e-3f);
}

}  // namespace
