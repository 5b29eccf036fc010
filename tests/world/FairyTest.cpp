// The fairies: hovering beside the hero on opposite sides, the attacking one
// destroying an enemy it can see and sparing those it cannot, the collecting
// one fetching a butterfly once and never touching it again.
#include "world/FairyEntity.h"

#include <gtest/gtest.h>

#include "world/EnemyEntity.h"
#include "world/LifeFixture.h"

namespace {

using lifetest::kButterflyType;
using lifetest::LifeTest;
using lifetest::TStandInButterfly;
using lifetest::TStandInHero;

// The hero's frame point (x, y, z) in world space.
TVec3 InHeroFrame(const TStandInHero& hero, const TVec3& local) {
  return Vec3TransformCoord(local, hero.GetModelTransform());
}

TEST_F(LifeTest, FairiesHoverOnOppositeSidesOfTheHeroAndFollowIt) {
  Ground();
  auto* hero = new TStandInHero(&world, TVec3{10.0f, 1.5f, -4.0f});
  hero->Face(TVec3{0.0f, 0.0f, 1.0f});
  auto* attacker = new TFairyEntity(&world, true, hero, nullptr, &kButterflyType);
  auto* collector = new TFairyEntity(&world, false, hero, nullptr, &kButterflyType);
  // Both start at the world origin and fly out to the hero.
  Step();
  EXPECT_EQ(attacker->GetBodyPosition(), TVec3{});

  for (const TVec3& at : {TVec3{10.0f, 1.5f, -4.0f}, TVec3{-25.0f, 8.0f, 30.0f}}) {
    hero->MoveTo(at);
    Step(120);
    for (TFairyEntity* fairy : {attacker, collector}) {
      EXPECT_TRUE(fairy->IsHovering());
      // A tenth of the way each step lags the wobble by little.
      EXPECT_LT(Vec3Distance(fairy->GetBodyPosition(), fairy->HoverPoint()), 0.5f);
    }
    // The attacking fairy on the hero's right (+3 along its x axis), the
    // collecting one on its left, both 3.5 above its feet.
    const TVec3 right = InHeroFrame(*hero, TVec3{3.0f, 3.5f, 0.0f});
    const TVec3 left = InHeroFrame(*hero, TVec3{-3.0f, 3.5f, 0.0f});
    EXPECT_LT(Vec3Distance(attacker->GetBodyPosition(), right), 0.9f);
    EXPECT_LT(Vec3Distance(collector->GetBodyPosition(), left), 0.9f);
    EXPECT_GT(Vec3Distance(attacker->GetBodyPosition(), collector->GetBodyPosition()), 4.5f);
  }
  // They wobble out of phase.
  EXPECT_NE(attacker->Wobble().x, collector->Wobble().x);
}

TEST_F(LifeTest, AttackingFairyDestroysAVisibleEnemyNearTheHero) {
  // A wall between the hero and the second enemy hides it from the hover
  // point; the third stands too far away.
  std::vector<leveltest::TTriangle> wall = {
      {{-6.0f, 0.0f, 9.0f}, {-6.0f, 30.0f, 9.0f}, {-6.0f, 30.0f, -9.0f}},
      {{-6.0f, 0.0f, 9.0f}, {-6.0f, 30.0f, -9.0f}, {-6.0f, 0.0f, -9.0f}},
  };
  Ground(wall);
  auto* hero = new TStandInHero(&world, TVec3{0.0f, 1.5f, 0.0f});
  auto* fairy = new TFairyEntity(&world, true, hero, nullptr, &kButterflyType);
  Step(90);
  ASSERT_TRUE(fairy->IsHovering());

  auto* visible = new TEnemyEntity(&world, TVec3{8.0f, 0.0f, 6.0f}, 1.0f);
  auto* hidden = new TEnemyEntity(&world, TVec3{-12.0f, 0.0f, 0.0f}, 1.0f);
  auto* far = new TEnemyEntity(&world, TVec3{0.0f, 0.0f, -35.0f}, 1.0f);
  bool chased = false;
  for (int32 i = 0; i < 300 && InWorld(visible); ++i) {
    Step();
    chased = chased || fairy->IsChasing();
  }
  EXPECT_TRUE(chased);
  EXPECT_FALSE(InWorld(visible));
  EXPECT_EQ(fairy->touchCount, 1);
  // The touch asked for the wait; it begins at the next step.
  Step();
  EXPECT_TRUE(fairy->IsWaiting());
  EXPECT_TRUE(fairy->killParticles.IsRunning());
  EXPECT_LT(Vec3Distance(fairy->killPoint, TVec3{8.0f, 1.0f, 6.0f}), 1.5f);

  // It waits three seconds where it struck, returns and hovers again, and
  // never goes for the hidden or the distant enemy.
  for (int32 i = 0; i < 600; ++i) {
    Step();
    EXPECT_FALSE(fairy->IsChasing()) << "step " << i;
  }
  EXPECT_TRUE(fairy->IsHovering());
  EXPECT_TRUE(InWorld(hidden));
  EXPECT_TRUE(InWorld(far));
  EXPECT_EQ(fairy->touchCount, 1);
}

TEST_F(LifeTest, CollectingFairyFetchesAButterflyOnceAndNeverTouchesItAgain) {
  Ground();
  auto* hero = new TStandInHero(&world, TVec3{0.0f, 1.5f, 0.0f});
  auto* fairy = new TFairyEntity(&world, false, hero, nullptr, &kButterflyType);
  // The collecting fairy ignores enemies.
  auto* enemy = new TEnemyEntity(&world, TVec3{5.0f, 0.0f, 5.0f}, 1.0f);
  Step(90);
  bool gone = false;
  auto* butterfly = new TStandInButterfly(&world, TVec3{-9.0f, 4.0f, 7.0f}, 40);
  butterfly->gone = &gone;
  for (int32 i = 0; i < 240 && !butterfly->collected; ++i) {
    Step();
  }
  ASSERT_TRUE(butterfly->collected);
  EXPECT_EQ(butterfly->touches, 1);
  Step();
  EXPECT_TRUE(fairy->IsWaiting());
  // Still in the world while its burst plays; the fairy does not come back.
  for (int32 i = 0; i < 600; ++i) {
    Step();
    if (!gone) {
      EXPECT_EQ(butterfly->touches, 1);
    }
    EXPECT_FALSE(fairy->IsChasing()) << "step " << i;
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(fairy->touchCount, 1);
  EXPECT_TRUE(fairy->IsHovering());
  EXPECT_TRUE(InWorld(enemy));
}

TEST_F(LifeTest, FairyChasingAButterflyThatLeavesWaitsInstead) {
  Ground();
  auto* hero = new TStandInHero(&world, TVec3{0.0f, 1.5f, 0.0f});
  auto* fairy = new TFairyEntity(&world, false, hero, nullptr, &kButterflyType);
  Step(90);
  // Far enough that the fairy is still on its way when the hero takes it.
  auto* butterfly = new TStandInButterfly(&world, TVec3{12.0f, 4.0f, -12.0f}, 1);
  for (int32 i = 0; i < 60 && !fairy->IsChasing(); ++i) {
    Step();
  }
  ASSERT_TRUE(fairy->IsChasing());
  butterfly->collected = true;  // the hero got there first
  Step(3);
  EXPECT_TRUE(fairy->IsWaiting());
  EXPECT_EQ(fairy->touchCount, 0);
}

}  // namespace
