#include "game/MainLoop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/Log.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "core/Settings.h"
#include "game/Application.h"
#include "media/Camera.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "capture/DesignKind.h"
#include "capture/Outliner.h"
#include "world/PrintPage.h"
#include "platform/Audio.h"
#include "platform/Clock.h"

TMainLoop::TMainLoop() {
  frameTiming = ParseFrameTiming(GetProgramCommandLine().CStr());
  // A scripted run plays each level the same way whatever went before it.
  level.repeatableStart = frameTiming.fixedStep;
  if (frameTiming.fixedStep || frameTiming.delayMs > 0) {
    LogPrintf("Frame timing: %s, %u ms more a frame",
              frameTiming.fixedStep ? "one world step a frame" : "the real time", frameTiming.delayMs);
  }
  if (!frameTiming.lockstepFile.IsEmpty()) {
    lockstep = TLockstep(frameTiming.lockstepFile);
    LogPrintf("Lockstep: every telemetry line waits for the player's answer in \"%s\"", frameTiming.lockstepFile.CStr());
  }
  frameTicks = platform::Milliseconds();
  frameClock.Start(frameTicks);
  // The level states' timers start with the loop, and again on each entry.
  stateGame.clock.Start(frameTicks);
  stateGameComplete.clock.Start(frameTicks);
  stateGameOver.clock.Start(frameTicks);

  TRenderer& renderer = TRenderer::Instance();
  const bool began = renderer.BeginScene();
  if (began) {
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 0.0f));
  }
  Init();
  if (began) {
    renderer.EndScene();
  }
}

TMainLoop::~TMainLoop() = default;

void TMainLoop::Init() {
  TLogScope section("Init MainLoop");

  shadowMap.Init();
  cursor.Load();
  textInput.Init(60.0f, 360.0f);
  modemBox.Load(&printer);
  dialogBox.Load();
  TCharacterScene::InitAll(characterScenes);
  level.characterScenes = characterScenes;

  fader.Init(4.0f, 1.0f);

  titleScene.Instantiate(TResManager::Get<TResScene>("title.sce").Get(), "ROOT");
  levelFailedScene.Instantiate(TResManager::Get<TResScene>("levelFailed.sce").Get(), "ROOT");
  levelCompleteScene.Instantiate(TResManager::Get<TResScene>("levelComplete.sce").Get(), "ROOT");

  songs[1].SetSound(TResManager::Get<TResSound>("MenuSong.ogg"));
  songs[3].SetSound(TResManager::Get<TResSound>("SongA.ogg"));
  songs[0].SetSound(TResManager::Get<TResSound>("TitleSong.ogg"));
  songs[2].SetSound(TResManager::Get<TResSound>("RecruitSong.ogg"));
  levelCompleteSound.SetSound(TResManager::Get<TResSound>("LevelEndSucceeded.ogg"));
  levelFailedSound.SetSound(TResManager::Get<TResSound>("LevelEndFailed.wav"));

  captureProcess.Start();

  {
    TLogScope commandCenterSection("Init CommandCenter");
    commandCenter.Init(&modemBox, &dialogBox, &captureProcess, characterScenes, &printer, &cursor);
  }
  mainMenu.Load("MAIN", nullptr);
  tasks.Load();

  ExportSheets();

  // The fader already stands at 1, so the first frame switches to the Intro
  // at once and fades in.
  queuedState = &stateIntro;
  fader.target = 1.0f;
  if (g_debugStartTask >= 0) {
    OpenDebugTask(g_debugStartTask);
  }

  TDebugStart start;
  if (ParseDebugStart(GetProgramCommandLine().CStr(), start)) {
    StartDebugLevel(start);
  }
}

bool TMainLoop::StartDebugLevel(const TDebugStart& start) {
  if (start.level < 0 || start.level >= tasks.GetCount()) {
    LogPrintf("TMainLoop::StartDebugLevel(): there is no task %i (%i tasks)", start.level, tasks.GetCount());
    return false;
  }
  currentTask = start.level;
  TTask& task = tasks.GetTask(start.level);
  task.LoadMarkers();
  level.task = &task;
  // The picture given, else the task's own page, else blank paper.
  const TString page = !start.page.IsEmpty()          ? start.page
                       : !task.pageTexture.IsEmpty() ? GetDataFolder() + task.pageTexture
                                                      : GetDataFolder() + "White.dds";
  LogPrintf("Starting the level of task %i \"%s\" from \"%s\"", start.level, task.name.CStr(), page.CStr());
  captureProcess.LoadPage(page);
  FindPageRegions(captureProcess.maskBytes.Data(), TCaptureProcess::kPageSize, TCaptureProcess::kPageSize,
                  commandCenter.regionTree);
  // Behind the fade that is already black: the first frame enters the level.
  queuedState = &stateGame;
  fader.target = 1.0f;
  return true;
}

int32 g_debugStartTask = -1;

int32 ParseDebugTask(const char* commandLine) {
  if (commandLine == nullptr || std::strstr(commandLine, "debug") == nullptr) {
    return -1;
  }
  const char* at = std::strstr(commandLine, "task=");
  if (at == nullptr || at[5] < '0' || at[5] > '9') {
    return -1;
  }
  int32 index = 0;
  for (const char* c = at + 5; *c >= '0' && *c <= '9'; ++c) {
    index = index * 10 + (*c - '0');
    if (index > 100000) {
      return -1;
    }
  }
  return index;
}

bool TMainLoop::OpenDebugTask(int32 index) {
  if (index < 0 || index >= TaskCount()) {
    LogPrintf("debug task=%i: there are %i tasks", index, TaskCount());
    return false;
  }
  currentTask = index;
  TTask& task = tasks.GetTask(index);
  task.LoadMarkers();
  // TRANSMIT builds the level of this task: without it the level has no
  // marks, no stars, and is won at once.
  level.task = &task;
  // The development start goes straight to work: no announcement dialog.
  announceTask = false;
  LogPrintf("debug task=%i: the command center of \"%s\"", index, task.name.CStr());
  commandCenter.Enter(&task);
  queuedState = &stateCommandCenter;
  fader.target = 1.0f;
  return true;
}

void TMainLoop::TState_CommandCenter::Enter() {
  TMainLoop& loop = *Owner();
  loop.PlaySong(1);
  // Opaque white is the farthest depth: nothing on this screen may receive
  // a stale shadow of the last level (black would shadow everything).
  TRenderer::Instance().ClearRenderTarget(loop.shadowMap.GetTarget(), TColor(1.0f, 1.0f, 1.0f, 1.0f));
  if (loop.announceTask && loop.currentTask >= 0 && loop.currentTask < loop.TaskCount()) {
    const TString& dialog = loop.tasks.GetTask(loop.currentTask).dialog;
    if (!dialog.IsEmpty()) {
      LogPrintf("Showing dialog \"%s\"", dialog.CStr());
      loop.dialogBox.Show(dialog.CStr());
      loop.announceTask = false;
    }
  }
  loop.captureProcess.SetPause(false);
}

void TMainLoop::TState_CommandCenter::Exit() {
  TMainLoop& loop = *Owner();
  loop.captureProcess.SetPause(true);
  // The kiosk hot keys may have kept the dialogs closed until now.
  loop.dialogBox.loaded = true;
}

void TMainLoop::TState_CommandCenter::Update() {
  TMainLoop& loop = *Owner();
  const int32 result = loop.commandCenter.Update(loop.frameClock.step);
  if (result == 1) {
    LogPrintf("TState_CommandCenter: back to the menu");
    loop.queuedState = &loop.stateMenu;
    loop.fader.target = 1.0f;
  } else if (result == 2) {
    // The level starts from the command center's region tree.
    LogPrintf("Transmit: task %i, %i drawn regions", loop.currentTask, loop.commandCenter.regionTree.children.Count());
    loop.queuedState = &loop.stateGame;
    loop.fader.target = 1.0f;
  }
}

void TMainLoop::TState_CommandCenter::Render() {
  TMainLoop& loop = *Owner();
  loop.commandCenter.Render();
  // Held U shows what the capture sees, over everything.
  if (TKeyboard::Instance().IsKeyDown('U')) {
    TRenderer& renderer = TRenderer::Instance();
    renderer.ClearDepth();
    renderer.SetCamera(g_identityCamera);
    loop.captureProcess.RenderDebugView();
  }
}

void TMainLoop::Run() {
  cursor.Select(0, 1.0f);
  while (!quit) {
    PumpMessages();
    if (quit) {
      break;
    }
    const uint64 frameStart = platform::Milliseconds();
    const uint64 telemetryLines = level.TelemetryLineCount();
    RunFrame(NextFrameTicks());
    if (level.TelemetryLineCount() != telemetryLines) {
      // The wait counts as part of the frame: on an idle machine the
      // player's answer comes within the pause the frame takes anyway.
      lockstep.Await(level.LastTelemetryMs(), [this] {
        PumpMessages();
        return !quit;
      });
    }
    PaceFrame(frameStart);
  }
  Shutdown();
}

uint64 TMainLoop::NextFrameTicks() const {
  if (frameTiming.fixedStep) {
    return frameTicks + TEntityWorld::kStepMs;
  }
  return platform::Milliseconds();
}

void TMainLoop::PaceFrame(uint64 frameStart) const {
  uint64 pause = frameTiming.delayMs;
  if (frameTiming.fixedStep) {
    // Never faster than the real time: a scripted player reading the game's
    // time sees it pass as a player would.
    const uint64 spent = platform::Milliseconds() - frameStart;
    pause += spent < TEntityWorld::kStepMs ? TEntityWorld::kStepMs - spent : 0;
  }
  if (pause > 0) {
    platform::SleepMilliseconds(static_cast<uint32>(pause));
  }
}

void TMainLoop::RunFrame(uint64 ticks) {
  TInputSystem::Instance().Update();
  frameTicks = ticks;
  frameClock.Advance(ticks);

  if (TSettings::Instance().demo) {
    CheckAttractMode();
    CheckTaskHotkeys();
  }
  // A page printed before the printer list came in waits for it, whichever
  // screen shows by then.
  printer.Update();

  TRenderer& renderer = TRenderer::Instance();
  if (!renderer.BeginScene()) {
    // Device lost, or a scene still open: messages, input, the clock and the
    // kiosk checks have run, so the game resumes without a jump.
    platform::SleepMilliseconds(10);
    return;
  }

  FadeAndSwitch();
  fader.Update(frameClock.step);
  RenderState();
  if (fader.current != 0.0f) {
    DrawFade();
  }
  renderer.EndScene();
}

void TMainLoop::FadeAndSwitch() {
  // The fader's value and target before this frame's move.
  const float value = fader.current;
  const float target = fader.target;
  if (target > value) {
    // Darkening: the old state is drawn but not updated.
    SetFadeVolumes(value);
    return;
  }
  if (target < value) {
    machine.SwitchToPending();
    machine.UpdateCurrent();
    SetFadeVolumes(value);
    return;
  }
  if (queuedState != nullptr) {
    machine.SetPendingState(queuedState);
    queuedState = nullptr;
    fader.target = 0.0f;
  }
  machine.SwitchToPending();
  machine.UpdateCurrent();
}

void TMainLoop::SetFadeVolumes(float fade) {
  const int32 volume = static_cast<int32>((1.0f - fade) * 10000.0f);
  platform::AudioSetGroupVolume(platform::TAudioGroup::Samples, volume);
  platform::AudioSetGroupVolume(platform::TAudioGroup::Streams, volume);
}

bool TMainLoop::IsShadowedState(const TState* state) const {
  return state != nullptr && (state == &stateGame || state == &stateGameComplete || state == &stateGameOver ||
                              state == &stateTriggered0 || state == &stateTrailer);
}

bool TMainLoop::ShowsCursor(const TState* state) const {
  return !IsShadowedState(state) && state != &stateTriggered1 && state != &stateIntro;
}

void TMainLoop::RenderState() {
  const TState* current = machine.CurrentState();
  if (IsShadowedState(current)) {
    // First into the shadow map from the fixed top-down light (what stands
    // still comes from its kept copy), then to the screen, where receiving
    // effects look the shadow up.
    shadowMap.Render([this] { machine.Render(); });
    shadowMap.End();
    machine.Render();
    return;
  }
  // Outside its pass End does nothing; it keeps a pass left open from
  // becoming the screen's render target.
  shadowMap.End();
  machine.Render();
  if (ShowsCursor(current)) {
    cursor.Render();
  }
}

void TMainLoop::DrawFade() {
  TRenderer::Instance().SetCamera(g_identityCamera);
  fader.quad.Draw(g_identityMatrix);
}

void TMainLoop::PumpMessages() {
  if (!platform::PumpWindowEvents(this)) {
    // Asked to close, or there is no window to play in.
    quit = true;
  }
}

void TMainLoop::OnCloseRequested() { quit = true; }

void TMainLoop::OnFocusChanged(bool active) {
  // The devices belong to the game only while its window is active; on the
  // way back keys and actions restart from zero.
  if (active) {
    TInputSystem::Instance().AcquireAll();
  } else {
    TInputSystem::Instance().UnacquireAll();
  }
}

void TMainLoop::Shutdown() {
  // The capture scene's "Screen" and "Sketch" materials drop their textures
  // before the renderer goes, and the page images of this game are deleted;
  // then the camera and the preview thread stop.
  commandCenter.Shutdown();
  captureProcess.Stop();
}

void TMainLoop::PlaySong(int32 song) {
  for (int32 i = 0; i < kSongCount; ++i) {
    TSoundChannel& channel = songs[i];
    const bool playing = platform::AudioChannelActivity(channel.handle) == platform::TAudioActivity::Playing;
    if (i == song) {
      if (!playing) {
        channel.Play(1.0f);
      }
    } else if (playing) {
      if (i == 0) {
        platform::AudioChannelPause(channel.handle);
      } else {
        platform::AudioChannelStop(channel.handle);
        channel.handle = 0;
      }
    }
  }
}

TTaskRoute ChooseTaskRoute(int32 index, int32 taskCount, bool skipCapture) {
  if (index >= taskCount) {
    return TTaskRoute::Boss;
  }
  if (skipCapture) {
    return index != 0 ? TTaskRoute::GameAtOnce : TTaskRoute::GameBehindFade;
  }
  return TTaskRoute::CommandCenterBehindFade;
}

void TMainLoop::StartTask(int32 index) {
  if (index < 0) {
    LogPrintf("StartTask(%i): there is no such task", index);
    return;
  }
  currentTask = index;
  const bool skipCapture = index < TaskCount() && tasks.GetTask(index).skipCapture;
  const TTaskRoute route = ChooseTaskRoute(index, TaskCount(), skipCapture);
  if (route == TTaskRoute::Boss) {
    LogPrintf("StartTask(%i): the boss", index);
    machine.SetPendingState(&stateBoss);
    return;
  }
  TTask& task = tasks.GetTask(index);
  task.LoadMarkers();
  level.task = &task;
  LogPrintf("StartTask(%i): \"%s\"%s", index, task.name.CStr(), skipCapture ? ", its own page" : "");
  if (route == TTaskRoute::CommandCenterBehindFade) {
    commandCenter.Enter(&task);
    queuedState = &stateCommandCenter;
  } else {
    // The task's page stands in for a capture.
    commandCenter.SetTaskImage(&task);
    if (route == TTaskRoute::GameAtOnce) {
      machine.SetPendingState(&stateGame);
      return;
    }
    queuedState = &stateGame;
  }
  fader.target = 1.0f;
}

bool HasInputChanged(const TInputSystem& input) {
  // Key 255 is left out.
  for (int32 key = 0; key < TInputSystem::kKeyCount - 1; ++key) {
    if (input.keys[key] != input.previousKeys[key]) {
      return true;
    }
  }
  for (int32 i = 0; i < TInputSystem::kActionCount; ++i) {
    if (input.actions[i] != input.previousActions[i]) {
      return true;
    }
  }
  return false;
}

void TMainLoop::CheckAttractMode() {
  if (machine.IsCurrent(&stateTrailer)) {
    idleTime = 0.0f;
    return;
  }
  const TInputSystem& input = TInputSystem::Instance();
  const TSettings& settings = TSettings::Instance();
  if (input.ActionPressed(kTrailerAction)) {
    if (TrailerFileExists(settings.trailerFile)) {
      LeaveForKiosk();
      machine.SetPendingState(&stateTrailer);
    }
    return;
  }
  if (!HasInputChanged(input)) {
    idleTime += frameClock.step;
    if (idleTime > static_cast<float>(settings.trailerWait) && TrailerFileExists(settings.trailerFile)) {
      LeaveForKiosk();
      machine.SetPendingState(&stateTrailer);
    }
    return;
  }
  idleTime = 0.0f;
}

bool TrailerFileExists(const TString& name) {
  // Checked where the trailer is opened, so a file that is found also plays.
  return !name.IsEmpty() && FileExists(GetExeDirectory() + name);
}

void TMainLoop::LeaveForKiosk() {
  // A level in play must end before the screen changes, as the level states
  // end it: every entity deleted, the laser stopped and "Event_EndLevel"
  // broadcast; otherwise its entities and laser would live on behind the
  // next screen.
  const TState* current = machine.CurrentState();
  if (current == &stateGame || current == &stateGameComplete || current == &stateGameOver ||
      current == &stateTriggered0 || current == &stateTriggered1) {
    level.world.DeleteAll();
    level.laser.Stop();
    level.world.BroadcastEndLevel();
  }
}

void TMainLoop::CheckTaskHotkeys() {
  bool designLab = false;
  const int32 chosen = FindHotkeyTask(&tasks.GetTask(0), tasks.GetCount(), TInputSystem::Instance(), &designLab);
  if (chosen < 0) {
    return;
  }
  // No dialog of the started task until the command center is left.
  dialogBox.loaded = false;
  LeaveForKiosk();
  StartTask(chosen);
  const TTask& task = tasks.GetTask(chosen);
  // A task without capture goes straight into its level, built from its own
  // page: the design lab would replace that page with a blank sheet (or a
  // design sheet) and empty the region tree, so it is not opened.
  if (!designLab || task.skipCapture) {
    return;
  }
  commandCenter.SetMode(1);
  commandCenter.SelectDesign(LowestDesign(uint32(task.designMask)));
}

int32 LowestDesign(uint32 designMask) {
  for (int32 k = 0; k < 32; ++k) {
    if ((designMask & (1u << k)) != 0) {
      return k;
    }
  }
  return -1;
}

bool TMainLoop::IsOwnExportFolder(const TString& folder) {
  // The folder itself, not what a link of that name points to.
  std::string path = NativePath(folder).CStr();
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    LogPrintf("Sheet export: %s is %s; no sheets are written there", path.c_str(),
              S_ISLNK(info.st_mode) ? "a link"
              : S_ISDIR(info.st_mode) ? "another user's folder"
                                      : "not a folder");
    return false;
  }
  return true;
}

void TMainLoop::ExportSheets() {
  // The sheets go out only where someone made room for them: no folder, no
  // files and no message. The files are written whole through a temporary
  // file created exclusively, so a link left in the folder is replaced, never
  // followed.
  if (!IsOwnExportFolder(sheetExportFolder)) {
    return;
  }
  const TString folder = PathJoin(sheetExportFolder, "");
  TPrintPage page;
  page.Init(characterScenes, &printer);
  for (int32 i = 0; i < tasks.GetCount(); ++i) {
    TTask& task = tasks.GetTask(i);
    task.LoadMarkers();
    page.SetTask(task);
    page.SaveToFile(folder + SafeFileName(task.name) + ".bmp");
  }
  for (int32 k = 0; k < kDesignKindCount; ++k) {
    page.SetDesign(k);
    page.SaveToFile(folder + SafeFileName(g_designKinds[k].displayName) + ".bmp");
  }
}
