#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "media/SceneInstance.h"
#include "world/HeroFixture.h"

namespace {

constexpr int32 kTurn = 0;
constexpr int32 kForward = 4;
constexpr int32 kJump = 8;
constexpr float kPi = 3.14159265f;

float HorizontalSpeed(const TVec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

class PlayerTest : public herotest::HeroTest {
 protected:
  // Jumps from standing: one step with the jump action down, then holding
  // or letting go; returns the highest feet height reached before landing.
  float JumpApex(TPlayerEntity& player, bool holdJump) {
    const float ground = player.body.position.y;
    Hold(kJump);
    Step();
    if (!holdJump) {
      Release(kJump);
    }
    float apex = ground;
    for (int32 i = 0; i < 400; ++i) {
      Step();
      apex = std::max(apex, player.body.position.y);
      if (player.IsRunning() && i > 5) {
        break;
      }
    }
    Release(kJump);
    return apex - ground;
  }
};

// Holding forward walks up to the full 14 units a second along the camera's
// view within half a second; the model faces the way it goes.
TEST_F(PlayerTest, WalksAtFullSpeedAlongTheView) {
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  EXPECT_NEAR(player->body.position.y, 1.5f, 0.01f);
  const TVec3 start = player->body.position;
  Hold(kForward);
  Steps(30);
  EXPECT_NEAR(player->moveAmount, 1.0f, 1e-6f);
  EXPECT_NEAR(HorizontalSpeed(player->body.velocity), 14.0f, 0.05f);
  Steps(59);
  const TVec3 travelled = player->body.position - start;
  // Facing +x at angle 0 and the camera behind: forward is +x.
  EXPECT_GT(travelled.x, 14.0f * 1.0f);
  EXPECT_NEAR(travelled.z, 0.0f, 0.01f);
  EXPECT_NEAR(player->facing.x, 1.0f, 1e-4f);
  EXPECT_TRUE(player->IsRunning());

  // Letting go: the move amount falls by 3 a second and the player stops.
  Release(kForward);
  Steps(25);
  EXPECT_EQ(player->moveAmount, 0.0f);
  EXPECT_LT(HorizontalSpeed(player->body.velocity), 0.01f);
}

// Turning is the camera's: a held turn key orbits it at 0.05 rad a step
// (2.94 rad/s) and forward then leads the other way; the facing follows the
// move input a tenth of the way each step.
TEST_F(PlayerTest, TurnsWithTheCameraAndFacesTheInput) {
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  const float yaw0 = player->camera.yaw;
  Hold(kTurn);
  Steps(20);
  EXPECT_NEAR(player->camera.yaw - yaw0, 1.0f, 1e-3f);
  Release(kTurn);
  Steps(60);  // eases out: 0.05 * 0.9 / 0.1 = 0.45 rad more
  const float yaw = player->camera.yaw;
  EXPECT_NEAR(yaw - yaw0, 1.45f, 1e-3f);

  Hold(kForward);
  Steps(60);
  // The view's forward on the ground is (sin yaw, cos yaw); the camera's yaw
  // keeps moving a little while the facing swings round and the player
  // drifts sideways.
  EXPECT_NEAR(player->facing.x, std::sin(player->camera.yaw), 0.01f);
  EXPECT_NEAR(player->facing.z, std::cos(player->camera.yaw), 0.01f);
  EXPECT_NEAR(player->camera.yaw, yaw, 0.1f);
  TVec3 v = player->body.velocity;
  v.y = 0.0f;
  Vec3Normalize(v);
  EXPECT_GT(Vec3Dot(v, player->facing), 0.999f);
}

// A jump rises 20^2 / 80 = 5 units, 27^2 / 80 = 9.1 with the jetpack, and
// lands back in the run state with the landing sound.
TEST_F(PlayerTest, JumpHeightWithAndWithoutTheJetpack) {
  struct Case {
    bool jetpack;
    float height;
  };
  for (const Case c : {Case{false, 5.0f}, Case{true, 9.11f}}) {
    SCOPED_TRACE(c.jetpack);
    world.DeleteAll();
    TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f, c.jetpack);
    ASSERT_TRUE(SettleOnGround(*player));
    EXPECT_FALSE(herotest::Playing(player->sounds[TPlayerEntity::kSoundLand]));
    EXPECT_NEAR(JumpApex(*player, false), c.height, 0.35f);
    EXPECT_TRUE(player->IsRunning());
    EXPECT_TRUE(herotest::Playing(player->sounds[TPlayerEntity::kSoundLand]));
    EXPECT_EQ(player->jetpackState, c.jetpack ? TPlayerEntity::kJetpackReady : TPlayerEntity::kJetpackNone);
  }
}

// A jump press still held when the player appears does nothing until it is
// let go and pressed again.
TEST_F(PlayerTest, JumpHeldFromBeforeDoesNotJump) {
  Hold(kJump);
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  Steps(60);
  EXPECT_TRUE(player->IsRunning());
  EXPECT_LT(player->body.position.y, 1.6f);
  Release(kJump);
  Step();
  Hold(kJump);
  Steps(10);
  EXPECT_TRUE(player->IsInAir());
  EXPECT_GT(player->body.position.y, 3.0f);
}

// The jetpack lifts the jump to 9.1 units and, held while falling, brakes
// the fall under a gravity of 3 instead of 40: the hero hangs in the air
// for as long as jump is held (the thrust has no fuel to run out), with the
// loop sound and the exhaust particles; letting go drops it at full gravity
// with the stop sound and the closing puff.
TEST_F(PlayerTest, JetpackClimbsAndBrakesTheFall) {
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f, true);
  ASSERT_TRUE(SettleOnGround(*player));
  Hold(kJump);
  float apex = 0.0f;
  int32 steps = 0;
  for (; steps < 300 && (steps < 10 || player->body.velocity.y > -2.0f); ++steps) {
    Step();
    apex = std::max(apex, player->body.position.y - 1.5f);
  }
  EXPECT_NEAR(apex, 9.11f, 0.35f);
  EXPECT_EQ(player->jetpackState, TPlayerEntity::kJetpackFiring);
  EXPECT_TRUE(herotest::Playing(player->sounds[TPlayerEntity::kSoundJetpackLoop]));
  EXPECT_TRUE(player->jetpackDuring.IsRunning());
  EXPECT_EQ(player->body.gravity, TPlayerEntity::kJetpackGravity);

  // A second of held thrust loses about 3.5 units of height (falling
  // freely would lose 22).
  const float before = player->body.position.y;
  Steps(59);
  EXPECT_TRUE(player->IsInAir());
  EXPECT_NEAR(before - player->body.position.y, 2.0f + 1.5f, 0.3f);
  EXPECT_NEAR(player->body.velocity.y, -2.0f - 3.0f, 0.2f);

  Release(kJump);
  Step();
  EXPECT_EQ(player->jetpackState, TPlayerEntity::kJetpackReady);
  EXPECT_FALSE(herotest::Playing(player->sounds[TPlayerEntity::kSoundJetpackLoop]));
  EXPECT_TRUE(herotest::Playing(player->sounds[TPlayerEntity::kSoundJetpackStop]));
  EXPECT_FALSE(player->jetpackDuring.IsRunning());
  EXPECT_TRUE(player->jetpackAfter.IsRunning());
  EXPECT_EQ(player->body.gravity, TPlayerEntity::kGravity);
  ASSERT_TRUE(SettleOnGround(*player));
  EXPECT_NEAR(player->body.position.y, 1.5f, 0.01f);
}

// Falling onto the edge of a platform (the sphere's centre a unit outside
// the wall) stands on the edge: the contact holds the body up, the ground
// probe finds the rim, and the player lands.
TEST_F(PlayerTest, LandsOnAPlatformEdge) {
  BuildGround(herotest::PlatformBox(4.0f));
  TPlayerEntity* player = Spawn({-1.0f, 8.0f, 0.0f}, 0.0f);
  bool landed = false;
  for (int32 i = 0; i < 120 && !landed; ++i) {
    Step();
    landed = player->IsRunning() && player->body.IsStanding();
  }
  ASSERT_TRUE(landed);
  EXPECT_GT(player->body.position.y, 4.0f + 1.0f);
  EXPECT_LT(player->heightAboveGround, 1.0f);
  EXPECT_TRUE(herotest::Playing(player->sounds[TPlayerEntity::kSoundLand]));
}

// Walking across a platform and off its far side falls without a jump's
// impulse, and lands on the ground below.
TEST_F(PlayerTest, WalksOffAnEdgeIntoTheAir) {
  BuildGround(herotest::PlatformBox(4.0f));
  TPlayerEntity* player = Spawn({2.0f, 4.0f, 0.0f}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  EXPECT_NEAR(player->body.position.y, 5.5f, 0.01f);
  Hold(kForward);
  int32 steps = 0;
  while (!player->IsInAir() && steps < 200) {
    Step();
    ++steps;
  }
  ASSERT_TRUE(player->IsInAir());
  EXPECT_GT(player->body.position.x, 20.0f);
  EXPECT_LE(player->body.velocity.y, 0.0f);
  Release(kForward);
  ASSERT_TRUE(SettleOnGround(*player));
  EXPECT_NEAR(player->body.position.y, 1.5f, 0.01f);
}

// A hit knocks the player away from the attacker and up, costs one health,
// and leaves 0.2 air control until the next landing; a second hit within
// two seconds of world time does nothing.
TEST_F(PlayerTest, HitKnocksBackWithReducedAirControl) {
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  const TVec3 start = player->body.position;
  player->HitBy(start - TVec3{2.0f, 0.0f, 0.0f});
  EXPECT_EQ(status.health, 2);
  EXPECT_TRUE(herotest::Playing(player->sounds[TPlayerEntity::kSoundAttacked]));
  player->HitBy(start - TVec3{2.0f, 0.0f, 0.0f});
  EXPECT_EQ(status.health, 2) << "within two seconds";
  Steps(2);
  EXPECT_TRUE(player->IsInAir());
  EXPECT_EQ(player->airControl, 0.2f);
  EXPECT_GT(player->body.velocity.x, 13.9f) << "capped at the top speed";
  EXPECT_GT(player->body.velocity.y, 10.0f);

  // Air steering against the knock-back works at a fifth of its strength.
  Hold(kForward, -1.0f);
  Step();
  EXPECT_NEAR(player->body.acceleration.x, -0.2f * 50.0f, 1e-3f);
  Release(kForward);
  ASSERT_TRUE(SettleOnGround(*player));
  EXPECT_GT(player->body.position.x, start.x + 5.0f);
  EXPECT_EQ(player->airControl, 1.0f);
}

// A hit while already in the air keeps the flight going: no pass through a
// landing (which would restore full air control and play the landing
// sound), and the 0.2 air control lasts until the real landing.
TEST_F(PlayerTest, HitInTheAirKeepsReducedAirControlUntilLanding) {
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  herotest::HeroTest::RenderAudio(2.0f);  // the first landing's sound is over
  Hold(kJump);
  Steps(30);
  Release(kJump);
  ASSERT_TRUE(player->IsInAir());
  player->HitBy(player->body.position + TVec3{0.0f, 0.0f, 3.0f});
  EXPECT_EQ(status.health, 2);
  int32 airSteps = 0;
  while (player->IsInAir() && airSteps < 300) {
    EXPECT_EQ(player->airControl, 0.2f) << airSteps;
    EXPECT_FALSE(herotest::Playing(player->sounds[TPlayerEntity::kSoundLand])) << airSteps;
    Step();
    ++airSteps;
  }
  EXPECT_TRUE(player->IsRunning());
  EXPECT_EQ(player->airControl, 1.0f);
  EXPECT_TRUE(herotest::Playing(player->sounds[TPlayerEntity::kSoundLand]));
  EXPECT_LT(player->body.position.z, -5.0f) << "knocked away from the attacker";
}

// An attacker exactly on the player pushes it in some horizontal direction.
TEST_F(PlayerTest, HitFromTheSamePlacePushesSomewhere) {
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  player->HitBy(player->body.position);
  Steps(2);
  EXPECT_GT(HorizontalSpeed(player->body.velocity), 13.0f);
}

// Three hits two seconds apart take all three health points: the level is
// lost.
TEST_F(PlayerTest, DiesWhenHealthRunsOut) {
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  status.starCount = 1;
  for (int32 hit = 0; hit < 3; ++hit) {
    EXPECT_EQ(status.GetOutcome(), TLevelStatus::kPlaying);
    player->HitBy(player->body.position + TVec3{1.0f, 0.0f, 0.0f});
    Steps(int32(2.0f / 0.017f) + 1);
  }
  EXPECT_EQ(status.health, 0);
  EXPECT_EQ(status.GetOutcome(), TLevelStatus::kLost);
}

// The player's camera is the world's: reset behind the marker's facing at
// creation with the wide field of view, then following every step.
TEST_F(PlayerTest, CameraIsTheWorldsFromTheFirstFrame) {
  TPlayerEntity* player = Spawn({3, 0, 4}, kPi / 2.0f);
  EXPECT_NEAR(world.cameraFieldOfView, 2.0f * kPi / 3.0f, 1e-5f);
  const TVec3 eye = world.cameraMatrix.GetRow(3);
  EXPECT_NEAR(eye.x, 3.0f, 1e-4f);
  EXPECT_NEAR(eye.z, 4.0f - 22.0f, 1e-4f);
  EXPECT_NEAR(eye.y, 1.5f + 12.0f, 1e-4f);
  EXPECT_GT(world.cameraMatrix.GetRow(2).z, 0.9f) << "looking at the player";
  Hold(kForward);
  Steps(120);
  EXPECT_EQ(world.cameraMatrix, player->camera.matrix);
  const TVec3 p = player->body.position;
  const TVec3 trailing = world.cameraMatrix.GetRow(3);
  const float distance = std::sqrt((p.x - trailing.x) * (p.x - trailing.x) + (p.z - trailing.z) * (p.z - trailing.z));
  EXPECT_GT(distance, 22.0f);
  EXPECT_LT(distance, 26.0f);
  EXPECT_NEAR(trailing.y, p.y + 12.0f, 0.5f);
}

}  // namespace

namespace {

// With the hero's scene: running at full speed blends into the run cycle
// and its footsteps sound; a slow walk stays in the walk cycle, silent. The
// hero is placed at a fifth of its size, turned so its front (-z) leads.
TEST_F(PlayerTest, AnimatesTheHeroWithFootstepsWhenRunning) {
  TRefPtr<TResScene> scene = TResManager::Get<TResScene>("character-hero.sce");
  ASSERT_TRUE(scene);
  TSceneInstance hero;
  hero.Instantiate(scene.Get(), "BipedRoot");
  struct Case {
    float stick;
    bool runs;
  };
  for (const Case c : {Case{1.0f, true}, Case{0.3f, false}}) {
    SCOPED_TRACE(c.stick);
    world.DeleteAll();
    RenderAudio(1.0f);
    TPlayerEntity* player = new TPlayerEntity(&world, {0, 0, 0}, 0.0f, &hero, nullptr, &status, false);
    ASSERT_TRUE(SettleOnGround(*player));
    Hold(kForward, c.stick);
    Steps(60);
    Release(kForward);
    if (c.runs) {
      EXPECT_GT(player->runBlend, 0.95f);
      EXPECT_NE(player->sounds[TPlayerEntity::kSoundFootstep].handle, 0u);
    } else {
      EXPECT_LT(player->runBlend, 0.01f);
      EXPECT_EQ(player->sounds[TPlayerEntity::kSoundFootstep].handle, 0u);
    }
    const TSceneSpatial* root = hero.FindNode("BipedRoot");
    ASSERT_NE(root, nullptr);
    EXPECT_NEAR(Vec3Length(root->worldMatrix.GetRow(0)), 0.2f, 1e-3f);
    EXPECT_NEAR(root->worldMatrix.GetRow(2).x, -0.2f, 1e-3f) << "front (-z) along the facing (+x)";
    EXPECT_NEAR(root->worldMatrix.m[3][1], player->body.position.y - 1.5f, 1e-3f) << "at the feet";
  }
  world.DeleteAll();
}

}  // namespace
