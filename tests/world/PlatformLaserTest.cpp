// The laser intro on platforms built from synthetic regions: the phases in
// order with their lengths, the cut's beam, every platform risen at the end
// (a tall platform cut early too), and standing still at dt 0.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "LevelFixture.h"
#include "LevelPage.h"
#include "world/Level.h"
#include "world/PlatformLaser.h"
#include "world/Platforms.h"

namespace {

using leveltest::RectAround;
using leveltest::Tree;

TMarker Platform(float x, float y, int32 h0, int32 type = MARKER_PLATFORM_ABS) {
  return leveltest::Marker(type, x, y, h0, h0);
}

class PlatformLaserTest : public leveltest::LevelDataTest {
 protected:
  void SetUp() override {
    LevelDataTest::SetUp();
    platforms = std::make_unique<TPlatforms>();
    platforms->LoadPlanet("planet.sce");
    laser = std::make_unique<TPlatformLaser>();
    laser->Load(platforms.get());
  }
  void TearDown() override {
    laser.reset();
    platforms.reset();
    LevelDataTest::TearDown();
  }

  bool Build(const TOutline& root, const std::vector<TMarker>& markers) {
    m_root = root;
    return platforms->Build(TLevel::DefaultPageMatrix(), nullptr, markers.data(), int32(markers.size()), m_root, false);
  }

  // The time each phase began (first seen), stepping by dt until the intro
  // ends; -1 for phases never seen.
  std::vector<float> PhaseStarts(float dt, float* end) {
    std::vector<float> starts(7, -1.0f);
    float t = 0.0f;
    starts[0] = 0.0f;
    while (laser->IsRunning() && t < 200.0f) {
      laser->Update(dt);
      t += dt;
      if (laser->IsRunning() && starts[laser->GetPhase()] < 0.0f) {
        starts[laser->GetPhase()] = t;
      }
    }
    *end = t;
    return starts;
  }

  std::unique_ptr<TPlatforms> platforms;
  std::unique_ptr<TPlatformLaser> laser;

 private:
  TOutline m_root;
};

TEST_F(PlatformLaserTest, OneFlatPlatformGoesThroughEveryPhaseInTime) {
  ASSERT_TRUE(Build(Tree({RectAround(0.5f, 0.5f, 60, 50)}), {Platform(0.5f, 0.5f, 2)}));
  TPlatforms::TPlatform& p = platforms->platforms[0];
  laser->Start();
  ASSERT_TRUE(laser->IsRunning());
  EXPECT_EQ(laser->raiseCount, 1);
  EXPECT_EQ(TPlatformLaser::GetGlow(p), 1.0f) << "the outline waits lit";
  EXPECT_FLOAT_EQ(p.attach.y, std::max(p.restY - (2 * 4.0f + 1.0f), -1.0f)) << "sunk into the ground";

  const float dt = 0.005f;
  float end = 0.0f;
  const std::vector<float> starts = PhaseStarts(dt, &end);
  const float length = p.perimeter;
  EXPECT_GT(length, 300.0f);
  EXPECT_EQ(starts[TPlatformLaser::kPhaseWait], -1.0f) << "the space view runs straight on to aiming";
  // Every phase change restarts its timer, so each may end up to a step
  // late: the tolerance grows by a step a phase.
  EXPECT_NEAR(starts[TPlatformLaser::kPhaseAim], 4.0f, 2 * dt);
  EXPECT_NEAR(starts[TPlatformLaser::kPhaseCut], 4.5f, 3 * dt);
  EXPECT_NEAR(starts[TPlatformLaser::kPhasePause], 4.5f + length / 500.0f, 4 * dt);
  const float heat = 4.5f + length / 500.0f + 0.25f;
  EXPECT_NEAR(starts[TPlatformLaser::kPhaseHeat], heat, 5 * dt);
  EXPECT_NEAR(starts[TPlatformLaser::kPhaseFinish], heat + 1.0f, 6 * dt);
  // The rise starts with the heat: 0.5 s still, 1 s free, then (9 / 4) s up.
  EXPECT_NEAR(end, heat + 0.5f + 1.0f + 9.0f / 4.0f, 8 * dt);
  EXPECT_FLOAT_EQ(p.attach.y, p.restY);
  EXPECT_EQ(TPlatformLaser::GetGlow(p), 0.0f);
}

TEST_F(PlatformLaserTest, TheCutIsBrightestHalfwayRoundTheOutline) {
  ASSERT_TRUE(Build(Tree({RectAround(0.5f, 0.5f, 60, 50)}), {Platform(0.5f, 0.5f, 1)}));
  const TPlatforms::TPlatform& p = platforms->platforms[0];
  laser->Start();
  while (laser->GetPhase() != TPlatformLaser::kPhaseCut) {
    laser->Update(0.01f);
  }
  float widest = 0.0f;
  float widestAt = -1.0f;
  float t = laser->timer;
  while (laser->GetPhase() == TPlatformLaser::kPhaseCut) {
    EXPECT_GE(laser->GetBeamWidth(), 0.25f - 1e-5f);
    EXPECT_LE(laser->GetBeamWidth(), 1.0f + 1e-5f);
    EXPECT_EQ(laser->GetBeamPoint().y, 0.0f) << "on the page";
    if (laser->GetBeamWidth() > widest) {
      widest = laser->GetBeamWidth();
      widestAt = t;
    }
    laser->Update(0.001f);
    t = laser->timer;
  }
  EXPECT_NEAR(widest, 1.0f, 1e-3f);
  EXPECT_NEAR(widestAt * 500.0f, p.perimeter * 0.5f, 2.0f);
}

TEST_F(PlatformLaserTest, EveryPlatformHasRisenWhenTheIntroEndsNotOnlyTheLastCut) {
  // The small one is cut first and rises highest: its rise outlasts the
  // whole cut and rise of the large low one.
  ASSERT_TRUE(Build(Tree({RectAround(0.25f, 0.5f, 30, 30), RectAround(0.7f, 0.5f, 80, 80)}),
                    {Platform(0.7f, 0.5f, 0), Platform(0.25f, 0.5f, 10)}));
  laser->Start();
  ASSERT_EQ(laser->raiseCount, 2);
  EXPECT_EQ(laser->raises[0].platform, &platforms->platforms[1]) << "smallest area first";
  EXPECT_EQ(laser->raises[1].platform, &platforms->platforms[0]);
  float end = 0.0f;
  PhaseStarts(0.02f, &end);
  for (int32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(platforms->platforms[i].attach.y, platforms->platforms[i].restY);
    EXPECT_FALSE(laser->raises[i].raising);
  }
  // The tall one's rise: 0.5 + 1 + 41 / 4 s from its heat, which starts
  // within the first 5.5 s or so.
  EXPECT_GT(end, 0.5f + 1.0f + 41.0f / 4.0f + 4.5f);
}

TEST_F(PlatformLaserTest, SkipRaiseAnimPlatformsStayOutAndAnEmptyIntroStopsAtOnce) {
  TMarker skipped = Platform(0.5f, 0.5f, 2);
  skipped.skipRaiseAnim = true;
  ASSERT_TRUE(Build(Tree({RectAround(0.5f, 0.5f, 60, 50)}), {skipped}));
  const float rest = platforms->platforms[0].attach.y;
  laser->Start();
  EXPECT_FALSE(laser->IsRunning());
  EXPECT_EQ(laser->raiseCount, 0);
  EXPECT_FLOAT_EQ(platforms->platforms[0].attach.y, rest);
}

TEST_F(PlatformLaserTest, NothingMovesWhileTheUpdateGetsZero) {
  ASSERT_TRUE(Build(Tree({RectAround(0.5f, 0.5f, 60, 50)}), {Platform(0.5f, 0.5f, 2)}));
  laser->Start();
  while (laser->GetPhase() != TPlatformLaser::kPhaseHeat) {
    laser->Update(0.02f);
  }
  laser->Update(0.6f);  // past the raise's still half second
  const float timer = laser->timer;
  const float y = platforms->platforms[0].attach.y;
  const int32 stage = laser->raises[0].stage;
  const float raiseTimer = laser->raises[0].timer;
  for (int32 i = 0; i < 50; ++i) {
    laser->Update(0.0f);
  }
  EXPECT_EQ(laser->timer, timer);
  EXPECT_EQ(laser->GetPhase(), TPlatformLaser::kPhaseHeat);
  EXPECT_EQ(laser->raises[0].stage, stage);
  EXPECT_EQ(laser->raises[0].timer, raiseTimer);
  EXPECT_FLOAT_EQ(platforms->platforms[0].attach.y, y);
}

TEST_F(PlatformLaserTest, CamerasOfTheSpaceViewAndThePlanet) {
  ASSERT_TRUE(Build(Tree({RectAround(0.5f, 0.5f, 60, 50)}), {Platform(0.5f, 0.5f, 2)}));
  laser->Start();
  laser->Update(2.0f);
  const TCamera space = laser->GetCamera();
  EXPECT_EQ(space.farZ, 2000.0f);
  EXPECT_GT(space.fov, 0.0f) << "the space view has its own camera";
  laser->Update(2.5f);
  ASSERT_NE(laser->GetPhase(), TPlatformLaser::kPhaseSpaceView);
  const TCamera planet = laser->GetCamera();
  EXPECT_EQ(planet.farZ, 2000.0f);
  EXPECT_GT(planet.fov, 0.0f);
  for (int32 row = 0; row < 3; ++row) {
    EXPECT_NEAR(Vec3Length(planet.matrix.GetRow(row)), 1.0f, 1e-4f) << row;
  }
  // It looks down on the page.
  EXPECT_LT(planet.matrix.GetRow(2).y, -0.5f);
}

}  // namespace
