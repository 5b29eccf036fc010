#include <gtest/gtest.h>

#include <cmath>

#include "core/HashedIds.h"
#include "core/Memory.h"
#include "media/SceneInstance.h"
#include "world/Collectables.h"
#include "world/HeroFixture.h"

namespace {

class CollectablesTest : public herotest::HeroTest {
 protected:
  bool InWorld(const TEntity* entity) const {
    for (int32 i = 0; i < world.GetEntityCount(); ++i) {
      if (world.GetEntity(i) == entity) {
        return true;
      }
    }
    return false;
  }

  TStarEntity* SpawnStar(const TVec3& centre) {
    status.starCount += 1;
    return new TStarEntity(&world, nullptr, centre, &status);
  }
  TButterflyEntity* SpawnButterfly(const TVec3& ground) {
    status.butterflyCount += 1;
    return new TButterflyEntity(&world, ground, &status);
  }
};

// A star the player walks into is counted, stops being drawn and stays in
// the world until its sound has ended and its last particle is gone; then
// it is removed. The level is won with its last star.
TEST_F(CollectablesTest, StarIsCollectedAndRemovedWhenSoundAndBurstHaveEnded) {
  TStarEntity* star = SpawnStar({10.0f, 3.0f, 0.0f});
  EXPECT_EQ(g_assertFailed, 0) << "the star model has its Emitter node";
  ASSERT_NE(star->emitterNode, nullptr);
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  Steps(30);
  EXPECT_EQ(status.GetOutcome(), TLevelStatus::kPlaying);
  EXPECT_GT(star->energyParticles.GetEmitter(0).count, 0) << "glinting while it waits";

  Hold(4);
  for (int32 i = 0; i < 120 && !star->IsCollected(); ++i) {
    Step();
  }
  Release(4);
  ASSERT_TRUE(star->IsCollected());
  EXPECT_EQ(status.starsCollected, 1);
  EXPECT_EQ(status.GetOutcome(), TLevelStatus::kWon);
  EXPECT_TRUE(herotest::Playing(star->collectSound));
  EXPECT_FALSE(star->energyParticles.IsRunning());

  // The burst dies within two seconds, but the sound has not been played
  // on: the star waits for it.
  Steps(150);
  ASSERT_TRUE(InWorld(star));
  EXPECT_EQ(status.starsCollected, 1) << "counted once";
  RenderAudio(3.0f);
  Step();
  EXPECT_FALSE(InWorld(star));
  EXPECT_EQ(status.starsCollected, 1);
  Steps(5);
}

// A star on a platform is not taken by a player running underneath more than
// 3.8 units below it, though the spheres touch.
TEST_F(CollectablesTest, StarOverheadIsOutOfReach) {
  TStarEntity* star = SpawnStar({0.0f, 1.5f + 3.9f, 0.0f});
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  Steps(20);
  EXPECT_FALSE(star->IsCollected());
  EXPECT_EQ(status.starsCollected, 0);

  TStarEntity* reachable = SpawnStar({0.0f, 1.5f + 3.7f, 0.0f});
  Steps(3);
  EXPECT_TRUE(reachable->IsCollected());
  EXPECT_FALSE(star->IsCollected());
}

TEST_F(CollectablesTest, TwoStarsInOneStepBothCount) {
  TStarEntity* a = SpawnStar({0.0f, 2.0f, 1.0f});
  TStarEntity* b = SpawnStar({0.0f, 2.0f, -1.0f});
  Spawn({0, 0, 0}, 0.0f);
  Steps(3);
  EXPECT_TRUE(a->IsCollected());
  EXPECT_TRUE(b->IsCollected());
  EXPECT_EQ(status.starsCollected, 2);
  EXPECT_EQ(status.GetOutcome(), TLevelStatus::kWon);
}

// A star drawn as a design moves the design's instance at a fifth of its
// size instead of the star model, and has no energy glints.
TEST_F(CollectablesTest, StarDrawnAsADesign) {
  TSceneInstance design;
  TRefPtr<TResScene> scene = TResManager::Get<TResScene>("butterfly.sce");
  design.Instantiate(scene.Get(), "ROOT");
  status.starCount = 1;
  TStarEntity* star = new TStarEntity(&world, &design, {5.0f, 4.0f, 5.0f}, &status);
  EXPECT_EQ(g_assertFailed, 0);
  EXPECT_EQ(star->emitterNode, nullptr);
  Steps(2);
  const TSceneSpatial* root = design.FindNode("ROOT");
  ASSERT_NE(root, nullptr);
  EXPECT_NEAR(Vec3Length(root->worldMatrix.GetRow(0)), 0.2f, 1e-4f);
  EXPECT_NEAR(root->worldMatrix.m[3][0], 5.0f, 1e-4f);
  EXPECT_NEAR(root->worldMatrix.m[3][1], 4.0f, 0.26f);
  EXPECT_EQ(star->energyParticles.GetEmitter(0).count, 0);
  world.DeleteAll();  // before the design instance goes
}

// A butterfly circles 1.5 units around a point 3 above the ground, bobbing
// by half a unit.
TEST_F(CollectablesTest, ButterflyCircles) {
  TButterflyEntity* butterfly = SpawnButterfly({20.0f, 0.0f, 20.0f});
  float lowest = 100.0f, highest = -100.0f;
  for (int32 i = 0; i < 200; ++i) {
    Step();
    const TVec3 p = butterfly->GetPosition();
    EXPECT_NEAR(std::hypot(p.x - 20.0f, p.z - 20.0f), 1.5f, 1e-3f);
    lowest = std::min(lowest, p.y);
    highest = std::max(highest, p.y);
  }
  EXPECT_NEAR(lowest, 2.5f, 0.02f);
  EXPECT_NEAR(highest, 3.5f, 0.02f);
}

// Collecting a butterfly counts it and gives back one health, never above
// three; a fairy reaching one already collected counts nothing more.
TEST_F(CollectablesTest, ButterflyCollectionRestoresHealth) {
  struct Case {
    int32 healthBefore;
    int32 healthAfter;
  };
  for (const Case c : {Case{3, 3}, Case{1, 2}}) {
    SCOPED_TRACE(c.healthBefore);
    world.DeleteAll();
    status.Reset();
    status.health = c.healthBefore;
    TButterflyEntity* butterfly = SpawnButterfly({0.0f, 0.0f, 0.0f});
    Spawn({0, 0, 0}, 0.0f);
    Hold(8);  // jump into it: the butterfly flies at 2.5..3.5
    Steps(2);
    Release(8);
    Step();
    Hold(8);
    for (int32 i = 0; i < 60 && !butterfly->IsCollected(); ++i) {
      Step();
    }
    Release(8);
    ASSERT_TRUE(butterfly->IsCollected());
    EXPECT_EQ(status.butterfliesCollected, 1);
    EXPECT_EQ(status.health, c.healthAfter);
    EXPECT_TRUE(herotest::Playing(butterfly->collectSound));
    butterfly->OnEvent(kId_Event_TouchedByFairy);
    Steps(3);
    EXPECT_EQ(status.butterfliesCollected, 1);
    EXPECT_EQ(status.health, c.healthAfter);
    RenderAudio(3.0f);
    Steps(150);
    EXPECT_FALSE(InWorld(butterfly));
  }
}

// The fairy's touch collects a butterfly the player never reached.
TEST_F(CollectablesTest, FairyTouchCollectsAButterfly) {
  TButterflyEntity* butterfly = SpawnButterfly({30.0f, 0.0f, 0.0f});
  Step();
  butterfly->OnEvent(kId_Event_TouchedByFairy);
  EXPECT_TRUE(butterfly->IsCollected());
  EXPECT_EQ(status.butterfliesCollected, 1);
}

}  // namespace
