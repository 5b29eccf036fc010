#pragma once
// Level tests on the null renderer and OpenAL Soft's loopback output, over a
// data folder of their own that links every file of the built data folder,
// so a test can add a marker file or replace one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "media/Sound.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace leveltest {

namespace fs = std::filesystem;

inline fs::path BuiltData() { return fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data"; }

class LevelDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(BuiltData() / "laser.sce")) << "the data builder has not run";
    for (const fs::directory_entry& entry : fs::directory_iterator(BuiltData())) {
      fs::create_symlink(entry.path(), m_data.Folder() / entry.path().filename());
    }
    SetDataFolder(TString(m_data.Path().c_str()));
    ASSERT_TRUE(TRenderer::Instance().InitNull(1024, 768));
    TSoundManager::Instance().Init(nullptr, true);
    m_previousSink = SetErrorSink([this](const char*, const char* message) { errorBoxes.push_back(message); });
    g_assertFailed = 0;
  }

  void TearDown() override {
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetErrorSink(m_previousSink);
    SetDataFolder("");
    g_assertFailed = 0;
  }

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

}  // namespace leveltest
