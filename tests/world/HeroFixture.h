#pragma once
// A world for the hero and the collectables: the null renderer, a data
// folder linking the built one, OpenAL Soft's loopback output (sounds play
// only as far as a test renders them), flat ground with an optional platform
// box, and the input snapshot the entities read.
//
//   class MyTest : public herotest::HeroTest {};
//   auto* player = Spawn({0, 0, 0}, 0.0f);  Hold(4);  Steps(60);
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/FrameClock.h"
#include "media/Input.h"
#include "media/SceneCollision.h"
#include "media/Sound.h"
#include "platform/Audio.h"
#include "support/BuiltDataTest.h"
#include "support/LevelGrid.h"
#include "world/EntityWorld.h"
#include "world/LevelStatus.h"
#include "world/PlayerEntity.h"

namespace herotest {

inline void ClearInput() {
  TInputSystem& input = TInputSystem::Instance();
  std::fill(std::begin(input.keys), std::end(input.keys), 0);
  std::fill(std::begin(input.previousKeys), std::end(input.previousKeys), 0);
  std::fill(std::begin(input.actions), std::end(input.actions), 0.0f);
  std::fill(std::begin(input.previousActions), std::end(input.previousActions), 0.0f);
}

inline bool Playing(const TSoundChannel& channel) {
  return channel.handle != 0 && platform::AudioChannelActivity(channel.handle) == platform::TAudioActivity::Playing;
}

// A box platform whose walkable top lies at y = height over x 0..20 and
// z -10..10, with its wall at x = 0 facing -x.
inline std::vector<leveltest::TTriangle> PlatformBox(float height) {
  const TVec3 a = {0, height, -10}, b = {0, height, 10}, c = {20, height, 10}, d = {20, height, -10};
  const TVec3 e = {0, 0, -10}, f = {0, 0, 10};
  return {{a, b, c}, {a, c, d}, {e, f, b}, {e, b, a}};
}

class HeroTest : public testfiles::BuiltDataTest {
 protected:
  void SetUp() override {
    BuiltDataTest::SetUp();
    ClearInput();
    worldClock.Start(0);
    // Well past the start, so the first hit is not inside the two seconds
    // of invulnerability that count from world time 0.
    worldClock.elapsed = 10000;
    worldClock.previous = worldClock.elapsed - TEntityWorld::kStepMs;
    worldClock.step = 0.017f;
    BuildGround({});
  }

  void TearDown() override {
    world.DeleteAll();
    ClearInput();
    BuiltDataTest::TearDown();
    EXPECT_TRUE(errorBoxes.empty()) << errorBoxes.front();
  }

  // Flat ground 200 wide at y = 0 plus the triangles.
  void BuildGround(const std::vector<leveltest::TTriangle>& triangles) {
    world.GetCollision().SetStaticGeometry(nullptr);
    leveltest::BuildGrid(grid, triangles, 200.0f);
    world.GetCollision().SetStaticGeometry(&grid);
  }

  TPlayerEntity* Spawn(const TVec3& feet, float angle, bool jetpack = false) {
    return new TPlayerEntity(&world, feet, angle, nullptr, nullptr, &status, jetpack);
  }

  // One fixed step of 17 ms on the world clock.
  void Step() {
    worldClock.previous = worldClock.elapsed;
    worldClock.elapsed += TEntityWorld::kStepMs;
    worldClock.step = 0.017f;
    world.StepOnce();
  }
  void Steps(int32 n) {
    for (int32 i = 0; i < n; ++i) {
      Step();
    }
  }
  // Steps until the player stands on something (Run state), at most n.
  bool SettleOnGround(TPlayerEntity& player, int32 n = 200) {
    for (int32 i = 0; i < n; ++i) {
      Step();
      if (player.IsRunning() && player.body.IsStanding()) {
        return true;
      }
    }
    return false;
  }

  void Hold(int32 action, float value = 1.0f) { TInputSystem::Instance().actions[action] = value; }
  void Release(int32 action) { TInputSystem::Instance().actions[action] = 0.0f; }

  // Plays the loopback output on by this many seconds.
  static void RenderAudio(float seconds) {
    std::vector<float> stereo(2 * 4410);
    for (int32 i = 0; i < int32(seconds * 10.0f) + 1; ++i) {
      platform::AudioRenderLoopback(stereo.data(), 4410);
    }
  }

  TFrameClock worldClock;
  TEntityWorld world{&worldClock, &TInputSystem::Instance()};
  TLevelStatus status;
  TResSceneCollision grid;
};

}  // namespace herotest
