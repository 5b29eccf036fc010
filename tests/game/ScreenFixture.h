#pragma once
// The interface screens on the null renderer and OpenAL Soft's loopback
// output, reading a data folder of their own: links to every file of the
// built data folder, so a test can replace "menus.xml" or "dialogs.xml"
// without touching the build's copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/Sound.h"
#include "platform/Audio.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace screentest {

namespace fs = std::filesystem;

inline fs::path BuiltData() { return fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data"; }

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

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(BuiltData() / "debug.fnb")) << "the data builder has not run";
    for (const fs::directory_entry& entry : fs::directory_iterator(BuiltData())) {
      fs::create_symlink(entry.path(), m_data.Folder() / entry.path().filename());
    }
    SetDataFolder(TString(m_data.Path().c_str()));
    ASSERT_TRUE(TRenderer::Instance().InitNull(1024, 768));
    TSoundManager::Instance().Init(nullptr, true);
    m_previousSink = SetErrorSink([this](const char*, const char* message) { errorBoxes.push_back(message); });
    ClearInput();
    g_assertFailed = 0;
  }

  void TearDown() override {
    ClearInput();
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetErrorSink(m_previousSink);
    SetDataFolder("");
    g_assertFailed = 0;
  }

  // Replaces a file of the test's data folder.
  void WriteData(const std::string& name, const std::string& text) {
    fs::remove(m_data.Folder() / name);
    m_data.Write(name, text);
  }

  std::string Logged() const { return m_log.Text(); }

  std::vector<std::string> errorBoxes;

 private:
  testfiles::ScratchFolder m_data;
  testfiles::ScratchLog m_log;
  TErrorSink m_previousSink;
};

}  // namespace screentest
