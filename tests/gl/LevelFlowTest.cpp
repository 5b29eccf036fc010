// The main loop's level flow on the real device with the game's data: the
// first task's own page becomes the captured drawing and its drawn regions
// build the level; a kiosk hot key asking for the design lab keeps that
// page; the end scenes lie over the finished level. Pictures go under the
// build folder ("levelflow-*.png") to be looked at.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "game/MainLoop.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/Sound.h"
#include "platform/Image.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace {

namespace fs = std::filesystem;

void ReleaseInput() {
  TInputSystem& input = TInputSystem::Instance();
  std::fill(std::begin(input.keys), std::end(input.keys), 0);
  std::fill(std::begin(input.previousKeys), std::end(input.previousKeys), 0);
  std::fill(std::begin(input.actions), std::end(input.actions), 0.0f);
  std::fill(std::begin(input.previousActions), std::end(input.previousActions), 0.0f);
}

constexpr int32 kWidth = 800;
constexpr int32 kHeight = 600;

class LevelFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataFolder(TString((fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/").string().c_str()));
    ASSERT_TRUE(TRenderer::Instance().Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    TSoundManager::Instance().Init(nullptr, true);
    ReleaseInput();
    loop = std::make_unique<TMainLoop>();
    loop->commandCenter.schematicsFolder = TString((m_scratch.Folder().string() + "/").c_str());
    ASSERT_GE(loop->tasks.GetCount(), 3);
    ASSERT_TRUE(loop->tasks.GetTask(0).skipCapture);
    ASSERT_FALSE(loop->tasks.GetTask(0).pageTexture.IsEmpty());
  }
  void TearDown() override {
    ReleaseInput();
    loop.reset();
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  // The last frame, saved as a picture; the share of pixels that are not
  // black.
  float SaveFrame(const char* name) {
    TArray<uint32> pixels;
    EXPECT_TRUE(TRenderer::Instance().ReadBackBuffer(pixels));
    std::string error;
    const std::string path = (fs::path(ZEPHRANE_BUILD_DIR) / name).string();
    EXPECT_TRUE(platform::WritePngFile(path.c_str(), platform::TGpuFormat::ARGB8, kWidth, kHeight, pixels.Data(),
                                       &error))
        << error;
    int32 lit = 0;
    for (int32 i = 0; i < pixels.Count(); ++i) {
      lit += (pixels[i] & 0xffffffu) != 0 ? 1 : 0;
    }
    return pixels.Count() > 0 ? float(lit) / float(pixels.Count()) : 0.0f;
  }

  // The shadow map as the last frame left it.
  std::vector<uint8_t> ShadowBytes() const {
    TResTexture* map = loop->shadowMap.GetTarget();
    std::vector<uint8_t> bytes(size_t(map->GetWidth()) * size_t(map->GetHeight()) * 4u);
    EXPECT_TRUE(TRenderer::Instance().GetGpu()->ReadTexture(map->GetTexture()->GetHandle(), bytes.data(),
                                                            uint32_t(bytes.size())));
    return bytes;
  }

  std::unique_ptr<TMainLoop> loop;
  uint64 ticks = 300000;

 private:
  testfiles::ScratchLog m_log;
  testfiles::ScratchFolder m_scratch;
};

TEST_F(LevelFlow, NewGameBuildsTheFirstLevelFromTheTasksOwnPage) {
  loop->StartTask(0);
  EXPECT_EQ(loop->queuedState, &loop->stateGame);
  EXPECT_GT(loop->commandCenter.regionTree.children.Count(), 0) << "the page's drawn regions";

  // The fade is black already: the first frame enters the level.
  loop->RunFrame(ticks);
  ASSERT_EQ(loop->machine.CurrentState(), &loop->stateGame);
  EXPECT_TRUE(loop->stateGame.started);
  EXPECT_GT(loop->level.platforms.platformCount, 0);
  EXPECT_GT(loop->level.status.starCount, 0);
  for (int frame = 0; frame < 5; ++frame) {
    ticks += 16;
    loop->RunFrame(ticks);
  }
  EXPECT_EQ(loop->machine.CurrentState(), &loop->stateGame);
  EXPECT_EQ(loop->machine.PendingState(), nullptr);

  // Cancel during the laser intro only skips it; a second cancel leaves the
  // level, for the menu since the task has no command center.
  ASSERT_TRUE(loop->level.laserRunning);
  loop->fader.current = 0.0f;
  loop->fader.target = 0.0f;
  auto cancel = [this] {
    TInputSystem::Instance().actions[10] = 1.0f;
    TInputSystem::Instance().previousActions[10] = 0.0f;
    loop->machine.UpdateCurrent();
    ReleaseInput();
  };
  cancel();
  EXPECT_FALSE(loop->level.laserRunning);
  EXPECT_EQ(loop->queuedState, nullptr);
  loop->machine.UpdateCurrent();
  EXPECT_TRUE(loop->level.IsPlayerSpawned());
  EXPECT_FALSE(loop->level.laser.IsRunning());
  cancel();
  EXPECT_EQ(loop->queuedState, &loop->stateMenu);
  EXPECT_EQ(loop->level.world.GetEntityCount(), 0);
}

TEST_F(LevelFlow, ShiftHotKeyOnATaskWithoutCaptureKeepsItsPage) {
  TTask& task = loop->tasks.GetTask(2);
  ASSERT_NE(task.designMask, 0);
  task.skipCapture = true;
  task.pageTexture = loop->tasks.GetTask(0).pageTexture;
  loop->commandCenter.SetTaskImage(&task);
  const TArray<uint8> pageMask = loop->captureProcess.maskBytes;
  const int32 regions = loop->commandCenter.regionTree.children.Count();
  ASSERT_GT(regions, 0);
  // A blank sheet in between, as another task would leave it.
  loop->commandCenter.SetTaskImage(&loop->tasks.GetTask(1));
  ASSERT_EQ(loop->commandCenter.regionTree.children.Count(), 0);

  TInputSystem& input = TInputSystem::Instance();
  input.keys[uint8(task.key)] = 1;
  input.keys[TMainLoop::kShiftKey] = 1;
  loop->CheckTaskHotkeys();
  EXPECT_EQ(loop->machine.PendingState(), &loop->stateGame);
  EXPECT_EQ(loop->commandCenter.regionTree.children.Count(), regions);
  ASSERT_EQ(loop->captureProcess.maskBytes.Count(), pageMask.Count());
  EXPECT_EQ(std::memcmp(loop->captureProcess.maskBytes.Data(), pageMask.Data(), size_t(pageMask.Count())), 0)
      << "the level must be built from the task's page, not a blank or design sheet";
}

}  // namespace

namespace {

// The won and the lost level: the end scene over the level, eased in to its
// frame 40 at 4 s.
TEST_F(LevelFlow, EndScenesLieOverTheLevel) {
  loop->StartTask(0);
  loop->RunFrame(ticks);
  ASSERT_TRUE(loop->stateGame.started);
  // Past the laser intro, into play.
  loop->level.laserRunning = false;
  loop->fader.current = 0.0f;
  loop->fader.target = 0.0f;
  for (int frame = 0; frame < 3; ++frame) {
    ticks += 16;
    loop->RunFrame(ticks);
  }
  ASSERT_TRUE(loop->level.IsPlayerSpawned());
  EXPECT_GT(SaveFrame("levelflow-level.png"), 0.5f);
  const std::vector<uint8_t> levelShadows = ShadowBytes();

  const struct {
    TMainLoop::TState* state;
    const char* picture;
  } ends[] = {{&loop->stateGameComplete, "levelflow-complete.png"}, {&loop->stateGameOver, "levelflow-failed.png"}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.picture);
    loop->currentTask = 0;
    loop->machine.SetPendingState(end.state);
    ticks += 16;
    loop->RunFrame(ticks);
    ASSERT_EQ(loop->machine.CurrentState(), end.state);
    // Frame 40 of the end scene; the lost level stays until 2 s, so it is
    // shown at 1.9 s.
    ticks += end.state == &loop->stateGameOver ? 1900 : 4000;
    loop->RunFrame(ticks);
    if (loop->machine.CurrentState() != end.state) {
      continue;  // the jingle ended already; nothing left to look at
    }
    EXPECT_GT(SaveFrame(end.picture), 0.5f);
    // The level stands still under its end scene, and the scene throws no
    // shadow on it: the shadow map is the level's own.
    const std::vector<uint8_t> shadows = ShadowBytes();
    ASSERT_EQ(shadows.size(), levelShadows.size());
    size_t differing = 0;
    for (size_t i = 0; i < shadows.size(); ++i) {
      differing += shadows[i] != levelShadows[i] ? 1u : 0u;
    }
    EXPECT_LT(differing, shadows.size() / 1000u);
  }
}

}  // namespace

namespace {

// The trigger sequence's second stage: black while it waits, then its scene
// behind the second dialog, so the story is told in a picture as well as in
// words.
TEST_F(LevelFlow, TheTriggerSceneShowsBehindTheSecondDialog) {
  // The frames' times count on from the loop's clock, so each moves it on.
  ticks = loop->frameClock.start + 1000;
  loop->StartTask(0);
  loop->RunFrame(ticks);
  ASSERT_TRUE(loop->stateGame.started);
  TLevelStatus& status = loop->level.status;
  status.secondDialog = "recruit-player";
  status.triggerScene = "menuHero.sce";
  loop->fader.current = 0.0f;
  loop->fader.target = 0.0f;
  loop->machine.SetPendingState(&loop->stateTriggered1);
  ticks += 16;
  loop->RunFrame(ticks);
  ASSERT_EQ(loop->machine.CurrentState(), &loop->stateTriggered1);
  EXPECT_EQ(SaveFrame("levelflow-trigger-black.png"), 0.0f) << "the pause before the dialog is black";
  // Frames advance the clock by at most 66 ms: cut the 5 s short.
  loop->stateTriggered1.countdown = 0.1f;
  for (int frame = 0; frame < 10 && !loop->dialogBox.IsOpen(); ++frame) {
    ticks += 33;
    loop->RunFrame(ticks);
  }
  ASSERT_TRUE(loop->dialogBox.IsOpen());
  // The dialog box opens over a second or so; the scene is there at once.
  for (int frame = 0; frame < 60; ++frame) {
    ticks += 33;
    loop->RunFrame(ticks);
  }
  EXPECT_GT(SaveFrame("levelflow-trigger-scene.png"), 0.9f) << "the scene fills the screen behind the dialog";
}

}  // namespace
