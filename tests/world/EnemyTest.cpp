// The enemy: idling, wandering within its home radius, chasing while the
// hero is inside it, hitting on contact, falling off a ledge and guarding
// where it lands, and leaving when a fairy reaches it.
#include "world/EnemyEntity.h"

#include <gtest/gtest.h>

#include "world/LifeFixture.h"

namespace {

using lifetest::Horizontal;
using lifetest::LifeTest;
using lifetest::TStandInHero;

constexpr float kDt = 0.017f;

TEST_F(LifeTest, EnemyIdlesForItsDrawnTimeThenWanders) {
  Ground();
  TRandom predicted;
  predicted.Seed(kSeed);
  const float idle = predicted.Float(TEnemyEntity::kMaxIdleSeconds);
  // The step in which the timer reaches 0 asks for Wander; the next switches.
  float timer = idle;
  int32 steps = 0;
  do {
    timer -= kDt;
    ++steps;
  } while (timer > 0.0f);

  auto* enemy = new TEnemyEntity(&world, TVec3{0.0f, 0.0f, 0.0f}, 6.0f);
  Step(steps);
  EXPECT_TRUE(enemy->IsIdle());
  Step();
  ASSERT_TRUE(enemy->IsWandering());
  // The wander target takes the next two draws: first g, then e.
  const float r = 6.0f;
  const float g = -r + 2.0f * r * predicted.Float(1.0f);
  const float e = -r + 2.0f * r * predicted.Float(1.0f);
  const TVec3 home = enemy->GetHome();
  const TVec3 expected = e * e > g * g ? home + TVec3{g, 0.0f, SqrtF(e * e - g * g)}
                                       : home + TVec3{e, 0.0f, -SqrtF(g * g - e * e)};
  EXPECT_NEAR(enemy->GetWanderTarget().x, expected.x, 1e-5f);
  EXPECT_NEAR(enemy->GetWanderTarget().z, expected.z, 1e-5f);
}

TEST_F(LifeTest, WanderTargetsLieWithinTheHomeRadius) {
  Ground();
  for (float radius : {1.0f, 4.0f, 15.0f}) {
    auto* enemy = new TEnemyEntity(&world, TVec3{10.0f, 0.0f, -5.0f}, radius);
    for (int32 i = 0; i < 500; ++i) {
      const TVec3 target = enemy->PickWanderTarget();
      const TVec3 offset = target - enemy->GetHome();
      EXPECT_LE(Horizontal(offset), radius * 1.0001f) << "radius " << radius;
      EXPECT_EQ(offset.y, 0.0f);
    }
  }
}

TEST_F(LifeTest, WanderingEnemyStaysAroundHomeAndNeverRunsFast) {
  Ground();
  const float radius = 5.0f;
  auto* enemy = new TEnemyEntity(&world, TVec3{-20.0f, 0.0f, 30.0f}, radius);
  const TVec3 home = TVec3{-20.0f, 1.0f, 30.0f};
  int32 wanders = 0;
  bool wasWandering = false;
  for (int32 i = 0; i < 60 * 60; ++i) {
    Step();
    EXPECT_LE(Horizontal(enemy->position - home), radius + 0.05f) << "step " << i;
    EXPECT_LE(Horizontal(enemy->body.velocity), TEnemyEntity::kWanderSpeed + 1e-3f);
    EXPECT_FALSE(enemy->IsChasing());
    EXPECT_FALSE(enemy->IsFalling());
    wanders += enemy->IsWandering() && !wasWandering ? 1 : 0;
    wasWandering = enemy->IsWandering();
  }
  // A minute holds many rests and walks.
  EXPECT_GE(wanders, 5);
}

TEST_F(LifeTest, EnemyChasesOnlyWhileTheHeroIsInsideItsHome) {
  Ground();
  const float radius = 10.0f;
  auto* enemy = new TEnemyEntity(&world, TVec3{0.0f, 0.0f, 0.0f}, radius);
  // The hero's sphere (1.5) touches the home sphere up to radius + 1.5 away.
  auto* hero = new TStandInHero(&world, TVec3{radius + 1.3f, 1.5f, 0.0f});
  Step(3);
  EXPECT_TRUE(enemy->IsChasing());
  float fastest = 0.0f;
  for (int32 i = 0; i < 60; ++i) {
    Step();
    fastest = std::max(fastest, Horizontal(enemy->body.velocity));
    EXPECT_TRUE(enemy->IsChasing());
  }
  EXPECT_GT(enemy->position.x, 3.0f);
  EXPECT_LE(fastest, TEnemyEntity::kChaseSpeed + 1e-3f);
  EXPECT_GT(fastest, 6.0f);

  // The hero steps out over the home's edge: the chase ends there.
  hero->MoveTo(TVec3{radius + 1.7f + 20.0f, 1.5f, 0.0f});
  Step(3);
  EXPECT_TRUE(enemy->IsIdle());
  const TVec3 stopped = enemy->position;
  Step(5);
  EXPECT_LT(Horizontal(enemy->position - stopped), 0.2f);
}

TEST_F(LifeTest, HeroBesideTheEnemyButOutsideItsHomeIsHitNotChased) {
  Ground();
  auto* enemy = new TEnemyEntity(&world, TVec3{0.0f, 0.0f, 0.0f}, 1.0f);
  // 2.8 from the enemy: inside the hit spheres' reach (1.5 + 1.5), outside
  // the home's (1 + 1.5).
  auto* hero = new TStandInHero(&world, TVec3{2.8f, 1.0f, 0.0f});
  Step(4);
  EXPECT_FALSE(enemy->IsChasing());
  ASSERT_FALSE(hero->hits.empty());
  // The hit comes from where the enemy stands.
  EXPECT_NEAR(hero->hits.front().x, 0.0f, 0.05f);
}

TEST_F(LifeTest, EnemyRunningOffALedgeFallsAndGuardsWhereItLands) {
  Ground(lifetest::Ledge(TVec3{0.0f, 6.0f, 0.0f}, 5.0f));
  auto* enemy = new TEnemyEntity(&world, TVec3{0.0f, 6.0f, 0.0f}, 30.0f);
  auto* hero = new TStandInHero(&world, TVec3{18.0f, 1.5f, 0.0f});
  bool fell = false;
  for (int32 i = 0; i < 300 && !(fell && enemy->IsIdle()); ++i) {
    Step();
    fell = fell || enemy->IsFalling();
    if (fell && enemy->IsChasing()) {
      break;
    }
  }
  ASSERT_TRUE(fell);
  // Landed on the ground beyond the ledge: the new home is where it stands.
  EXPECT_NEAR(enemy->GetHome().y, 1.0f, 0.05f);
  EXPECT_GT(enemy->GetHome().x, 5.0f);

  // With the hero gone it guards its new home.
  hero->MoveTo(TVec3{150.0f, 1.5f, 150.0f});
  const TVec3 home = enemy->GetHome();
  for (int32 i = 0; i < 600; ++i) {
    Step();
    EXPECT_LE(Horizontal(enemy->position - home), 30.05f);
    EXPECT_FALSE(enemy->IsFalling()) << "step " << i;
  }
}

TEST_F(LifeTest, EnemyLeavesWhenAFairyTouchesIt) {
  Ground();
  auto* enemy = new TEnemyEntity(&world, TVec3{0.0f, 0.0f, 0.0f}, 3.0f);
  Step(2);
  enemy->OnEvent(kId_Event_EndLevel);
  EXPECT_TRUE(InWorld(enemy));
  enemy->OnEvent(kId_Event_TouchedByFairy);
  EXPECT_TRUE(enemy->IsRemoved());
  Step();
  EXPECT_FALSE(InWorld(enemy));
  EXPECT_EQ(g_assertFailed, 0);
}

}  // namespace
