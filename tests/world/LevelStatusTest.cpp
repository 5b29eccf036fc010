// The level's progress record: health with hits and butterflies, the
// outcome's order, and the tutorial's trigger sequence.
#include <gtest/gtest.h>

#include "world/LevelStatus.h"

namespace {

// The tests drive a bare status record with no level around it: they set its counters by hand,
// send it trigger names and read the result back. Stars, health, the fired flag and the countdown
// together decide the outcome, and firing a trigger changes what a full set of stars means.
// Nothing here advances time, so the countdown moves only when a test or a trigger sets it.
TEST(LevelStatusTest, OutcomeTakesWonThenLostAndAFiredTriggerWaitsForEveryStar) {
  struct TCase {
    const char* name;
    int32 stars;
    int32 collected;
    int32 health;
    bool triggered;
    float countdown;
    TLevelStatus::TOutcome expected;
  };
  // The rows pin the precedence. With 3 of 3 stars and health 0 the outcome is kWon while no
  // trigger has fired, but kTriggered once one has and the countdown is below 0. Health at or
  // below 0 loses only while stars are missing, and a countdown means nothing without a fired
  // trigger.
  const TCase cases[] = {
      {"a level without stars is won at once", 0, 0, 3, false, 0.0f, TLevelStatus::kWon},
      {"stars left to collect", 3, 2, 3, false, 0.0f, TLevelStatus::kPlaying},
      {"every star collected", 3, 3, 3, false, 0.0f, TLevelStatus::kWon},
      {"the last star wins even with no health", 3, 3, 0, false, 0.0f, TLevelStatus::kWon},
      {"no health", 3, 1, 0, false, 0.0f, TLevelStatus::kLost},
      {"below no health", 3, 1, -2, false, 0.0f, TLevelStatus::kLost},
      {"lost before the trigger", 3, 1, 0, true, -1.0f, TLevelStatus::kLost},
      {"a countdown still running", 3, 1, 2, true, 0.5f, TLevelStatus::kPlaying},
      {"a countdown at exactly 0 still runs", 3, 1, 2, true, 0.0f, TLevelStatus::kPlaying},
      {"a countdown run out waits for the last star", 3, 1, 2, true, -0.01f, TLevelStatus::kPlaying},
      {"a countdown run out with every star in", 3, 3, 2, true, -0.01f, TLevelStatus::kTriggered},
      {"every star in while the countdown runs", 3, 3, 2, true, 4.0f, TLevelStatus::kPlaying},
      {"every star in after the trigger, with no health", 3, 3, 0, true, -1.0f, TLevelStatus::kTriggered},
      {"a negative countdown without a trigger", 3, 1, 2, false, -5.0f, TLevelStatus::kPlaying},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each row keeps one case from leaking into the next.
    TLevelStatus status;
    status.starCount = c.stars;
    status.starsCollected = c.collected;
    status.health = c.health;
    status.triggered = c.triggered;
    status.countdown = c.countdown;
    EXPECT_EQ(status.GetOutcome(), c.expected);
  }
}

TEST(LevelStatusTest, HealthComesBackWithButterfliesUpToThree) {
  TLevelStatus status;
  EXPECT_EQ(status.health, 3);
  status.AddHealth();
  EXPECT_EQ(status.health, 3) << "never above the start";
  // From 3 down to 1, then one butterfly makes 2. Of the two that follow, the first restores 3 and
  // the second is lost to the cap.
  status.health -= 2;
  status.AddHealth();
  EXPECT_EQ(status.health, 2);
  status.AddHealth();
  status.AddHealth();
  EXPECT_EQ(status.health, 3);
}

TEST(LevelStatusTest, ResetForgetsTheLevelBefore) {
  TLevelStatus status;
  // Every counter gets a value other than its default, so a field that Reset skipped would show up
  // below.
  status.starCount = 4;
  status.butterflyCount = 2;
  status.starsCollected = 4;
  status.butterfliesCollected = 1;
  status.health = 1;
  status.starsCollected = 1;
  // "tut-2" is used because it fills both dialogs and the scene as well as the countdown, leaving
  // Reset something to clear in each. It fires only because a star is already collected.
  status.OnTrigger("tut-2");
  ASSERT_TRUE(status.triggered);
  status.Reset();
  EXPECT_EQ(status.starCount, 0);
  EXPECT_EQ(status.butterflyCount, 0);
  EXPECT_EQ(status.starsCollected, 0);
  EXPECT_EQ(status.butterfliesCollected, 0);
  EXPECT_EQ(status.health, 3);
  EXPECT_FALSE(status.triggered);
  EXPECT_EQ(status.countdown, 0.0f);
  EXPECT_STREQ(status.firstDialog.CStr(), "");
  EXPECT_STREQ(status.secondDialog.CStr(), "");
  EXPECT_STREQ(status.triggerScene.CStr(), "");
}

TEST(LevelStatusTest, TutorialTriggersNeedAStarAndFireOnce) {
  TLevelStatus status;
  status.starCount = 5;
  status.OnTrigger("tut-1b");
  EXPECT_FALSE(status.triggered) << "before any star";
  status.OnTrigger("tut-2");
  EXPECT_FALSE(status.triggered);
  status.OnTrigger("unknown");
  // A null name must be accepted and ignored just like an unknown one.
  status.OnTrigger(nullptr);
  EXPECT_FALSE(status.triggered);

  // One star of the five is enough to let a trigger fire.
  status.starsCollected = 1;
  status.OnTrigger("TUT-1B");
  EXPECT_FALSE(status.triggered) << "names compare exactly";
  status.OnTrigger("tut-1b");
  ASSERT_TRUE(status.triggered);
  EXPECT_EQ(status.countdown, 30.0f);
  EXPECT_STREQ(status.firstDialog.CStr(), "first-laser");
  EXPECT_STREQ(status.secondDialog.CStr(), "");
  EXPECT_STREQ(status.triggerScene.CStr(), "");

  // Fired: a second trigger changes nothing, and "tut-1a" only shortens.
  status.OnTrigger("tut-2");
  // Had "tut-2" been taken, the dialog would be "engineer-disappear" and the countdown 10.
  EXPECT_STREQ(status.firstDialog.CStr(), "first-laser");
  EXPECT_EQ(status.countdown, 30.0f);
  // "tut-1a" caps the remaining time at 10: 25 drops to 10, while 8 is already below the cap and
  // must not be raised.
  status.countdown = 25.0f;
  status.OnTrigger("tut-1a");
  EXPECT_EQ(status.countdown, 10.0f);
  status.countdown = 8.0f;
  status.OnTrigger("tut-1a");
  EXPECT_EQ(status.countdown, 8.0f);
}

TEST(LevelStatusTest, SecondTutorialTriggerBringsTheRecruitScene) {
  TLevelStatus status;
  status.starCount = 5;
  status.OnTrigger("tut-1a");
  EXPECT_FALSE(status.triggered) << "tut-1a alone fires nothing";
  status.starsCollected = 2;
  status.OnTrigger("tut-2");
  ASSERT_TRUE(status.triggered);
  // This trigger starts at 10 where "tut-1b" starts at 30, and it alone sets a second dialog and a
  // scene.
  EXPECT_EQ(status.countdown, 10.0f);
  EXPECT_STREQ(status.firstDialog.CStr(), "engineer-disappear");
  EXPECT_STREQ(status.secondDialog.CStr(), "recruit-player");
  EXPECT_STREQ(status.triggerScene.CStr(), "menuHero.sce");
}

}  // namespace
