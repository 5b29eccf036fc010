#pragma once
// The interface screens on the null renderer and OpenAL Soft's loopback
// output, reading a data folder of their own: links to every file of the
// built data folder, so a test can replace "menus.xml" or "dialogs.xml"
// without touching the build's copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "media/Input.h"
#include "media/Sound.h"
#include "platform/Audio.h"
#include "support/BuiltDataTest.h"

namespace screentest {

namespace fs = std::filesystem;

using testfiles::BuiltData;

// Every key and action of the input snapshot, now and before, back to zero.
inline void ClearInput() {
  TInputSystem& input = TInputSystem::Instance();
  std::fill(std::begin(input.keys), std::end(input.keys), 0);
  std::fill(std::begin(input.previousKeys), std::end(input.previousKeys), 0);
  std::fill(std::begin(input.actions), std::end(input.actions), 0.0f);
  std::fill(std::begin(input.previousActions), std::end(input.previousActions), 0.0f);
}

// A new snapshot: what was current becomes previous.
inline void NextSnapshot() {
  TInputSystem& input = TInputSystem::Instance();
  std::copy(std::begin(input.keys), std::end(input.keys), std::begin(input.previousKeys));
  std::copy(std::begin(input.actions), std::end(input.actions), std::begin(input.previousActions));
}

// A new snapshot in which the action (or key) has just gone down.
inline void PressAction(int32 action) {
  NextSnapshot();
  TInputSystem::Instance().previousActions[action] = 0.0f;
  TInputSystem::Instance().actions[action] = 1.0f;
}
inline void ReleaseAll() {
  NextSnapshot();
  TInputSystem& input = TInputSystem::Instance();
  std::fill(std::begin(input.keys), std::end(input.keys), 0);
  std::fill(std::begin(input.actions), std::end(input.actions), 0.0f);
}

inline bool Played(const TSoundChannel& channel) {
  return channel.handle != 0 && platform::AudioChannelActivity(channel.handle) == platform::TAudioActivity::Playing;
}

// Starts and ends with no key or action down.
class ScreenTest : public testfiles::BuiltDataTest {
 protected:
  void SetUp() override {
    BuiltDataTest::SetUp();
    ClearInput();
  }

  void TearDown() override {
    ClearInput();
    BuiltDataTest::TearDown();
  }
};

}  // namespace screentest
