// A scripted run reaches a level after menus whose length depends on the
// real time: a different number of frames, and a different number of
// effects drawn from the global generator. With a repeatable start the level
// plays the same anyway; without it the enemies wander elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "LevelFixture.h"
#include "capture/Outline.h"
#include "core/Random.h"
#include "media/Input.h"
#include "world/Level.h"
#include "world/Task.h"

namespace {

using leveltest::LevelDataTest;

constexpr uint32 kStepMs = TEntityWorld::kStepMs;

// Enemies far from the hero, so they wander instead of chasing; a butterfly
// and an elevator, which time themselves by the world clock.
constexpr const char* kLevel = R"(<level>
  <marker type="PLAYER" pos="0.5 0.95" angle="90"/>
  <marker type="STAR" pos="0.5 0.9"/>
  <marker type="ENEMY" pos="0.2 0.2" radius="20"/>
  <marker type="ENEMY" pos="0.8 0.3" radius="20"/>
  <marker type="BUTTERFLY" pos="0.3 0.6"/>
  <marker type="ELEVATOR" pos="0.7 0.6" height0="0" height1="2"/>
</level>)";

// The menus before the level: frames of the game's clock and draws of the
// global generator that the level never sees.
struct TMenus {
  int32 frames;
  int32 draws;
};

class LevelRepeatTest : public LevelDataTest {
 protected:
  void SetUp() override {
    LevelDataTest::SetUp();
    // Eight seconds of telemetry lines would only bury a failure.
    TKeyboard::Instance().debugMode = false;
    WriteData("repeat.xml", kLevel);
    task.level = "repeat.xml";
    task.LoadMarkers();
    level = std::make_unique<TLevel>();
    level->task = &task;
    ticks = level->clock.start;
    frame.Start(ticks);
  }

  void TearDown() override {
    TKeyboard::Instance().debugMode = true;
    LevelDataTest::TearDown();
  }

  // The menus, then the level started and played for a few seconds: every
  // entity's place and the world time at each frame.
  std::string Play(const TMenus& menus) {
    for (int32 i = 0; i < menus.draws; ++i) {
      TRandom::Instance().Float(1.0f);
    }
    for (int32 i = 0; i < menus.frames; ++i) {
      NextFrame();
    }
    EXPECT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, TOutline{}));
    std::string trace;
    for (int32 i = 0; i < 480; ++i) {  // about eight seconds
      NextFrame();
      level->Update(frame, true);
      char line[64];
      std::snprintf(line, sizeof(line), "t=%llu", static_cast<unsigned long long>(level->world.GetClock().elapsed));
      trace += line;
      for (int32 e = 0; e < level->world.GetEntityCount(); ++e) {
        const TVec3 p = level->world.GetEntity(e)->GetPosition();
        std::snprintf(line, sizeof(line), " %.3f,%.3f,%.3f", double(p.x), double(p.y), double(p.z));
        trace += line;
      }
      trace += '\n';
    }
    level->Stop();
    level->world.DeleteAll();
    return trace;
  }

  // One frame of "debug fixedstep": one world step of the game's clock.
  void NextFrame() {
    ticks += kStepMs;
    frame.Advance(ticks);
  }

  TTask task;
  std::unique_ptr<TLevel> level;
  TFrameClock frame;
  uint64 ticks = 0;
};

TEST_F(LevelRepeatTest, PlaysTheSameAfterMenusOfAnyLength) {
  level->repeatableStart = true;
  const std::string first = Play({30, 5});
  // The same level object, as the game keeps it: its world clock ran on.
  const std::string second = Play({700, 1234});
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.compare(0, 5, "t=18 "), 0) << "the world's time counts from the level's start";
}

TEST_F(LevelRepeatTest, NormalPlayKeepsItsVariety) {
  const std::string first = Play({30, 5});
  const std::string second = Play({700, 1234});
  // Compared without the world times, which differ anyway.
  const auto places = [](const std::string& trace) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < trace.size();) {
      const size_t end = trace.find('\n', at);
      lines.push_back(trace.substr(trace.find(' ', at), end - trace.find(' ', at)));
      at = end + 1;
    }
    return lines;
  };
  EXPECT_NE(places(first), places(second));
}

}  // namespace
