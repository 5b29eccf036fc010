// The states of a level being played: the level itself, its two endings and
// the two stages of a trigger sequence. Every way out of a level ends it
// (laser stopped, "Event_EndLevel" heard by every entity) or deletes its
// entities, or both, before the next screen; all entities are gone before
// the next task starts.
#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Resource.h"
#include "game/MainLoop.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "platform/Audio.h"

namespace {

// Accept (jump) and cancel.
constexpr int32 kActionAccept = 8;
constexpr int32 kActionCancel = 10;

// The first task starts in silence; its level song comes in one second later.
constexpr uint32 kFirstSongDelayMs = 1000;
// How long the lost level stays on screen before its command center returns.
constexpr uint32 kGameOverMs = 2000;
// The black pause of a trigger's second stage before its dialog.
constexpr float kSecondStageBlack = 5.0f;

bool ActionPressed(int32 action) { return TInputSystem::Instance().ActionPressed(action); }

// A modal dialog holds the level; a non-modal one never does.
bool DialogHolds(const TDialogBox& box) { return box.IsOpen() && box.modal; }

bool IsPlaying(const TSoundChannel& channel) {
  return channel.handle != 0 && platform::AudioChannelActivity(channel.handle) == platform::TAudioActivity::Playing;
}

void ShowDialog(TDialogBox& box, const TString& name) {
  LogPrintf("Showing dialog \"%s\"", name.CStr());
  box.Show(name.CStr());
}

// The end scene over the finished level: drawn after a depth clear, so
// nothing of the level hides it.
void RenderEndScene(TLevel& level, const TSceneInstance& scene) {
  level.Render();
  TRenderer& renderer = TRenderer::Instance();
  renderer.ClearDepth();
  renderer.SetCamera(scene.GetCamera());
  scene.Render();
}

}  // namespace

uint32 LevelEndSceneTime(uint32 elapsedMs) {
  const float t = float(elapsedMs) / 1000.0f;
  const float x = 1.0f - 0.25f * t;
  return uint32((1.0f - x * x * x) * 40.0f * 256.0f);
}

// --- playing ---------------------------------------------------------------------

void TMainLoop::TState_Game::Enter() {
  TMainLoop& loop = *Owner();
  // The mouse turns the camera while the level is played: the pointer is
  // held by the window until the state is left (or the window loses focus).
  TInputSystem::Instance().SetPointerCaptured(true);
  // Task 0 starts in silence; the others with the level song.
  loop.PlaySong(loop.currentTask == 0 ? -1 : 3);
  TMatrix page = loop.captureProcess.pageMatrix;
  MatrixScaleKeepTranslation(page, TVec3{15.0f, 1.0f, 15.0f});
  started = loop.level.Start(page, loop.captureProcess.GetMaskTexture().Get(), loop.commandCenter.regionTree);
  if (started) {
    LogPrintf("TState_Game: the level of task %i started, %i stars", loop.currentTask, loop.level.status.starCount);
  } else {
    loop.level.world.DeleteAll();
    loop.level.laser.Stop();
    loop.level.world.BroadcastEndLevel();
    loop.fader.target = 1.0f;
    loop.queuedState = &loop.stateCommandCenter;
    ShowDialog(loop.dialogBox, "bad-platforms");
  }
  clock.Start(loop.frameTicks);
}

void TMainLoop::TState_Game::Update() {
  TMainLoop& loop = *Owner();
  if (!started) {
    // Nothing was built: a level without stars would count as won at once,
    // and its GameComplete would skip the task. The fade back to the command
    // center is under way.
    return;
  }
  TLevel& level = loop.level;
  loop.dialogBox.Update(loop.frameClock.step);
  const bool held = DialogHolds(loop.dialogBox);
  level.Update(loop.frameClock, !held);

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

  // The first task's song, one second in. Compared with the record as the
  // last update left it, so a frame landing exactly on the second counts.
  if (loop.currentTask == 0 && clock.previous < kFirstSongDelayMs && clock.elapsed >= kFirstSongDelayMs) {
    loop.PlaySong(3);
  }
  clock.Advance(loop.frameTicks);

  if (outcome != nullptr) {
    level.Stop();
    loop.machine.SetPendingState(outcome);
    return;
  }
  if (held) {
    return;
  }
  if (level.laserRunning && (ActionPressed(kActionAccept) || ActionPressed(kActionCancel))) {
    // The level stops the laser and brings the player at its next update.
    level.laserRunning = false;
    return;
  }
  if (ActionPressed(kActionCancel)) {
    LogPrintf("TState_Game: the player left the level of task %i", loop.currentTask);
    level.world.DeleteAll();
    level.Stop();
    loop.fader.target = 1.0f;
    const bool skipCapture = level.task != nullptr && level.task->skipCapture;
    loop.queuedState = skipCapture ? static_cast<TState*>(&loop.stateMenu) : &loop.stateCommandCenter;
  }
}

void TMainLoop::TState_Game::Render() {
  TMainLoop& loop = *Owner();
  loop.level.Render();
  loop.dialogBox.Render();
}

void TMainLoop::TState_Game::Exit() { TInputSystem::Instance().SetPointerCaptured(false); }

// --- won ---------------------------------------------------------------------------

void TMainLoop::TState_GameComplete::Enter() {
  TMainLoop& loop = *Owner();
  clock.Start(loop.frameTicks);
  loop.currentTask += 1;
  loop.announceTask = true;
  loop.PlaySong(-1);
  loop.levelCompleteSound.Play(1.0f);
}

void TMainLoop::TState_GameComplete::Update() {
  TMainLoop& loop = *Owner();
  clock.Advance(loop.frameTicks);
  loop.levelCompleteScene.QueueAnimation(LevelEndSceneTime(clock.elapsed), 1.0f);
  loop.levelCompleteScene.Update(g_identityMatrix);
  if (IsPlaying(loop.levelCompleteSound)) {
    return;
  }
  loop.level.world.DeleteAll();
  LogPrintf("TState_GameComplete: on to task %i", loop.currentTask);
  loop.StartTask(loop.currentTask);
}

void TMainLoop::TState_GameComplete::Render() {
  TMainLoop& loop = *Owner();
  RenderEndScene(loop.level, loop.levelCompleteScene);
}

// --- lost --------------------------------------------------------------------------

void TMainLoop::TState_GameOver::Enter() {
  TMainLoop& loop = *Owner();
  clock.Start(loop.frameTicks);
  loop.PlaySong(-1);
  loop.levelFailedSound.Play(1.0f);
}

void TMainLoop::TState_GameOver::Update() {
  TMainLoop& loop = *Owner();
  clock.Advance(loop.frameTicks);
  loop.levelFailedScene.QueueAnimation(LevelEndSceneTime(clock.elapsed), 1.0f);
  loop.levelFailedScene.Update(g_identityMatrix);
  if (clock.elapsed <= kGameOverMs) {
    return;
  }
  // The same task again: its command center keeps the last capture.
  loop.level.world.DeleteAll();
  loop.queuedState = &loop.stateCommandCenter;
  loop.fader.target = 1.0f;
}

void TMainLoop::TState_GameOver::Render() {
  TMainLoop& loop = *Owner();
  RenderEndScene(loop.level, loop.levelFailedScene);
}

// --- the trigger sequence ----------------------------------------------------------

void TMainLoop::TState_Triggered0::Enter() {
  TMainLoop& loop = *Owner();
  ShowDialog(loop.dialogBox, loop.level.status.firstDialog);
}

void TMainLoop::TState_Triggered0::Update() {
  TMainLoop& loop = *Owner();
  loop.dialogBox.Update(loop.frameClock.step);
  if (DialogHolds(loop.dialogBox)) {
    return;
  }
  loop.level.world.DeleteAll();
  if (loop.level.status.secondDialog.IsEmpty()) {
    loop.currentTask += 1;
    loop.announceTask = true;
    loop.StartTask(loop.currentTask);
    return;
  }
  loop.queuedState = &loop.stateTriggered1;
  loop.fader.target = 1.0f;
}

void TMainLoop::TState_Triggered0::Render() {
  TMainLoop& loop = *Owner();
  // A task without capture was just started and takes over next frame: its
  // page is in the capture already, the old level must not flash up.
  if (loop.machine.PendingState() == &loop.stateGame) {
    return;
  }
  loop.level.Render();
  loop.dialogBox.Render();
}

void TMainLoop::TState_Triggered1::Enter() {
  TMainLoop& loop = *Owner();
  loop.PlaySong(-1);
  const TString& sceneName = loop.level.status.triggerScene;
  if (sceneName.IsEmpty()) {
    scene.Clear();
  } else {
    scene.Instantiate(TResManager::Get<TResScene>(sceneName).Get(), "ROOT");
  }
  scene.Update(g_identityMatrix);
  countdown = kSecondStageBlack;
}

void TMainLoop::TState_Triggered1::Update() {
  TMainLoop& loop = *Owner();
  if (countdown > 0.0f) {
    countdown -= loop.frameClock.step;
    // At or below zero: a countdown landing exactly on zero would otherwise
    // skip the second dialog and the story with it.
    if (countdown <= 0.0f) {
      ShowDialog(loop.dialogBox, loop.level.status.secondDialog);
      loop.PlaySong(2);
    }
    return;
  }
  loop.dialogBox.Update(loop.frameClock.step);
  if (DialogHolds(loop.dialogBox)) {
    return;
  }
  loop.currentTask += 1;
  loop.announceTask = true;
  loop.StartTask(loop.currentTask);
}

void TMainLoop::TState_Triggered1::Render() {
  TMainLoop& loop = *Owner();
  TRenderer& renderer = TRenderer::Instance();
  renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 0.0f));
  // The black pause first; then the trigger's scene tells its part of the
  // story behind the second dialog.
  if (countdown <= 0.0f && scene.GetCameras().Count() > 0) {
    renderer.SetCamera(scene.GetCamera());
    scene.Render();
    renderer.ClearDepth();
  }
  loop.dialogBox.Render();
}
