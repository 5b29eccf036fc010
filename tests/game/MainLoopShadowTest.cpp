// The main loop's level frames on the null renderer: the shadow map's depth
// pass runs before the view pass and hands the map on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/Resource.h"
#include "game/MainLoop.h"
#include "media/Renderer.h"
#include "media/Sound.h"
#include "platform/NullGpu.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace {

class MainLoopShadow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().InitNull(1024, 768));
    TSoundManager::Instance().Init(nullptr, true);
    loop = std::make_unique<TMainLoop>();
    gpu = static_cast<platform::TNullGpu*>(TRenderer::Instance().GetGpu());
  }

  void TearDown() override {
    loop.reset();
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
  }

  // One frame with the state current and the screen clear.
  void FrameIn(TMainLoop::TState* state) {
    loop->fader.current = 0.0f;
    loop->fader.target = 0.0f;
    loop->queuedState = nullptr;  // the intro Init queued
    loop->machine.SetPendingState(state);
    m_ticks += 16;
    loop->RunFrame(m_ticks);
  }

  static bool All(const std::vector<uint8_t>& bytes, uint8_t value) {
    for (const uint8_t b : bytes) {
      if (b != value) {
        return false;
      }
    }
    return true;
  }

  std::unique_ptr<TMainLoop> loop;
  platform::TNullGpu* gpu = nullptr;
  testfiles::ErrorBoxes errors;

 private:
  testfiles::ScratchLog m_log;
  uint32 m_ticks = 100000;
};

TEST_F(MainLoopShadow, LevelFramesDrawTheShadowMapFirstAndHandItOn) {
  TRenderer& renderer = TRenderer::Instance();
  TResTexture* map = loop->shadowMap.GetTarget();
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->GetTexture(), nullptr);
  EXPECT_EQ(map->GetWidth(), 1024);
  const platform::TGpuHandle handle = map->GetTexture()->GetHandle();

  // Black out the map: the level frame's depth pass clears it to white
  // before anything is drawn, then the view pass gets it.
  std::vector<uint8_t> black(gpu->TextureBytes(handle)->size(), 0);
  ASSERT_TRUE(gpu->WriteTexture(handle, 0, black.data(), uint32_t(black.size())));
  FrameIn(&loop->stateGame);
  EXPECT_EQ(loop->machine.CurrentState(), &loop->stateGame);
  EXPECT_TRUE(All(*gpu->TextureBytes(handle), 0xff));
  EXPECT_EQ(renderer.GetShadowTexture(), map);
  EXPECT_EQ(renderer.GetPass(), TRenderer::kPassNormal);
  EXPECT_EQ(renderer.GetRenderTarget(), nullptr);
  EXPECT_TRUE(errors.Messages().empty());
  renderer.SetShadowTexture(nullptr);
}

}  // namespace
