// The screens around the levels: the title sequence, the title menu, the
// continue-code entry, the boss puzzle and the kiosk trailer.
#include <cmath>
#include <cstring>

#include "core/HashedIds.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "core/Settings.h"
#include "game/MainLoop.h"
#include "media/Camera.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "platform/Audio.h"

namespace {

constexpr int32 kAcceptAction = 8;
constexpr int32 kCancelAction = 10;

// Frame 4.25, where the title rests behind the menu.
constexpr uint32 kTitleRestTime = 1088;

bool ActionPressed(int32 action) { return TInputSystem::Instance().ActionPressed(action); }

// A modal dialog keeps its screen waiting until it closes.
bool DialogHolds(const TDialogBox& box) { return box.IsOpen() && box.modal; }

void PoseAt(TSceneInstance& scene, uint32 time) {
  scene.QueueAnimation(time, 1.0f);
  scene.Update(g_identityMatrix);
}

// The dialogs these screens open are logged, so a run can be followed in
// "Log.txt".
void ShowDialog(TDialogBox& box, const char* name) {
  LogPrintf("Showing dialog \"%s\"", name);
  box.Show(name);
}

void SetAllVolumes(int32 volume) {
  platform::AudioSetGroupVolume(platform::TAudioGroup::Samples, volume);
  platform::AudioSetGroupVolume(platform::TAudioGroup::Streams, volume);
}

// The menu as it opens: nothing hovered and no item's scene node showing.
void ResetMenu(TMenu& menu) {
  menu.hovered = -1;
  for (int32 i = 0; i < menu.itemCount; ++i) {
    if (menu.items[i].showNode != nullptr) {
      menu.items[i].showNode->visible = false;
    }
  }
  menu.Redraw();
}

}  // namespace

float TitleFrame(float t) {
  if (t < 1.0f) {
    return 0.0f;
  }
  const float m = std::min((t - 1.0f) / 4.25f, 1.0f);
  const float steps = 5.0f * m;
  const float whole = std::floor(steps);
  const float frame = (whole - 1.0f) + SmoothStep(0.0f, 0.2f, std::fmod(steps, 1.0f));
  return std::max(frame, 0.0f);
}

TContinueChoice ChooseContinue(const char* text, const char* finalCode, const TTaskList& tasks) {
  TContinueChoice choice;
  if (std::strcmp(text, finalCode) == 0) {
    choice.kind = TContinueChoice::Boss;
    return choice;
  }
  choice.task = tasks.Find(text);
  choice.kind = choice.task >= 0 ? TContinueChoice::Task : TContinueChoice::Unknown;
  return choice;
}

TString ContinueInitialText(int32 currentTask, const TTaskList& tasks, const TString& finalCode) {
  if (currentTask == tasks.GetCount()) {
    return finalCode;
  }
  if (currentTask >= 0 && currentTask < tasks.GetCount()) {
    return tasks.GetTask(currentTask).continue_;
  }
  return TString();
}

void TMainLoop::RenderTitle() {
  TRenderer::Instance().SetCamera(titleScene.GetCamera());
  titleScene.Render();
}

void TMainLoop::RenderTextInput() {
  if (!textInput.active) {
    return;
  }
  TRenderer::Instance().SetCamera(g_screenCamera);
  textInput.promptQuads.Draw(g_identityMatrix);
  textInput.textQuads.Draw(g_identityMatrix);
}

// --- the title sequence ----------------------------------------------------

void TMainLoop::TState_Intro::Enter() {
  TMainLoop& loop = *Owner();
  PoseAt(loop.titleScene, 0);
  start = double(loop.frameClock.elapsed) / 1000.0;
  menuVisible = false;
}

void TMainLoop::TState_Intro::Update() {
  TMainLoop& loop = *Owner();
  const double t = double(loop.frameClock.elapsed) / 1000.0 - start;
  const double t0 = double(loop.frameClock.previous) / 1000.0 - start;
  if (t0 < 1.0 && t >= 1.0) {
    loop.PlaySong(0);
  }
  PoseAt(loop.titleScene, uint32(TitleFrame(float(t)) * 256.0f));
  if (float(t) >= 4.4f) {
    menuVisible = true;
  }
  if (t >= 5.25) {
    loop.machine.SetPendingState(&loop.stateMenu);
  }
}

void TMainLoop::TState_Intro::Render() {
  TMainLoop& loop = *Owner();
  loop.RenderTitle();
  if (menuVisible) {
    loop.mainMenu.Render();
  }
}

void TMainLoop::TState_Intro::Exit() { PoseAt(Owner()->titleScene, kTitleRestTime); }

// --- the title menu ----------------------------------------------------------

void TMainLoop::TState_Menu::Enter() {
  TMainLoop& loop = *Owner();
  LogLine("TState_Menu::Enter()");
  loop.PlaySong(0);
  ResetMenu(loop.mainMenu);
  showingDialog = false;
  // The page images of an earlier game go: a new game or a continue code
  // starts from its own pages.
  loop.commandCenter.DeleteTempSchematics();
}

void TMainLoop::TState_Menu::Update() {
  TMainLoop& loop = *Owner();
  if (showingDialog) {
    loop.dialogBox.Update(loop.frameClock.step);
    if (DialogHolds(loop.dialogBox)) {
      return;
    }
    showingDialog = loop.dialogBox.IsOpen();
  }
  const uint32 id = loop.mainMenu.Update();
  if (id == kId_NEWGAME) {
    if (loop.TaskCount() == 0) {
      // Without a task a new game would go straight to the boss; the list's
      // loader has logged why it is empty.
      LogPrintf("TState_Menu: new game, but there is no task to start");
      ShowDialog(loop.dialogBox, "no-tasks");
      showingDialog = true;
      return;
    }
    LogPrintf("TState_Menu: new game");
    loop.StartTask(0);
  } else if (id == kId_CONTINUE) {
    loop.machine.SetPendingState(&loop.stateContinue);
  } else if (id == kId_QUIT || ActionPressed(kCancelAction)) {
    loop.quit = true;
  }
}

void TMainLoop::TState_Menu::Render() {
  TMainLoop& loop = *Owner();
  loop.RenderTitle();
  loop.mainMenu.Render();
  if (showingDialog) {
    loop.dialogBox.Render();
  }
}

// --- the continue code -------------------------------------------------------

void TMainLoop::TState_Continue::Enter() {
  TMainLoop& loop = *Owner();
  const TString initial = ContinueInitialText(loop.currentTask, loop.tasks, loop.finalCode);
  choice = -1;
  LogLine("TState_Continue::Enter()");
  loop.textInput.Begin("Enter continue code", initial.CStr());
}

void TMainLoop::TState_Continue::Update() {
  TMainLoop& loop = *Owner();
  loop.dialogBox.Update(loop.frameClock.step);
  if (loop.textInput.active) {
    loop.textInput.Update(loop.frameClock.step);
    if (loop.textInput.active) {
      if (ActionPressed(kCancelAction)) {
        loop.textInput.active = false;
        loop.machine.SetPendingState(&loop.stateMenu);
      }
      return;
    }
    // Accepted.
    const TContinueChoice picked = ChooseContinue(loop.textInput.text.CStr(), loop.finalCode.CStr(), loop.tasks);
    LogPrintf("TState_Continue: code \"%s\"", loop.textInput.text.CStr());
    switch (picked.kind) {
      case TContinueChoice::Boss:
        loop.StartTask(loop.tasks.GetCount());
        break;
      case TContinueChoice::Task:
        choice = picked.task;
        loop.announceTask = true;
        ShowDialog(loop.dialogBox, "continue-valid");
        break;
      case TContinueChoice::Unknown:
        ShowDialog(loop.dialogBox, "continue-invalid");
        break;
    }
    return;
  }
  // The box switches states only at the start of its update, so a dialog
  // just shown is open by now.
  if (DialogHolds(loop.dialogBox)) {
    return;
  }
  if (choice < 0) {
    loop.machine.SetPendingState(&loop.stateMenu);
  } else {
    loop.StartTask(choice);
  }
}

// The entry belongs to this screen: left open, the next screen that uses it
// would show it and hand it the player's keys.
void TMainLoop::TState_Continue::Exit() { Owner()->textInput.active = false; }

void TMainLoop::TState_Continue::Render() {
  TMainLoop& loop = *Owner();
  loop.RenderTitle();
  loop.mainMenu.Render();
  loop.RenderTextInput();
  loop.dialogBox.Render();
}

// --- the boss ------------------------------------------------------------------

void TMainLoop::TState_Boss::Enter() {
  TMainLoop& loop = *Owner();
  loop.PlaySong(2);
  bossMenu.Load("BOSS", nullptr);
  bossMenu.SetLabelText(kId_CONTINUECODE, loop.finalCode.CStr());
  ResetMenu(bossMenu);
  scene.Instantiate(TResManager::Get<TResScene>("commandCenterBack.sce").Get(), "ROOT");
  scene.Update(g_identityMatrix);
  solved = false;
  answer = kBossAnswer;
  printPending = false;
  puzzleImage = TResManager::Get<TResImage>("BossPuzzle.img");
  ShowDialog(loop.dialogBox, "boss-intro");
}

void TMainLoop::TState_Boss::Update() {
  TMainLoop& loop = *Owner();
  const float step = loop.frameClock.step;
  loop.dialogBox.Update(step, loop.modemBox.IsOpenOrOpening());
  loop.modemBox.Update(step);
  if (loop.textInput.active) {
    loop.textInput.Update(step);
    if (loop.textInput.active) {
      if (ActionPressed(kCancelAction)) {
        loop.textInput.active = false;
      }
      return;
    }
    const TString& typed = loop.textInput.text;
    if (typed.Length() == 0) {
      return;
    }
    if (std::strcmp(typed.CStr(), answer.CStr()) == 0) {
      LogPrintf("TState_Boss: solved");
      ShowDialog(loop.dialogBox, "boss-correct");
      solved = true;
    } else {
      ShowDialog(loop.dialogBox, "boss-wrong");
    }
    return;
  }
  if (DialogHolds(loop.dialogBox) || loop.modemBox.IsOpen()) {
    return;
  }
  if (solved) {
    loop.machine.SetPendingState(&loop.stateMenu);
    return;
  }
  if (printPending) {
    const TResImage* image = puzzleImage.Get();
    if (loop.modemBox.choice == TModemBox::kYes && image != nullptr && !image->pixels.IsEmpty()) {
      // The file's rows lie unpadded: hand the printer their true length,
      // so a picture of any width is read within its block.
      loop.printer.PrintImage(image->width, image->height, image->pixels.Data(), image->width * 3);
    }
    printPending = false;
    return;
  }
  const uint32 id = bossMenu.Update();
  if (id == kId_RECEIVE) {
    loop.modemBox.OpenIncoming();
    printPending = true;
  } else if (id == kId_ENTERCODE) {
    LogPrintf("TState_Boss: the answer entry opens");
    loop.textInput.Begin("Enter code", "");
  } else if (id == kId_EXIT || ActionPressed(kCancelAction)) {
    loop.machine.SetPendingState(&loop.stateMenu);
  }
}

void TMainLoop::TState_Boss::Render() {
  TMainLoop& loop = *Owner();
  TRenderer::Instance().SetCamera(scene.GetCamera());
  scene.Render();
  bossMenu.Render();
  loop.dialogBox.Render();
  loop.RenderTextInput();
  loop.modemBox.Render();
}

void TMainLoop::TState_Boss::Exit() {
  Owner()->textInput.active = false;
  puzzleImage = nullptr;
  TResManager::Instance().PurgeUnused();
  TResManager::Instance().PurgeUnused();
}

// --- the kiosk trailer ---------------------------------------------------------

void TMainLoop::TState_Trailer::Enter() {
  TMainLoop& loop = *Owner();
  SetAllVolumes(0);
  // Start logs why a video cannot play; the screen then shows nothing until
  // the menu takes over at the next frame.
  if (!video.Start(TSettings::Instance().trailerFile)) {
    loop.machine.SetPendingState(&loop.stateMenu);
  }
}

void TMainLoop::TState_Trailer::Update() {
  TMainLoop& loop = *Owner();
  if (video.graph != nullptr) {
    video.graph->Update();
  }
  if (ActionPressed(kAcceptAction) || ActionPressed(kCancelAction)) {
    loop.machine.SetPendingState(&loop.stateMenu);
  }
}

void TMainLoop::TState_Trailer::Render() {
  TRenderer::Instance().SetCamera(g_identityCamera);
  video.batch.Draw(g_identityMatrix);
}

void TMainLoop::TState_Trailer::Exit() {
  if (video.graph != nullptr) {
    video.graph->Stop();
  }
  video.batch.Begin();
  video.batch.End();
  video.material.Release();
  TResManager::Instance().PurgeUnused();
  TResManager::Instance().PurgeUnused();
  SetAllVolumes(10000);
}
