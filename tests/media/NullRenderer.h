#pragma once
// The renderer opened on the null device, and a way to read what it logged.
#include <gtest/gtest.h>

#include <string>

#include "core/Log.h"
#include "core/Memory.h"
#include "media/Renderer.h"
#include "platform/NullGpu.h"
#include "support/ScratchLog.h"

namespace nulltest {

class NullRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Open(1024, 768);
    g_assertFailed = 0;
  }

  void TearDown() override {
    TRenderer::Instance().Shutdown();
    // The default materials' effects belong to the device that closed.
    TResManager::Instance().Flush();
  }

  void Open(int32 width, int32 height) {
    ASSERT_TRUE(TRenderer::Instance().InitNull(width, height));
    gpu = static_cast<platform::TNullGpu*>(TRenderer::Instance().GetGpu());
  }

  // Everything logged since the test began.
  std::string Logged() const { return m_log.Text(); }

  platform::TNullGpu* gpu = nullptr;

 private:
  testfiles::ScratchLog m_log;
};

}  // namespace nulltest
