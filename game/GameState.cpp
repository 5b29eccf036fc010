// The state that plays a level.
#include "core/Log.h"
#include "game/MainLoop.h"
#include "media/Input.h"

namespace {

// Accept (jump) and cancel.
constexpr int32 kActionAccept = 8;
constexpr int32 kActionCancel = 10;

}  // namespace

void TMainLoop::TState_Game::Enter() {
  TMainLoop& loop = *Owner();
  // The mouse turns the camera while the level is played: the pointer is
  // held by the window until the state is left (or the window loses focus).
  TInputSystem::Instance().SetPointerCaptured(true);
  // Task 0 starts in silence; the others with the level song.
  loop.PlaySong(loop.currentTask == 0 ? -1 : 3);
  TMatrix page = loop.captureProcess.pageMatrix;
  MatrixScaleKeepTranslation(page, TVec3{15.0f, 1.0f, 15.0f});
  const bool started = loop.level.Start(page, loop.captureProcess.GetMaskTexture().Get(), loop.regionTree);
  if (!started) {
    loop.level.world.DeleteAll();
    loop.level.laser.Stop();
    loop.level.world.BroadcastEndLevel();
    loop.dialogBox.Show("bad-platforms");
    loop.fader.target = 1.0f;
    loop.queuedState = &loop.stateCommandCenter;
  }
}

void TMainLoop::TState_Game::Update() {
  TMainLoop& loop = *Owner();
  TLevel& level = loop.level;
  level.Update(loop.frameClock, true);

  TState* outcome = nullptr;
  switch (level.status.GetOutcome()) {
    case TLevelStatus::kWon:
      LogPrintf("Level complete: %i of %i stars", level.status.starsCollected, level.status.starCount);
      outcome = &loop.stateGameComplete;
      break;
    case TLevelStatus::kLost:
      LogPrintf("Level failed");
      outcome = &loop.stateGameOver;
      break;
    case TLevelStatus::kTriggered:
      LogPrintf("Level triggered: %s", level.status.firstDialog.CStr());
      outcome = &loop.stateTriggered0;
      break;
    case TLevelStatus::kPlaying:
      break;
  }
  if (outcome != nullptr) {
    level.Stop();
    loop.machine.SetPendingState(outcome);
    return;
  }

  const TInputSystem& input = TInputSystem::Instance();
  if (level.laserRunning && (input.ActionPressed(kActionAccept) || input.ActionPressed(kActionCancel))) {
    // The level stops the laser and brings the player at its next update.
    level.laserRunning = false;
    return;
  }
  if (input.ActionPressed(kActionCancel)) {
    level.world.DeleteAll();
    level.Stop();
    loop.fader.target = 1.0f;
    const bool skipCapture = level.task != nullptr && level.task->skipCapture;
    loop.queuedState = skipCapture ? static_cast<TState*>(&loop.stateMenu) : &loop.stateCommandCenter;
  }
}

void TMainLoop::TState_Game::Render() { Owner()->level.Render(); }

void TMainLoop::TState_Game::Exit() { TInputSystem::Instance().SetPointerCaptured(false); }
