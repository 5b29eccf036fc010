// The screens around the levels on the null renderer: continue codes, the
// title's frames, the front-end states' transitions and the boss's fax.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/HashedIds.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "core/Settings.h"
#include "game/MainLoop.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/ResImage.h"
#include "media/Sound.h"
#include "platform/Image.h"
#include "support/PrivateCupsd.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace {

constexpr int32 kAccept = 8;
constexpr int32 kCancel = 10;

class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().InitNull(1024, 768));
    TSoundManager::Instance().Init(nullptr, true);
    loop = std::make_unique<TMainLoop>();
    loop->queuedState = nullptr;  // the intro Init queued
    loop->fader.current = 0.0f;
    loop->fader.target = 0.0f;
    ASSERT_GE(loop->tasks.GetCount(), 3);
  }

  void TearDown() override {
    Release();
    loop.reset();
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
  }

  // Switches into the state at once, as the loop's switch point does.
  void Enter(TMainLoop::TState* state) {
    loop->machine.SetPendingState(state);
    loop->machine.SwitchToPending();
  }
  // One update of the current state with the action pressed in this
  // snapshot (or none with -1).
  void UpdateWith(int32 action) {
    Release();
    if (action >= 0) {
      TInputSystem::Instance().actions[action] = 1.0f;
    }
    loop->machine.UpdateCurrent();
    Release();
  }
  static void Release() {
    TInputSystem& input = TInputSystem::Instance();
    for (int32 i = 0; i < TInputSystem::kActionCount; ++i) {
      input.actions[i] = 0.0f;
      input.previousActions[i] = 0.0f;
    }
  }

  std::unique_ptr<TMainLoop> loop;
  testfiles::ErrorBoxes errors;

 private:
  testfiles::ScratchLog m_log;
};

TEST_F(FrontEnd, ContinueCodesFinalCodeFirstAndExactMatch) {
  TTaskList& tasks = loop->tasks;
  const TString second = tasks.GetTask(1).continue_;
  ASSERT_FALSE(second.IsEmpty());
  // A task whose code is the final code still leads to the boss: the final
  // code is compared first.
  tasks.GetTask(2).continue_ = "QUARK";
  std::string lowerText(second.CStr());
  for (char& ch : lowerText) {
    if (ch >= 'A' && ch <= 'Z') {
      ch = char(ch - 'A' + 'a');
    }
  }
  const TString lower(lowerText.c_str());
  struct TCase {
    const char* text;
    TContinueChoice::TKind kind;
    int32 task;
  } const cases[] = {
      {"QUARK", TContinueChoice::Boss, -1},
      {"quark", TContinueChoice::Unknown, -1},
      {"QUARKS", TContinueChoice::Unknown, -1},
      {second.CStr(), TContinueChoice::Task, 1},
      {lower.CStr(), TContinueChoice::Unknown, -1},
      {"", TContinueChoice::Unknown, -1},
      {"ZZZZZZ9", TContinueChoice::Unknown, -1},
  };
  for (const TCase& c : cases) {
    const TContinueChoice choice = ChooseContinue(c.text, loop->finalCode.CStr(), tasks);
    EXPECT_EQ(choice.kind, c.kind) << c.text;
    if (c.kind == TContinueChoice::Task) {
      EXPECT_EQ(choice.task, c.task) << c.text;
    }
  }
}

TEST_F(FrontEnd, ContinueEntryOpensWithTheCodeOfWhereThePlayerIs) {
  const int32 count = loop->tasks.GetCount();
  EXPECT_STREQ(ContinueInitialText(-1, loop->tasks, loop->finalCode).CStr(), "");
  EXPECT_STREQ(ContinueInitialText(1, loop->tasks, loop->finalCode).CStr(), loop->tasks.GetTask(1).continue_.CStr());
  EXPECT_STREQ(ContinueInitialText(count, loop->tasks, loop->finalCode).CStr(), "QUARK");
}

TEST_F(FrontEnd, TitleFramesStepAtTheirTimes) {
  struct TCase {
    float t;
    float frame;
  } const cases[] = {{0.0f, 0.0f},  {0.99f, 0.0f}, {1.5f, 0.0f},  {1.84f, 0.0f}, {2.1f, 1.0f},
                     {2.95f, 2.0f}, {3.8f, 3.0f},  {4.65f, 4.0f}, {5.25f, 4.0f}, {9.0f, 4.0f}};
  for (const TCase& c : cases) {
    EXPECT_NEAR(TitleFrame(c.t), c.frame, 1e-3f) << c.t;
  }
  // Each step eases over 0.17 s: half-way through the first step it is
  // between frames 0 and 1.
  const float midway = TitleFrame(1.85f + 0.085f);
  EXPECT_GT(midway, 0.2f);
  EXPECT_LT(midway, 0.8f);
}

// (state, what happens) -> the state made pending or queued next.
TEST_F(FrontEnd, TransitionsOfTheFrontEndStates) {
  TMainLoop& l = *loop;
  const int32 count = l.tasks.GetCount();
  struct TCase {
    const char* name;
    std::function<void()> run;
    TMainLoop::TState* pending;
    TMainLoop::TState* queued;
  };
  const TCase cases[] = {
      {"intro at 5.25 s -> menu",
       [&] {
         Enter(&l.stateIntro);
         l.frameClock.previous = l.frameClock.elapsed + 5240;
         l.frameClock.elapsed += 5250;
         UpdateWith(-1);
       },
       &l.stateMenu, nullptr},
      {"continue: cancel during the entry -> menu",
       [&] {
         Enter(&l.stateContinue);
         UpdateWith(kCancel);
         EXPECT_FALSE(l.textInput.active);
       },
       &l.stateMenu, nullptr},
      {"continue: the final code -> boss at once",
       [&] {
         Enter(&l.stateContinue);
         l.textInput.text = "QUARK";
         UpdateWith(kAccept);
         EXPECT_EQ(l.currentTask, count);
       },
       &l.stateBoss, nullptr},
      {"continue: entry closed, no dialog, no choice -> menu",
       [&] {
         Enter(&l.stateContinue);
         l.textInput.active = false;
         l.stateContinue.choice = -1;
         UpdateWith(-1);
       },
       &l.stateMenu, nullptr},
      {"continue: entry closed, a task chosen -> its command center behind a fade",
       [&] {
         Enter(&l.stateContinue);
         l.textInput.active = false;
         l.stateContinue.choice = 1;
         UpdateWith(-1);
         EXPECT_EQ(l.currentTask, 1);
       },
       nullptr, &l.stateCommandCenter},
      {"boss: cancel -> menu",
       [&] {
         Enter(&l.stateBoss);
         l.dialogBox.machine.SetPendingState(&l.dialogBox.stateOff);
         l.dialogBox.machine.SwitchToPending();
         UpdateWith(kCancel);
       },
       &l.stateMenu, nullptr},
      {"boss: solved and the dialog closed -> menu",
       [&] {
         Enter(&l.stateBoss);
         l.dialogBox.machine.SetPendingState(&l.dialogBox.stateOff);
         l.dialogBox.machine.SwitchToPending();
         l.stateBoss.solved = true;
         UpdateWith(-1);
       },
       &l.stateMenu, nullptr},
      {"menu: cancel ends the program",
       [&] {
         Enter(&l.stateMenu);
         UpdateWith(kCancel);
         EXPECT_TRUE(l.quit);
       },
       nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    l.queuedState = nullptr;
    l.quit = false;
    l.machine.SetPendingState(nullptr);
    l.textInput.active = false;
    c.run();
    EXPECT_EQ(l.machine.PendingState(), c.pending);
    EXPECT_EQ(l.queuedState, c.queued);
  }
}

// Each way out of a screen with the text entry open, the entry closes with
// it: the boss screen later never shows the old entry or hands it the keys
// meant for its menu.
TEST_F(FrontEnd, TheEntryClosesOnEveryWayOutOfItsScreen) {
  TMainLoop& l = *loop;
  const std::string trailer = "trailer-" + std::to_string(getpid()) + ".ogv";
  const std::string trailerPath = std::string(GetExeDirectory().CStr()) + trailer;
  std::ofstream(trailerPath) << "video";  // found, but no video: the trailer gives way to the menu
  TSettings::Instance().trailerFile = trailer.c_str();
  TInputSystem& input = TInputSystem::Instance();
  const auto clearKeys = [&] {
    for (int32 key = 0; key < TInputSystem::kKeyCount; ++key) {
      input.keys[key] = 0;
      input.previousKeys[key] = 0;
    }
  };
  const auto pressTrailerKey = [&] {
    input.actions[TMainLoop::kTrailerAction] = 1.0f;
    l.CheckAttractMode();
    Release();
  };
  const auto pressHotKeyOf = [&](int32 task) {
    input.keys[TMainLoop::kCtrlKey] = 1;
    input.keys[uint8(l.tasks.GetTask(task).key)] = 1;
    l.CheckTaskHotkeys();
    clearKeys();
  };
  const auto openContinue = [&] { Enter(&l.stateContinue); };
  const auto openBossAnswer = [&] {
    Enter(&l.stateBoss);
    l.textInput.Begin("Enter code", "STAR");
  };
  struct TCase {
    const char* name;
    std::function<void()> open;
    std::function<void()> leave;
  };
  const TCase cases[] = {
      {"continue: cancel", openContinue, [&] { UpdateWith(kCancel); }},
      {"continue: the final code", openContinue,
       [&] {
         l.textInput.text = "QUARK";
         UpdateWith(kAccept);
       }},
      {"continue: the kiosk trailer's key", openContinue, pressTrailerKey},
      {"continue: the kiosk trailer after the idle time", openContinue,
       [&] {
         l.idleTime = float(TSettings::Instance().trailerWait) + 1.0f;
         l.CheckAttractMode();
       }},
      {"continue: a task's hot key", openContinue, [&] { pressHotKeyOf(2); }},
      {"boss answer: the kiosk trailer's key", openBossAnswer, pressTrailerKey},
      {"boss answer: a task's hot key", openBossAnswer, [&] { pressHotKeyOf(1); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    l.queuedState = nullptr;
    l.machine.SetPendingState(nullptr);
    c.open();
    ASSERT_TRUE(l.textInput.active);
    c.leave();
    // At once, or behind the fade: the next screen takes over.
    TMainLoop::TState* next = l.machine.PendingState() != nullptr ? l.machine.PendingState() : l.queuedState;
    ASSERT_NE(next, nullptr);
    l.queuedState = nullptr;
    Enter(next);
    EXPECT_FALSE(l.textInput.active);

    // The boss screen: its menu, not an old entry, takes the cancel.
    Enter(&l.stateBoss);
    l.dialogBox.machine.SetPendingState(&l.dialogBox.stateOff);
    l.dialogBox.machine.SwitchToPending();
    EXPECT_FALSE(l.textInput.active);
    UpdateWith(kCancel);
    EXPECT_EQ(l.machine.PendingState(), &l.stateMenu);
  }
  std::remove(trailerPath.c_str());
  TSettings::Instance().trailerFile = "";
}

// The first RECEIVE of a task with hints: the fax box opens at once and
// takes the player's first Escape; the hint says the page prints only once
// the box has closed.
TEST_F(FrontEnd, TheFirstPrintHintWaitsUntilTheFaxBoxHasClosed) {
  TMainLoop& l = *loop;
  TTask& task = l.tasks.GetTask(1);
  ASSERT_TRUE(task.showHintsOnce);
  TCommandCenter& center = l.commandCenter;
  center.Enter(&task);
  l.dialogBox.machine.SetPendingState(&l.dialogBox.stateOff);
  l.dialogBox.machine.SwitchToPending();
  ASSERT_NE(center.hintFlags & 1u, 0u);
  center.HandleItem(kId_RECEIVE, false);
  EXPECT_EQ(center.lastDialog, "capture-screen-first-print");
  const auto frame = [&](int32 action) {
    Release();
    if (action >= 0) {
      TInputSystem::Instance().actions[action] = 1.0f;
    }
    center.Update(0.016f);
    Release();
  };
  for (int32 i = 0; i < 3; ++i) {
    frame(-1);
  }
  ASSERT_TRUE(l.modemBox.IsOpen());
  EXPECT_FALSE(l.dialogBox.IsOpen()) << "no dialog opens under the fax box";
  frame(kCancel);
  bool closed = false;
  for (int32 i = 0; i < 20 && !closed; ++i) {
    frame(-1);
    closed = !l.modemBox.IsOpen();
  }
  ASSERT_TRUE(closed) << "the fax box took the Escape";
  EXPECT_EQ(l.modemBox.choice, TModemBox::kNo);
  frame(-1);
  EXPECT_TRUE(l.dialogBox.IsOpen());
  EXPECT_STREQ(l.dialogBox.DialogName(), "capture-screen-first-print");
}

TEST_F(FrontEnd, BossAnswerOnlyTheExactEightLetters) {
  Enter(&loop->stateBoss);
  EXPECT_STREQ(loop->stateBoss.answer.CStr(), "STARSHIP");
  EXPECT_EQ(loop->stateBoss.answer.Length(), 8);
  struct TCase {
    const char* typed;
    bool solved;
  } const cases[] = {{"STARSHIP", true}, {"STARSHIPS", false}, {"STARSHI", false}, {"QUARK", false}};
  for (const TCase& c : cases) {
    loop->stateBoss.solved = false;
    loop->textInput.Begin("Enter code", c.typed);
    UpdateWith(kAccept);
    EXPECT_EQ(loop->stateBoss.solved, c.solved) << c.typed;
  }
  // An empty answer closes the entry without a verdict.
  loop->stateBoss.solved = false;
  loop->textInput.Begin("Enter code", "");
  UpdateWith(kAccept);
  EXPECT_FALSE(loop->textInput.active);
  EXPECT_FALSE(loop->stateBoss.solved);
}

TEST_F(FrontEnd, TheBossFaxPrintsThePuzzleRowsAsItsFileHoldsThem) {
  if (!testcups::PrivateCupsd::Available()) {
    GTEST_SKIP() << "cupsd is not installed (tools/install-deps.sh brings it)";
  }
  testfiles::ScratchFolder scratch;
  testcups::PrivateCupsd server(scratch.Folder() / "cups");
  std::string error;
  ASSERT_TRUE(server.Start({{"Fax", true}}, &error)) << error;

  Enter(&loop->stateBoss);
  loop->dialogBox.machine.SetPendingState(&loop->dialogBox.stateOff);
  loop->dialogBox.machine.SwitchToPending();
  // A puzzle 5 pixels wide: its rows of 15 bytes lie in the file without
  // padding, bottom row first, blue, green, red.
  constexpr int32 w = 5, h = 3;
  TRefPtr<TResImage> puzzle(new TResImage());
  puzzle->width = w;
  puzzle->height = h;
  puzzle->sizeInBytes = w * h * 3;
  puzzle->pixels.SetCount(w * h * 3);
  for (int32 row = 0; row < h; ++row) {
    for (int32 x = 0; x < w; ++x) {
      uint8* p = &puzzle->pixels[(row * w + x) * 3];
      p[0] = uint8(10 * row + x), p[1] = uint8(100 + x), p[2] = uint8(200 + row);
    }
  }
  loop->stateBoss.puzzleImage = puzzle;
  ASSERT_TRUE(loop->printer.StoreChoice("Fax"));
  // YES on the fax box that RECEIVE opened.
  loop->stateBoss.printPending = true;
  loop->modemBox.choice = TModemBox::kYes;
  UpdateWith(-1);
  EXPECT_FALSE(loop->stateBoss.printPending);

  // The queued page: the puzzle's own rows, top row first, none shifted.
  testcups::TFinishedJob job;
  ASSERT_TRUE(testcups::PrivateCupsd::WaitForCompletedJob("Fax", &job)) << server.ErrorLog();
  EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << server.ErrorLog();
  const std::vector<uint8_t> document = server.Output("Fax");
  platform::TImage page;
  std::string decodeError;
  ASSERT_TRUE(platform::DecodeImage(document.data(), document.size(), &page, &decodeError))
      << decodeError << "\n" << server.ErrorLog();
  ASSERT_EQ(page.width, w);
  ASSERT_EQ(page.height, h);
  ASSERT_EQ(platform::GpuBytesPerPixel(page.format), 4);
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      const uint8* p = &puzzle->pixels[((h - 1 - y) * w + x) * 3];
      const uint8_t* q = &page.bytes[size_t(y * w + x) * 4];  // blue, green, red, alpha or pad
      EXPECT_EQ(q[0], p[0]) << x << "," << y;
      EXPECT_EQ(q[1], p[1]) << x << "," << y;
      EXPECT_EQ(q[2], p[2]) << x << "," << y;
    }
  }
  server.Stop();
  // Later tests of this program find no server.
  setenv("CUPS_SERVER", (scratch.Folder() / "no-server.sock").c_str(), 1);
}

TEST_F(FrontEnd, NewGameWithoutTasksSaysSoAndTheTitleStays) {
  // A missing or broken "tasks.xml" leaves no task: NEW GAME went straight to
  // the boss. It now shows "no-tasks" over the title and starts nothing.
  TMainLoop& l = *loop;
  l.tasks.count = 0;
  Enter(&l.stateMenu);
  l.mainMenu.hovered = l.mainMenu.FindItem(kId_NEWGAME);
  ASSERT_GE(l.mainMenu.hovered, 0);
  testfiles::ScratchLog log;
  UpdateWith(kAccept);
  EXPECT_EQ(l.machine.PendingState(), nullptr);
  EXPECT_EQ(l.queuedState, nullptr);
  EXPECT_EQ(l.currentTask, -1);
  EXPECT_EQ(log.Count("there is no task to start"), 1) << log.Text();
  EXPECT_EQ(log.Count("Showing dialog \"no-tasks\""), 1) << log.Text();
  // The dialog opens over the title and holds it: accept turns its page,
  // and the menu behind it picks nothing. The pointer has left the item.
  l.mainMenu.hovered = -1;
  UpdateWith(-1);
  ASSERT_TRUE(l.dialogBox.IsOpen());
  EXPECT_STREQ(l.dialogBox.DialogName(), "no-tasks");
  EXPECT_TRUE(l.dialogBox.modal);
  for (int32 frame = 0; frame < 600 && l.dialogBox.IsOpen(); ++frame) {
    l.frameClock.step = 0.05f;
    UpdateWith(frame % 2 == 0 ? kAccept : -1);
  }
  EXPECT_FALSE(l.dialogBox.IsOpen());
  EXPECT_EQ(l.machine.PendingState(), nullptr);
  EXPECT_EQ(l.queuedState, nullptr);
  EXPECT_EQ(log.Count("TState_Menu: new game"), 1) << log.Text();
  EXPECT_FALSE(l.quit);
}

TEST_F(FrontEnd, TrailerThatCannotStartGoesBackToTheMenu) {
  TSettings::Instance().trailerFile = "no-such-trailer.webm";
  EXPECT_FALSE(TrailerFileExists(TSettings::Instance().trailerFile));
  Enter(&loop->stateTrailer);
  EXPECT_EQ(loop->machine.PendingState(), &loop->stateMenu);
  EXPECT_EQ(loop->stateTrailer.video.graph, nullptr);
  TSettings::Instance().trailerFile = "";
  EXPECT_FALSE(TrailerFileExists(TSettings::Instance().trailerFile));
}

}  // namespace
