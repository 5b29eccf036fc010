#pragma once
// Tests on the null renderer and OpenAL Soft's loopback output, reading a
// data folder of their own: links to every file of the built data folder,
// so a test can add or replace a file ("menus.xml", a marker file) without
// touching the build's copy. Error boxes are collected instead of shown.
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

namespace testfiles {

inline std::filesystem::path BuiltData() { return std::filesystem::path(ZEPHRANE_BUILD_DIR) / "bin/Data"; }

class BuiltDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(BuiltData() / "debug.fnb")) << "the data builder has not run";
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(BuiltData())) {
      std::filesystem::create_symlink(entry.path(), m_data.Folder() / entry.path().filename());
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

  // Replaces a file of the test's data folder.
  void WriteData(const std::string& name, const std::string& text) {
    std::filesystem::remove(m_data.Folder() / name);
    m_data.Write(name, text);
  }

  std::string Logged() const { return m_log.Text(); }

  std::vector<std::string> errorBoxes;

 private:
  ScratchFolder m_data;
  ScratchLog m_log;
  TErrorSink m_previousSink;
};

}  // namespace testfiles
