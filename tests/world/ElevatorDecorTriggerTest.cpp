// Elevators on their timetable carrying a body, decor counts and places, and
// triggers passing their event to the level status.
#include <gtest/gtest.h>

#include "capture/DesignKind.h"
#include "world/DecorEntity.h"
#include "world/ElevatorEntity.h"
#include "world/LevelStatus.h"
#include "world/LifeFixture.h"
#include "world/TriggerEntity.h"

namespace {

using lifetest::Horizontal;
using lifetest::LifeTest;
using lifetest::TRider;
using lifetest::TStandInHero;

TEST_F(LifeTest, ElevatorTimetableRestsTwoSecondsAtEachEnd) {
  // 16 units apart: two seconds of travel each way, a period of eight.
  auto* elevator = new TElevatorEntity(&world, TVec3{0.0f, 16.0f, 0.0f}, TVec3{0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(elevator->TravelSeconds(), 2.0f);
  EXPECT_FLOAT_EQ(elevator->Period(), 8.0f);
  const struct {
    double seconds;
    float fraction;
  } cases[] = {{0.0, 0.0f}, {1.9, 0.0f}, {2.0, 0.0f}, {3.0, 0.5f}, {4.0, 1.0f}, {5.5, 1.0f},
               {6.0, 1.0f}, {7.0, 0.5f}, {8.0, 0.0f}, {9.9, 0.0f}, {11.0, 0.5f}, {84.0, 1.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(elevator->Fraction(c.seconds), c.fraction, 1e-4f) << c.seconds << " s";
  }
  // Its start point is its bottom.
  EXPECT_EQ(elevator->GetStandingPoint(), TVec3{});
}

TEST_F(LifeTest, ElevatorMovesOnItsTimetableAndSoundsEachRiseButTheFirst) {
  Ground();
  new TStandInHero(&world, TVec3{40.0f, 1.5f, 40.0f});
  auto* elevator = new TElevatorEntity(&world, TVec3{5.0f, 16.0f, -5.0f}, TVec3{5.0f, 0.0f, -5.0f});
  const double start = elevator->startTime;
  std::vector<double> rises;
  int32 sounds = 0;
  while (Seconds() - start < 20.0) {
    Step();
    const double s = Seconds() - start;
    if (elevator->riseSoundCount != sounds) {
      sounds = elevator->riseSoundCount;
      rises.push_back(s);
    }
    // Each step covers half the way to the timetable's point: it keeps up
    // within the distance of a step's travel.
    const float wanted = 16.0f * elevator->Fraction(s - 0.017);
    EXPECT_NEAR(elevator->GetStandingPoint().y, wanted, 0.5f) << s << " s";
    EXPECT_FLOAT_EQ(elevator->GetStandingPoint().x, 5.0f);
  }
  ASSERT_EQ(rises.size(), 2u);
  EXPECT_NEAR(rises[0], 10.0, 0.02);
  EXPECT_NEAR(rises[1], 18.0, 0.02);
}

TEST_F(LifeTest, ElevatorOfEqualHeightsStandsStillAndSoundsEveryFourSeconds) {
  Ground();
  auto* elevator = new TElevatorEntity(&world, TVec3{0.0f, 8.0f, 0.0f}, TVec3{0.0f, 8.0f, 0.0f});
  // No hero, no sound.
  Step(int32(7.0 / 0.017));
  EXPECT_EQ(elevator->riseSoundCount, 0);
  new TStandInHero(&world, TVec3{40.0f, 1.5f, 40.0f});
  std::vector<double> rises;
  int32 sounds = 0;
  while (Seconds() - elevator->startTime < 15.0) {
    Step();
    if (elevator->riseSoundCount != sounds) {
      sounds = elevator->riseSoundCount;
      rises.push_back(Seconds() - elevator->startTime);
    }
  }
  ASSERT_EQ(rises.size(), 2u);
  EXPECT_NEAR(rises[0], 10.0, 0.02);
  EXPECT_NEAR(rises[1], 14.0, 0.02);
  EXPECT_EQ(elevator->GetStandingPoint(), (TVec3{0.0f, 8.0f, 0.0f}));
}

TEST_F(LifeTest, ElevatorCarriesABodyUpAndDown) {
  Ground();
  auto* elevator = new TElevatorEntity(&world, TVec3{0.0f, 16.0f, 0.0f}, TVec3{0.0f, 0.0f, 0.0f});
  // The deck is one unit above the standing point; the rider's centre 1.5
  // above that.
  auto* rider = new TRider(&world, TVec3{1.0f, 2.6f, -0.5f});
  float highest = 0.0f;
  for (int32 i = 0; i < int32(16.0 / 0.017); ++i) {
    Step();
    const float deck = elevator->GetStandingPoint().y + 1.0f;
    highest = std::max(highest, rider->body.position.y);
    // Riding: never sunk into the deck, never left far behind above it.
    EXPECT_GT(rider->body.position.y, deck + 1.2f) << "step " << i;
    EXPECT_LT(rider->body.position.y, deck + 2.6f) << "step " << i;
    EXPECT_LT(Horizontal(rider->body.position - TVec3{1.0f, 0.0f, -0.5f}), 0.05f);
  }
  EXPECT_NEAR(highest, 16.0f + 1.0f + 1.5f, 0.1f);
  // Back down at the end of the second period.
  EXPECT_NEAR(rider->body.position.y, 2.5f, 0.1f);
}

TEST_F(LifeTest, FlowersFallOntoWhatLiesBelowThem) {
  // A platform over the page's left half, the ground elsewhere.
  std::vector<leveltest::TTriangle> platform = {
      {{-80.0f, 5.0f, -60.0f}, {-80.0f, 5.0f, 60.0f}, {0.0f, 5.0f, 60.0f}},
      {{-80.0f, 5.0f, -60.0f}, {0.0f, 5.0f, 60.0f}, {0.0f, 5.0f, -60.0f}},
  };
  Ground(platform);
  auto* flowers = new TDecorEntity(&world, DESIGN_FLOWER, nullptr, -1.0f);
  ASSERT_EQ(flowers->GetInstanceCount(), 15);
  int32 onPlatform = 0;
  for (int32 i = 0; i < flowers->GetInstanceCount(); ++i) {
    const TMatrix& m = flowers->GetInstance(i);
    const TVec3 p = m.GetRow(3);
    EXPECT_GE(p.x, -68.0f);
    EXPECT_LE(p.x, 68.0f);
    EXPECT_GE(p.z, -53.0f);
    EXPECT_LE(p.z, 53.0f);
    EXPECT_NEAR(p.y, p.x < 0.0f ? 5.0f : 0.0f, 1e-3f) << "flower at x " << p.x;
    onPlatform += p.x < 0.0f ? 1 : 0;
    const float scale = Vec3Length(m.GetRow(1));
    EXPECT_GE(scale, 0.08f - 1e-5f);
    EXPECT_LE(scale, 0.12f + 1e-5f);
    EXPECT_NEAR(m.GetRow(1).y, scale, 1e-5f);  // upright, turned about y only
  }
  EXPECT_GT(onPlatform, 0);
  EXPECT_LT(onPlatform, 15);
}

TEST_F(LifeTest, TreesStandOnTheirRingFartherOnesSmaller) {
  Ground();
  auto* trees = new TDecorEntity(&world, DESIGN_TREE, nullptr, -1.0f);
  ASSERT_EQ(trees->GetInstanceCount(), 15);
  for (int32 i = 0; i < trees->GetInstanceCount(); ++i) {
    const TMatrix& m = trees->GetInstance(i);
    const TVec3 p = m.GetRow(3);
    const float r = Horizontal(p);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_GE(r, 125.0f - 1e-3f);
    EXPECT_LE(r, 225.0f + 1e-3f);
    const float k = (r - 125.0f) * 0.006f;
    const float scale = Vec3Length(m.GetRow(0));
    EXPECT_GE(scale, std::max(0.5f - k, 0.0f) - 1e-4f) << "tree at r " << r;
    EXPECT_LE(scale, 0.9f - k + 1e-4f) << "tree at r " << r;
  }
}

TEST_F(LifeTest, StatueStandsOnItsLineSizedByItsDistanceAndChangesPose) {
  const struct {
    float distance;
    TVec3 place;
    float scale;
  } cases[] = {{0.0f, {316.0f, -35.0f, 600.0f}, 0.5f},
               {1.0f, {170.0f, -20.0f, 500.0f}, 5.0f},
               {0.5f, {243.0f, -27.5f, 550.0f}, 2.75f}};
  for (const auto& c : cases) {
    auto* statue = new TDecorEntity(&world, DESIGN_STATUE, nullptr, c.distance);
    ASSERT_EQ(statue->GetInstanceCount(), 1);
    const TMatrix& m = statue->GetInstance(0);
    EXPECT_NEAR(Vec3Distance(m.GetRow(3), c.place), 0.0f, 1e-3f) << c.distance;
    EXPECT_NEAR(Vec3Length(m.GetRow(0)), c.scale, 1e-4f) << c.distance;
    const double now = Seconds();
    EXPECT_GE(statue->GetNextPoseTime(), now + 10.0);
    EXPECT_LE(statue->GetNextPoseTime(), now + 20.0);
  }
  auto* statue = new TDecorEntity(&world, DESIGN_STATUE, nullptr, 0.25f);
  const double first = statue->GetNextPoseTime();
  while (Seconds() <= first) {
    Step();
  }
  Step();
  EXPECT_GE(statue->GetNextPoseTime(), first + 10.0 - 0.02);
  EXPECT_LE(statue->GetNextPoseTime(), first + 20.0 + 0.02);
}

TEST_F(LifeTest, TriggersPassTheirEventWhileTheHeroStandsInThem) {
  Ground();
  TLevelStatus status;
  status.starCount = 3;
  new TTriggerEntity(&world, TVec3{0.0f, 0.0f, 0.0f}, 4.0f, "tut-1b", &status);
  new TTriggerEntity(&world, TVec3{40.0f, 0.0f, 0.0f}, 4.0f, "tut-1a", &status);
  new TTriggerEntity(&world, TVec3{-40.0f, 0.0f, 0.0f}, 4.0f, "tut-2", &status);
  new TTriggerEntity(&world, TVec3{0.0f, 0.0f, 40.0f}, 4.0f, "other", &status);
  auto* hero = new TStandInHero(&world, TVec3{0.0f, 1.5f, 30.0f});

  // "tut-1b" before any star does nothing; nor does an unknown name.
  hero->MoveTo(TVec3{0.0f, 1.5f, 0.0f});
  Step(3);
  EXPECT_FALSE(status.triggered);
  // Contacts are a step behind: the hero is away from "tut-1b" before the
  // star counts.
  hero->MoveTo(TVec3{0.0f, 1.5f, 41.0f});
  Step(2);
  status.starsCollected = 1;
  Step(3);
  EXPECT_FALSE(status.triggered);

  // With a star it starts the laser dialog's 30-second countdown.
  hero->MoveTo(TVec3{2.0f, 1.5f, 1.0f});
  Step(3);
  EXPECT_TRUE(status.triggered);
  EXPECT_FLOAT_EQ(status.countdown, 30.0f);
  EXPECT_STREQ(status.firstDialog.CStr(), "first-laser");
  EXPECT_STREQ(status.secondDialog.CStr(), "");
  EXPECT_STREQ(status.triggerScene.CStr(), "");

  // "tut-1a" afterwards cuts what is left to 10 s; "tut-2" changes nothing.
  status.countdown = 25.0f;
  hero->MoveTo(TVec3{-40.0f, 1.5f, 0.0f});
  Step(3);
  EXPECT_FLOAT_EQ(status.countdown, 25.0f);
  hero->MoveTo(TVec3{40.0f, 1.5f, 0.0f});
  Step(3);
  EXPECT_FLOAT_EQ(status.countdown, 10.0f);
  status.countdown = 8.0f;
  Step(3);
  EXPECT_FLOAT_EQ(status.countdown, 8.0f);
  EXPECT_STREQ(status.firstDialog.CStr(), "first-laser");

  // "tut-2" on a fresh status: the Professor's disappearance, then the
  // recruitment with its scene.
  status.Reset();
  status.starCount = 3;
  status.starsCollected = 1;
  hero->MoveTo(TVec3{-41.0f, 1.5f, 2.0f});
  Step(3);
  EXPECT_TRUE(status.triggered);
  EXPECT_FLOAT_EQ(status.countdown, 10.0f);
  EXPECT_STREQ(status.firstDialog.CStr(), "engineer-disappear");
  EXPECT_STREQ(status.secondDialog.CStr(), "recruit-player");
  EXPECT_STREQ(status.triggerScene.CStr(), "menuHero.sce");
  status.countdown = -0.01f;
  EXPECT_EQ(status.GetOutcome(), TLevelStatus::kPlaying) << "the story waits for the last stars";
  status.starsCollected = 3;
  EXPECT_EQ(status.GetOutcome(), TLevelStatus::kTriggered);
}

}  // namespace
