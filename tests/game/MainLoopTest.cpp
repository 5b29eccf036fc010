// The main loop on the null renderer and OpenAL Soft's loopback output: the
// fade-and-switch rule, whole frames, songs, task routing, the kiosk checks
// and the window's events.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "core/Settings.h"
#include "capture/DesignKind.h"
#include "game/MainLoop.h"
#include "media/Renderer.h"
#include "platform/Audio.h"
#include "platform/Window.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"
#include "support/SdlEvents.h"

namespace {

namespace fs = std::filesystem;

using TState = TMainLoop::TState;

// Every key and action of the input snapshot, now and before, back to zero.
void ClearInputSnapshot() {
  TInputSystem& input = TInputSystem::Instance();
  std::fill(std::begin(input.keys), std::end(input.keys), 0);
  std::fill(std::begin(input.previousKeys), std::end(input.previousKeys), 0);
  std::fill(std::begin(input.actions), std::end(input.actions), 0.0f);
  std::fill(std::begin(input.previousActions), std::end(input.previousActions), 0.0f);
}

// A state that writes what happens to it into a shared trace: "A+" Enter,
// "Au" Update, "Ar" Render, "A-" Exit.
class TProbeState : public TState {
 public:
  TProbeState(std::string* trace, char name) : m_trace(trace), m_name(name) {}
  void Enter() override { Record('+'); }
  void Update() override { Record('u'); }
  void Render() override { Record('r'); }
  void Exit() override { Record('-'); }

 private:
  void Record(char what) {
    if (!m_trace->empty()) {
      *m_trace += ' ';
    }
    *m_trace += m_name;
    *m_trace += what;
  }
  std::string* m_trace;
  char m_name;
};

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().InitNull(1024, 768));
    TSoundManager::Instance().Init(nullptr, true);
    loop = std::make_unique<TMainLoop>();
  }

  void TearDown() override {
    loop.reset();
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
  }

  static void SetVolumes(int32 volume) {
    platform::AudioSetGroupVolume(platform::TAudioGroup::Samples, volume);
    platform::AudioSetGroupVolume(platform::TAudioGroup::Streams, volume);
  }
  static int32 SampleVolume() { return platform::AudioGetGroupVolume(platform::TAudioGroup::Samples); }
  static int32 StreamVolume() { return platform::AudioGetGroupVolume(platform::TAudioGroup::Streams); }

  // A frame `ms` milliseconds after the last one handed in.
  void Frame(uint32 ms) {
    m_ticks += ms;
    loop->RunFrame(m_ticks);
  }
  void StartClock() {
    m_ticks = 100000;
    loop->frameClock.Start(m_ticks);
    loop->frameClock.elapsed = 0;
  }

  std::unique_ptr<TMainLoop> loop;
  testfiles::ErrorBoxes errors;
  std::string trace;
  TProbeState a{&trace, 'A'};
  TProbeState b{&trace, 'B'};
  TProbeState c{&trace, 'C'};

 private:
  // What the loop logs goes to a file of the test's own.
  testfiles::ScratchLog m_log;
  uint32 m_ticks = 0;
};

TEST_F(MainLoopTest, InitLoadsTheSongsAndQueuesTheIntroBehindABlackScreen) {
  EXPECT_TRUE(errors.Messages().empty()) << errors.Messages().front();
  EXPECT_EQ(loop->queuedState, &loop->stateIntro);
  EXPECT_EQ(loop->machine.CurrentState(), nullptr);
  EXPECT_EQ(loop->fader.current, 1.0f);
  EXPECT_EQ(loop->fader.target, 1.0f);
  EXPECT_EQ(loop->fader.speed, 4.0f);
  EXPECT_EQ(loop->currentTask, -1);
  EXPECT_TRUE(loop->announceTask);
  EXPECT_FALSE(loop->quit);
  EXPECT_STREQ(loop->finalCode.CStr(), "QUARK");
  const char* songs[] = {"TitleSong.ogg", "MenuSong.ogg", "RecruitSong.ogg", "SongA.ogg"};
  for (int32 i = 0; i < TMainLoop::kSongCount; ++i) {
    ASSERT_TRUE(loop->songs[i].sound) << songs[i];
    EXPECT_STREQ(loop->songs[i].sound->GetName().CStr(), songs[i]);
    EXPECT_TRUE(loop->songs[i].sound->IsStream()) << songs[i];
  }
  ASSERT_TRUE(loop->levelCompleteSound.sound);
  EXPECT_STREQ(loop->levelCompleteSound.sound->GetName().CStr(), "LevelEndSucceeded.ogg");
  ASSERT_TRUE(loop->levelFailedSound.sound);
  EXPECT_STREQ(loop->levelFailedSound.sound->GetName().CStr(), "LevelEndFailed.wav");
  // Every design kind has its character, skinned and ready to draw.
  for (const TCharacterScene& character : loop->characterScenes) {
    ASSERT_NE(character.bodyMesh, nullptr) << character.name.CStr();
    EXPECT_EQ(character.bodyMesh->skinVertices.Count(), character.bodyMesh->vertices.Count());
    EXPECT_GE(character.framePoints.Count(), 3);
  }
}

// One frame of the rule from a given start, and what it must leave.
struct TSwitchCase {
  const char* what;
  float value;    // the fader's value before the frame
  float target;   // its target
  char current;   // '.' none, else the probe's name
  char pending;
  char queued;
  const char* trace;  // what the states saw
  char currentAfter;
  char pendingAfter;
  char queuedAfter;
  float targetAfter;
  int32 volume;  // both global volumes afterwards; 1234 = untouched
};

TEST_F(MainLoopTest, FadeAndSwitchRule) {
  const TSwitchCase cases[] = {
      // Darkening: nothing is updated and nothing switches; the volumes
      // follow the fade from its value before the move.
      {"darkening", 0.5f, 1.0f, 'A', '.', '.', "", 'A', '.', '.', 1.0f, 5000},
      {"darkening, pending waits", 0.25f, 1.0f, 'A', 'B', '.', "", 'A', 'B', '.', 1.0f, 7500},
      {"darkening, queued waits", 0.0f, 1.0f, 'A', '.', 'B', "", 'A', '.', 'B', 1.0f, 10000},
      {"darkening, volume truncated", 0.00001f, 1.0f, 'A', '.', '.', "", 'A', '.', '.', 1.0f, 9999},
      // Brightening: a pending state switches in, the current one updates.
      {"brightening", 0.75f, 0.0f, 'A', '.', '.', "Au", 'A', '.', '.', 0.0f, 2500},
      {"brightening, pending", 0.75f, 0.0f, 'A', 'B', '.', "A- B+ Bu", 'B', '.', '.', 0.0f, 2500},
      {"brightening, queued waits", 0.5f, 0.0f, 'A', '.', 'B', "Au", 'A', '.', 'B', 0.0f, 5000},
      // Steady: a queued state becomes pending and the fade turns back; the
      // volumes stay as they are.
      {"steady", 0.0f, 0.0f, 'A', '.', '.', "Au", 'A', '.', '.', 0.0f, 1234},
      {"steady, pending", 0.0f, 0.0f, 'A', 'B', '.', "A- B+ Bu", 'B', '.', '.', 0.0f, 1234},
      {"steady black, queued", 1.0f, 1.0f, 'A', '.', 'B', "A- B+ Bu", 'B', '.', '.', 0.0f, 1234},
      {"steady black, queued over pending", 1.0f, 1.0f, 'A', 'C', 'B', "A- B+ Bu", 'B', '.', '.', 0.0f, 1234},
      {"steady black, first state", 1.0f, 1.0f, '.', '.', 'B', "B+ Bu", 'B', '.', '.', 0.0f, 1234},
      {"steady, nothing current", 0.0f, 0.0f, '.', '.', '.', "", '.', '.', '.', 0.0f, 1234},
  };
  for (const TSwitchCase& test : cases) {
    SCOPED_TRACE(test.what);
    // A fresh loop each time: the machine has no way back to no state.
    loop = std::make_unique<TMainLoop>();
    auto probe = [this](char name) -> TState* {
      switch (name) {
        case 'A':
          return &a;
        case 'B':
          return &b;
        case 'C':
          return &c;
        default:
          return nullptr;
      }
    };
    if (test.current != '.') {
      loop->machine.SetPendingState(probe(test.current));
      loop->machine.SwitchToPending();
    }
    loop->machine.SetPendingState(probe(test.pending));
    loop->queuedState = probe(test.queued);
    loop->fader.current = test.value;
    loop->fader.target = test.target;
    SetVolumes(1234);
    trace.clear();

    loop->FadeAndSwitch();

    EXPECT_EQ(trace, test.trace);
    EXPECT_EQ(loop->machine.CurrentState(), probe(test.currentAfter));
    EXPECT_EQ(loop->machine.PendingState(), probe(test.pendingAfter));
    EXPECT_EQ(loop->queuedState, probe(test.queuedAfter));
    EXPECT_EQ(loop->fader.target, test.targetAfter);
    EXPECT_EQ(loop->fader.current, test.value) << "the rule never moves the fader itself";
    EXPECT_EQ(SampleVolume(), test.volume);
    EXPECT_EQ(StreamVolume(), test.volume);
    if (test.currentAfter != '.') {
      EXPECT_EQ(loop->machine.CurrentState()->Owner(), loop.get());
    }
  }
}

TEST_F(MainLoopTest, FirstFramesSwitchToTheIntroAndFadeInWithinAQuarterSecond) {
  StartClock();
  Frame(25);
  EXPECT_EQ(loop->machine.CurrentState(), &loop->stateIntro);
  EXPECT_EQ(loop->stateIntro.Owner(), loop.get());
  EXPECT_EQ(loop->queuedState, nullptr);
  EXPECT_EQ(loop->fader.target, 0.0f);
  EXPECT_FLOAT_EQ(loop->fader.current, 0.9f);
  for (int frame = 2; frame <= 9; ++frame) {
    Frame(25);
  }
  EXPECT_GT(loop->fader.current, 0.0f);
  Frame(25);
  Frame(25);
  EXPECT_EQ(loop->fader.current, 0.0f);
  // The last moving frame set the volumes from its value before the move.
  EXPECT_LT(SampleVolume(), 10000);
  EXPECT_GE(SampleVolume(), 9000);
}

TEST_F(MainLoopTest, QueuedStateChangesBehindABlackScreen) {
  StartClock();
  loop->queuedState = &a;
  Frame(16);  // the intro's place is taken by A at once
  ASSERT_EQ(loop->machine.CurrentState(), &a);
  while (loop->fader.current > 0.0f) {
    Frame(16);
  }
  trace.clear();

  // Queued while clear: the next frames darken; A is drawn, not updated.
  loop->queuedState = &b;
  loop->fader.target = 1.0f;
  Frame(50);
  EXPECT_EQ(trace, "Ar");
  trace.clear();
  // A state set pending while darkening waits too.
  loop->machine.SetPendingState(&c);
  Frame(50);
  Frame(50);
  Frame(50);
  Frame(50);
  EXPECT_EQ(trace, "Ar Ar Ar Ar");
  EXPECT_EQ(loop->fader.current, 1.0f);
  trace.clear();

  // The first frame at black enters the queued state (over the pending one)
  // and updates it; then the screen brightens while it updates.
  Frame(50);
  EXPECT_EQ(trace, "A- B+ Bu Br");
  EXPECT_EQ(loop->fader.target, 0.0f);
  EXPECT_EQ(loop->machine.PendingState(), nullptr);
  trace.clear();
  Frame(50);
  EXPECT_EQ(trace, "Bu Br");
}

TEST_F(MainLoopTest, PendingStateTakesEffectOnTheNextFrame) {
  StartClock();
  Frame(16);
  loop->fader.current = 0.0f;
  loop->fader.target = 0.0f;
  loop->machine.SetPendingState(&a);
  Frame(16);
  EXPECT_EQ(trace, "A+ Au Ar");
  EXPECT_EQ(loop->fader.current, 0.0f);
}

TEST_F(MainLoopTest, RenderPassesAndCursorByState) {
  const struct {
    const char* name;
    const TState* state;
    bool shadowed;
    bool cursor;
  } cases[] = {
      {"Intro", &loop->stateIntro, false, false},
      {"Menu", &loop->stateMenu, false, true},
      {"Continue", &loop->stateContinue, false, true},
      {"CommandCenter", &loop->stateCommandCenter, false, true},
      {"Game", &loop->stateGame, true, false},
      {"GameComplete", &loop->stateGameComplete, true, false},
      {"GameOver", &loop->stateGameOver, true, false},
      {"Triggered0", &loop->stateTriggered0, true, false},
      {"Triggered1", &loop->stateTriggered1, false, false},
      {"Boss", &loop->stateBoss, false, true},
      {"Trailer", &loop->stateTrailer, true, false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(loop->IsShadowedState(test.state), test.shadowed) << test.name;
    EXPECT_EQ(loop->ShowsCursor(test.state), test.cursor) << test.name;
  }
}

TEST_F(MainLoopTest, ALostDeviceFrameOnlyRunsTheClock) {
  StartClock();
  Frame(16);
  loop->fader.current = 0.0f;
  loop->fader.target = 1.0f;
  loop->machine.SetPendingState(&a);
  // A scene left open makes BeginScene fail, as a lost device does.
  ASSERT_TRUE(TRenderer::Instance().BeginScene());
  Frame(40);
  EXPECT_EQ(trace, "");
  EXPECT_EQ(loop->fader.current, 0.0f);
  EXPECT_FLOAT_EQ(loop->frameClock.step, 0.04f);
  TRenderer::Instance().EndScene();
}

TEST_F(MainLoopTest, PlaySongPausesTheTitleSongAndStopsTheOthers) {
  ASSERT_TRUE(platform::AudioIsOpen());
  auto activity = [this](int32 i) { return platform::AudioChannelActivity(loop->songs[i].handle); };
  using platform::TAudioActivity;

  loop->PlaySong(0);
  EXPECT_EQ(activity(0), TAudioActivity::Playing);
  const uint32 titleHandle = loop->songs[0].handle;

  loop->PlaySong(1);
  EXPECT_EQ(activity(0), TAudioActivity::Paused);
  EXPECT_EQ(loop->songs[0].handle, titleHandle);
  EXPECT_EQ(activity(1), TAudioActivity::Playing);

  // The title song resumes; the menu song stops and forgets its channel, so
  // it starts from its beginning next time.
  loop->PlaySong(0);
  EXPECT_EQ(activity(0), TAudioActivity::Playing);
  EXPECT_EQ(loop->songs[0].handle, titleHandle);
  EXPECT_EQ(loop->songs[1].handle, 0u);

  // Asking for the song that plays changes nothing.
  loop->PlaySong(0);
  EXPECT_EQ(activity(0), TAudioActivity::Playing);

  loop->PlaySong(3);
  loop->PlaySong(-1);
  EXPECT_EQ(activity(0), TAudioActivity::Paused);
  EXPECT_EQ(loop->songs[3].handle, 0u);
}

TEST(TaskRoute, ByIndexCountAndCapture) {
  const struct {
    int32 index;
    int32 count;
    bool skipCapture;
    TTaskRoute route;
  } cases[] = {
      {0, 5, false, TTaskRoute::CommandCenterBehindFade},
      {3, 5, false, TTaskRoute::CommandCenterBehindFade},
      {0, 5, true, TTaskRoute::GameBehindFade},
      {3, 5, true, TTaskRoute::GameAtOnce},
      {5, 5, false, TTaskRoute::Boss},
      {5, 5, true, TTaskRoute::Boss},
      {0, 0, false, TTaskRoute::Boss},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ChooseTaskRoute(test.index, test.count, test.skipCapture), test.route)
        << test.index << " of " << test.count << (test.skipCapture ? " skipping the capture" : "");
  }
}

TEST_F(MainLoopTest, StartTaskAtTheTaskCountEntersTheBossAtOnce) {
  loop->fader.current = 0.0f;
  loop->fader.target = 0.0f;
  loop->queuedState = nullptr;
  const int32 count = loop->tasks.GetCount();
  loop->StartTask(count);
  EXPECT_EQ(loop->currentTask, count);
  EXPECT_EQ(loop->machine.PendingState(), &loop->stateBoss);
  EXPECT_EQ(loop->queuedState, nullptr);
  EXPECT_EQ(loop->fader.target, 0.0f);
}

TEST_F(MainLoopTest, DebugTaskOpensItsCommandCenterWithItsLevelsMarks) {
  ASSERT_GT(loop->tasks.GetCount(), 1);
  ASSERT_TRUE(loop->OpenDebugTask(1));
  EXPECT_EQ(loop->currentTask, 1);
  EXPECT_EQ(loop->queuedState, &loop->stateCommandCenter);
  // The level TRANSMIT starts is this task's, with its marks.
  ASSERT_EQ(loop->level.task, &loop->tasks.GetTask(1));
  EXPECT_GT(loop->level.task->markers.count, 0);
  EXPECT_FALSE(loop->OpenDebugTask(loop->tasks.GetCount()));
}

TEST_F(MainLoopTest, ExportsEverySheetOnlyIntoAnExistingFolder) {
  ASSERT_GT(loop->tasks.GetCount(), 0);
  testfiles::ScratchFolder scratch;
  loop->sheetExportFolder = TString((scratch.Folder() / "missing/").string().c_str());
  loop->ExportSheets();
  EXPECT_FALSE(fs::exists(scratch.Folder() / "missing"));

  loop->sheetExportFolder = TString((scratch.Folder().string() + "/").c_str());
  loop->ExportSheets();
  std::vector<std::string> expected;
  for (int32 i = 0; i < loop->tasks.GetCount(); ++i) {
    expected.push_back(std::string(SafeFileName(loop->tasks.GetTask(i).name).CStr()) + ".bmp");
  }
  for (int32 k = 0; k < kDesignKindCount; ++k) {
    expected.push_back(std::string(SafeFileName(g_designKinds[k].displayName).CStr()) + ".bmp");
  }
  for (const std::string& name : expected) {
    std::ifstream in(scratch.Folder() / name, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_TRUE(magic[0] == 'B' && magic[1] == 'M') << name;
  }
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(scratch.Folder()), fs::directory_iterator())), expected.size());
}

// The export folder lies where every user may write: a task name does not
// lead out of it, a link or another user's folder is not written into, and a
// link planted in the folder is replaced, never followed.
TEST_F(MainLoopTest, ExportsSheetsOnlyIntoAFolderOfThePlayersOwnAndNeverThroughALink) {
  ASSERT_GT(loop->tasks.GetCount(), 1);
  testfiles::ScratchFolder scratch;
  const fs::path exportFolder = scratch.Folder() / "export";
  const fs::path elsewhere = scratch.Folder() / "elsewhere";
  fs::create_directory(exportFolder);
  fs::create_directory(elsewhere);
  scratch.Write("elsewhere/victim.bmp", "another user's file");
  loop->tasks.GetTask(0).name = "../escaped";
  const std::string planted = std::string(SafeFileName(loop->tasks.GetTask(1).name).CStr()) + ".bmp";
  fs::create_symlink(elsewhere / "victim.bmp", exportFolder / planted);

  // A link to a folder, and another user's folder: nothing is written.
  fs::create_directory_symlink(elsewhere, scratch.Folder() / "link");
  loop->sheetExportFolder = TString((scratch.Folder() / "link/").string().c_str());
  EXPECT_FALSE(TMainLoop::IsOwnExportFolder(loop->sheetExportFolder));
  loop->ExportSheets();
  EXPECT_EQ(scratch.List("elsewhere"), std::vector<std::string>{"victim.bmp"});
  const fs::path foreign = scratch.Folder() / "foreign";
  fs::create_directory(foreign);
  const uid_t otherUser = ::geteuid() == 0 ? 65534 : 0;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(foreign.c_str(), otherUser, otherUser), 0);
    fs::permissions(foreign, fs::perms::all);
  }
  const std::string foreignFolder = ::geteuid() == 0 ? foreign.string() + "/" : std::string("/");
  EXPECT_FALSE(TMainLoop::IsOwnExportFolder(foreignFolder.c_str()));
  loop->sheetExportFolder = TString(foreignFolder.c_str());
  loop->ExportSheets();
  EXPECT_TRUE(fs::is_empty(foreign));
  EXPECT_FALSE(TMainLoop::IsOwnExportFolder((scratch.Folder() / "elsewhere/victim.bmp").string().c_str()));
  EXPECT_FALSE(TMainLoop::IsOwnExportFolder((scratch.Folder() / "missing/").string().c_str()));

  // The player's own folder.
  loop->sheetExportFolder = TString((exportFolder.string() + "/").c_str());
  EXPECT_TRUE(TMainLoop::IsOwnExportFolder(loop->sheetExportFolder));
  loop->ExportSheets();
  EXPECT_EQ(scratch.Read("elsewhere/victim.bmp"), "another user's file");
  EXPECT_FALSE(fs::exists(scratch.Folder() / "escaped.bmp"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(exportFolder / planted)));
  EXPECT_TRUE(fs::is_regular_file(exportFolder / "%2E%2E%2Fescaped.bmp"));
  EXPECT_EQ(scratch.List(), (std::vector<std::string>{"elsewhere", "export", "foreign", "link"}));
}

class InputSnapshot : public ::testing::Test {
 protected:
  void SetUp() override { ClearInputSnapshot(); }
  void TearDown() override { ClearInputSnapshot(); }
  static TInputSystem& Input() { return TInputSystem::Instance(); }
};

TEST_F(InputSnapshot, HasInputChangedComparesKeysBelow255AndActions) {
  EXPECT_FALSE(HasInputChanged(Input()));
  Input().keys[255] = 1;
  EXPECT_FALSE(HasInputChanged(Input()));
  Input().keys[254] = 1;
  EXPECT_TRUE(HasInputChanged(Input()));
  Input().previousKeys[254] = 1;
  EXPECT_FALSE(HasInputChanged(Input()));
  Input().keys[0] = 1;
  EXPECT_TRUE(HasInputChanged(Input()));
  ClearInputSnapshot();
  Input().previousActions[13] = 0.25f;
  EXPECT_TRUE(HasInputChanged(Input()));
  Input().actions[13] = 0.25f;
  EXPECT_FALSE(HasInputChanged(Input()));
}

struct TTaskKeys {
  char key;
  uint32 designMask;
};

TEST_F(InputSnapshot, TaskHotkeys) {
  const TTaskKeys tasks[] = {{'1', 0}, {'3', 0x6}, {'A', 0x1}};
  const struct {
    const char* what;
    std::vector<int> held;      // down now
    std::vector<int> heldLast;  // down in the previous snapshot
    int32 task;
    bool designLab;
  } cases[] = {
      {"Shift+3: the design lab", {'3', 16}, {16}, 1, true},
      {"Ctrl+3: the command center", {'3', 17}, {17}, 1, false},
      {"3 alone", {'3'}, {}, -1, false},
      {"Shift+1 without designs", {'1', 16}, {16}, -1, false},
      {"Ctrl+1", {'1', 17}, {}, 0, false},
      {"Shift+Ctrl+1 without designs", {'1', 16, 17}, {}, 0, false},
      {"Shift+Ctrl+A", {'A', 16, 17}, {}, 2, true},
      {"3 held since the last snapshot", {'3', 17}, {'3', 17}, -1, false},
      {"Ctrl alone", {17}, {}, -1, false},
  };
  for (const auto& test : cases) {
    ClearInputSnapshot();
    for (int key : test.held) {
      Input().keys[key] = 1;
    }
    for (int key : test.heldLast) {
      Input().previousKeys[key] = 1;
    }
    bool designLab = true;
    EXPECT_EQ(FindHotkeyTask(tasks, 3, Input(), &designLab), test.task) << test.what;
    EXPECT_EQ(designLab, test.designLab) << test.what;
  }
}

class AttractMode : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    ClearInputSnapshot();
    m_trailer = "trailer-" + std::to_string(getpid()) + ".ogv";
    TSettings::Instance().trailerFile = m_trailer.c_str();
    TSettings::Instance().trailerWait = 2;
    loop->frameClock.step = 1.0f;
  }
  void TearDown() override {
    std::remove(TrailerPath().c_str());
    TSettings::Instance().trailerFile = "";
    TSettings::Instance().trailerWait = 60;
    ClearInputSnapshot();
    MainLoopTest::TearDown();
  }
  // The trailer is looked for where it is opened: beside the program.
  std::string TrailerPath() const { return std::string(GetExeDirectory().CStr()) + m_trailer; }
  void MakeTrailerFile() const { std::ofstream(TrailerPath()) << "video"; }

 private:
  std::string m_trailer;
};

TEST_F(AttractMode, IdleTimeStartsTheTrailerOnlyWhenItsFileExists) {
  loop->CheckAttractMode();
  loop->CheckAttractMode();
  EXPECT_EQ(loop->idleTime, 2.0f);
  EXPECT_EQ(loop->machine.PendingState(), nullptr);
  loop->CheckAttractMode();  // beyond the wait, but no file
  EXPECT_EQ(loop->idleTime, 3.0f);
  EXPECT_EQ(loop->machine.PendingState(), nullptr);
  MakeTrailerFile();
  loop->CheckAttractMode();
  EXPECT_EQ(loop->machine.PendingState(), &loop->stateTrailer);
}

TEST_F(AttractMode, AnyInputChangeResetsTheIdleTime) {
  MakeTrailerFile();
  loop->CheckAttractMode();
  loop->CheckAttractMode();
  // A small mouse movement changes an action value.
  TInputSystem::Instance().actions[0] = 0.01f;
  loop->CheckAttractMode();
  EXPECT_EQ(loop->idleTime, 0.0f);
  TInputSystem::Instance().previousActions[0] = 0.01f;
  loop->CheckAttractMode();
  loop->CheckAttractMode();
  EXPECT_EQ(loop->machine.PendingState(), nullptr);
}

TEST_F(AttractMode, TrailerActionStartsItWithoutResettingTheIdleTime) {
  loop->CheckAttractMode();
  TInputSystem::Instance().actions[TMainLoop::kTrailerAction] = 1.0f;
  loop->CheckAttractMode();  // no file: nothing
  EXPECT_EQ(loop->machine.PendingState(), nullptr);
  MakeTrailerFile();
  loop->CheckAttractMode();
  EXPECT_EQ(loop->machine.PendingState(), &loop->stateTrailer);
  EXPECT_EQ(loop->idleTime, 1.0f);

  // While the trailer plays the idle time stays at 0.
  loop->machine.SwitchToPending();
  loop->CheckAttractMode();
  EXPECT_EQ(loop->idleTime, 0.0f);
}

TEST_F(MainLoopTest, WindowCloseEndsTheLoopAndFocusTakesAndReleasesInput) {
  std::string error;
  ASSERT_TRUE(platform::OpenWindow("main loop", 320, 240, false, &error)) << error;
  TInputSystem& input = TInputSystem::Instance();
  ASSERT_TRUE(input.Init(1.0f, false));
  ASSERT_NE(input.GetMouse(), nullptr);

  const auto push = sdlevents::PushWindowEvent;
  input.keys['X'] = 1;
  push(SDL_WINDOWEVENT_FOCUS_LOST);
  loop->PumpMessages();
  EXPECT_FALSE(input.GetMouse()->IsAcquired());
  EXPECT_EQ(input.keys['X'], 0);
  EXPECT_FALSE(loop->quit);
  push(SDL_WINDOWEVENT_FOCUS_GAINED);
  loop->PumpMessages();
  EXPECT_TRUE(input.GetMouse()->IsAcquired());
  EXPECT_FALSE(loop->quit);

  push(SDL_WINDOWEVENT_CLOSE);
  loop->Run();  // the first pass sees the close and ends the loop
  EXPECT_TRUE(loop->quit);

  input.Close();
  platform::CloseWindow();
}

TEST_F(MainLoopTest, WithoutAWindowTheLoopEndsAtOnce) {
  loop->Run();
  EXPECT_TRUE(loop->quit);
  EXPECT_EQ(loop->machine.CurrentState(), nullptr);
}

}  // namespace
