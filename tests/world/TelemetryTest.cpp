// The telemetry line a scripted player steers by: what it says about the
// hero and its next star, and that its bearings are the ones the keys follow
// (forward runs along "cam", the right key turns it up, sideways runs 90
// degrees to its right), since a steering script relies on exactly that.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "LevelFixture.h"
#include "capture/Outline.h"
#include "media/Input.h"
#include "world/Collectables.h"
#include "world/HeroFixture.h"
#include "world/Level.h"
#include "world/Task.h"
#include "world/Telemetry.h"

namespace {

constexpr int32 kTurn = 0;
constexpr int32 kSideways = 2;
constexpr int32 kForward = 4;

struct TLine {
  float t = 0, x = 0, y = 0, z = 0, yaw = 0, cam = 0;
  int air = -1, health = -1, collected = -1, placed = -1;
  std::string star;
};

float Bearing(float dx, float dz) { return std::atan2(dx, dz) * 180.0f / 3.14159265f; }

float AngleBetween(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); }

class TelemetryTest : public herotest::HeroTest {
 protected:
  TLine Read() {
    char text[256] = {};
    EXPECT_TRUE(FormatTelemetry(world, status, text, sizeof(text)));
    TLine line;
    char star[64] = {};
    const int fields = std::sscanf(text,
                                   "Telemetry t=%f pos=%f,%f,%f yaw=%f cam=%f air=%d health=%d stars=%d/%d star=%63s",
                                   &line.t, &line.x, &line.y, &line.z, &line.yaw, &line.cam, &line.air, &line.health,
                                   &line.collected, &line.placed, star);
    EXPECT_EQ(fields, 11) << text;
    line.star = star;
    return line;
  }

  TStarEntity* SpawnStar(const TVec3& centre) {
    status.starCount += 1;
    return new TStarEntity(&world, nullptr, centre, &status);
  }
};

// The nearest star not yet collected is the goal, whichever was placed
// first; once collected (while its burst still plays) the next is; with
// all collected there is none. Without a player there is no line.
TEST_F(TelemetryTest, NamesTheHeroAndTheNearestStarLeft) {
  char text[256];
  EXPECT_FALSE(FormatTelemetry(world, status, text, sizeof(text)));

  SpawnStar({0.0f, 3.0f, 40.0f});
  TStarEntity* near = SpawnStar({12.0f, 3.0f, 0.0f});
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.0f);
  ASSERT_TRUE(SettleOnGround(*player));
  TLine line = Read();
  EXPECT_NEAR(line.x, 0.0f, 0.01f);
  EXPECT_NEAR(line.y, 1.5f, 0.01f);
  EXPECT_EQ(line.air, 0);
  EXPECT_EQ(line.health, 3);
  EXPECT_EQ(line.collected, 0);
  EXPECT_EQ(line.placed, 2);
  EXPECT_EQ(line.star, "12.00,3.00,0.00");
  EXPECT_NEAR(line.t, double(worldClock.elapsed) / 1000.0, 0.001);
  // Facing +x at angle 0, the camera behind it.
  EXPECT_NEAR(line.yaw, 90.0f, 0.1f);
  EXPECT_NEAR(line.cam, 90.0f, 0.1f);

  Hold(kForward);
  for (int32 i = 0; i < 120 && !near->IsCollected(); ++i) {
    Step();
  }
  Release(kForward);
  ASSERT_TRUE(near->IsCollected());
  line = Read();
  EXPECT_EQ(line.collected, 1);
  EXPECT_EQ(line.star, "0.00,3.00,40.00") << "the collected star is still in the world but no goal";

  near->collected = false;  // stands in for a second star nearby
  status.starsCollected = 2;
  for (int32 i = 0; i < world.GetEntityCount(); ++i) {
    if (world.GetEntity(i)->IsA(&TStarEntity::kType)) {
      static_cast<TStarEntity*>(world.GetEntity(i))->collected = true;
    }
  }
  EXPECT_EQ(Read().star, "none");
}

// Each key moves the hero the way the line's bearings say: forward along
// cam, sideways to cam + 90; the right turn raises cam and the hero turns
// to run where the camera looks.
TEST_F(TelemetryTest, BearingsAreTheOnesTheKeysFollow) {
  TPlayerEntity* player = Spawn({0, 0, 0}, 0.7f);
  ASSERT_TRUE(SettleOnGround(*player));

  struct TCase {
    const char* what;
    int32 action;
    float offset;  // degrees from cam
  };
  const TCase cases[] = {{"forward", kForward, 0.0f}, {"sideways", kSideways, 90.0f}};
  for (const TCase& c : cases) {
    // Once the hero has turned and is up to speed, over two steps. Running
    // sideways swings the camera round (36 degrees a second), and the body
    // follows its way a little late: a wrong sign or quarter is still far
    // outside the margin.
    Hold(c.action);
    Steps(30);
    const TLine before = Read();
    Steps(2);
    const TLine after = Read();
    Release(c.action);
    Steps(30);
    EXPECT_LT(AngleBetween(Bearing(after.x - before.x, after.z - before.z), before.cam + c.offset), 15.0f) << c.what;
  }

  const TLine before = Read();
  Hold(kTurn);
  Steps(10);
  Release(kTurn);
  Steps(40);
  const TLine turned = Read();
  const float turn = std::remainder(turned.cam - before.cam, 360.0f);
  EXPECT_GT(turn, 10.0f) << "the right key turns the camera towards +x from +z";
  Hold(kForward);
  Steps(60);
  Release(kForward);
  EXPECT_LT(AngleBetween(Read().yaw, turned.cam), 3.0f) << "the hero runs and faces where the camera looks";
}


class LevelTelemetryTest : public leveltest::LevelDataTest {
 protected:
  void TearDown() override {
    TKeyboard::Instance().debugMode = true;
    LevelDataTest::TearDown();
  }
};

size_t CountLines(const std::string& text, const char* start) {
  size_t count = 0;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    ++count;
  }
  return count;
}

// A level in play logs the line ten times a second of world time when the
// program was started with "debug", and never without it.
TEST_F(LevelTelemetryTest, LoggedTenTimesASecondOnlyWithDebug) {
  WriteData("telemetry.xml", R"(<level><marker type="PLAYER" pos="0.5 0.9" angle="90"/>
      <marker type="STAR" pos="0.5 0.5"/></level>)");
  TTask task;
  task.level = "telemetry.xml";
  task.LoadMarkers();
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    TKeyboard::Instance().debugMode = debug;
    auto level = std::make_unique<TLevel>();
    level->task = &task;
    ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, TOutline{}));
    const size_t before = CountLines(Logged(), "Telemetry t=");
    TFrameClock frame;
    uint32 ticks = level->clock.start;
    frame.Start(ticks);
    for (int32 i = 0; i < 60; ++i) {  // two seconds
      ticks += 33;
      frame.Advance(ticks);
      level->Update(frame, true);
    }
    const size_t lines = CountLines(Logged(), "Telemetry t=") - before;
    if (debug) {
      EXPECT_GE(lines, 18u);
      EXPECT_LE(lines, 21u);
      EXPECT_NE(Logged().find("stars=0/1 star=0.00,8.00,0.00"), std::string::npos);
    } else {
      EXPECT_EQ(lines, 0u);
    }
  }
}

}  // namespace
