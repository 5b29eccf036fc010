#pragma once
// The renderer opened on the null device, and a way to read what it logged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/Log.h"
#include "core/Memory.h"
#include "media/Renderer.h"
#include "platform/NullGpu.h"

namespace nulltest {

class NullRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    // Tests run in parallel processes in one folder: a log file of their own.
    m_logPath = "null-renderer-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".log";
    std::remove(m_logPath.c_str());
    OpenLogFile(m_logPath.c_str());
    Open(1024, 768);
    g_assertFailed = 0;
  }

  void TearDown() override {
    TRenderer::Instance().Shutdown();
    CloseLogFile();
    std::remove(m_logPath.c_str());
  }

  void Open(int32 width, int32 height) {
    ASSERT_TRUE(TRenderer::Instance().InitNull(width, height));
    gpu = static_cast<platform::TNullGpu*>(TRenderer::Instance().GetGpu());
  }

  // Everything logged since the test began.
  std::string Logged() const {
    FlushLog();
    std::ifstream file(m_logPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  platform::TNullGpu* gpu = nullptr;

 private:
  std::string m_logPath;
};

}  // namespace nulltest
