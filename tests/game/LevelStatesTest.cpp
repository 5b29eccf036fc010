// The level states on the null renderer and OpenAL Soft's loopback output:
// their transitions as a table, the first task's late song, a level that
// cannot be built, the end scenes' timing, and how tasks are started (by
// the menus, the level states and the kiosk hot keys).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/DesignKind.h"
#include "capture/Outline.h"
#include "core/Resource.h"
#include "game/MainLoop.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "media/Sound.h"
#include "platform/Audio.h"
#include "platform/NullGpu.h"
#include "world/Entity.h"
#include "../world/LevelPage.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace {

namespace fs = std::filesystem;
using TState = TMainLoop::TState;

constexpr int32 kAccept = 8;
// Index into TInputSystem::actions; UpdateAfter sets that action to 1 for a single update.
constexpr int32 kCancel = 10;
// What PlayingSong returns when no channel plays, and what Reset hands to PlaySong. Negative, so
// it cannot be confused with a song index, which starts at 0.
constexpr int32 kNoSong = -1;
constexpr int32 kAnySong = -2;  // not checked

// At namespace scope, so the pointer each probe hands to TEntity stays good for as long as the
// probe lives.
const TEntityType kProbeType{"probe"};

// An entity of the level, to see it deleted.
class TProbeEntity : public TEntity {
 public:
  // Constructing a probe is enough to put it into the world's count. The caller drops the pointer,
  // and the world deletes the entity.
  explicit TProbeEntity(TEntityWorld* world) : TEntity(world, &kProbeType) {}
};

// Drives the loop's state machine by hand: Enter makes the switches and UpdateAfter supplies clock
// and input, so the states' timers follow the milliseconds given and not real time.
class LevelStates : public ::testing::Test {
 protected:
  // The renderer and the sound manager must be up before the loop is made, because its constructor
  // already builds textures and sound channels.
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().InitNull(1024, 768));
    TSoundManager::Instance().Init(nullptr, true);
    loop = std::make_unique<TMainLoop>();
    loop->commandCenter.schematicsFolder = TString((m_scratch.Folder().string() + "/").c_str());
    loop->queuedState = nullptr;  // the intro Init queued
    // Value and target both at 0 mean that no fade is running, so a target of 1 seen later comes
    // from the state under test.
    loop->fader.current = 0.0f;
    loop->fader.target = 0.0f;
    // The transition table uses tasks 0 to 3.
    ASSERT_GE(loop->tasks.GetCount(), 4);
    // The song and jingle checks ask the audio channels for their activity, which needs an open
    // output.
    ASSERT_TRUE(platform::AudioIsOpen());
  }

  // Takes things down in the reverse order: the loop goes first, while the renderer and the sound
  // it uses still exist. The input system is a singleton, so an action left pressed would reach
  // the next test.
  void TearDown() override {
    ReleaseInput();
    loop.reset();
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
  }

  // Switches into the state at once, as the loop's switch point does.
  void Enter(TState* state) {
    // The switch uses up the pending state. After Enter it is null again, so whatever a case finds
    // there was set by the update that followed.
    loop->machine.SetPendingState(state);
    loop->machine.SwitchToPending();
  }
  // Enters the level (built from nothing: no markers, no regions) of the
  // given task and gives it two stars to collect and full health.
  void EnterLevel(int32 task) {
    // The task has to be in place before the state is entered, because the start chooses the music
    // by it: task 2 gets the level song at once, task 0 starts in silence. An index outside the
    // list gives a null task instead of a read past the end.
    loop->currentTask = task;
    loop->level.task = task >= 0 && task < loop->tasks.GetCount() ? &loop->tasks.GetTask(task) : nullptr;
    Enter(&loop->stateGame);
    ASSERT_TRUE(loop->stateGame.started);
    TLevelStatus& status = loop->level.status;
    // Two stars with none collected and full health leave the level undecided. A case then decides
    // it by raising starsCollected to 2 or setting health to 0.
    status.starCount = 2;
    status.starsCollected = 0;
    status.health = TLevelStatus::kMaxHealth;
    status.triggered = false;
  }
  // One update of the current state `ms` after the last, with the action
  // pressed in this snapshot (none with -1).
  void UpdateAfter(uint32 ms, int32 action = -1) {
    ReleaseInput();
    if (action >= 0) {
      TInputSystem::Instance().actions[action] = 1.0f;
    }
    // Both clocks have to advance together: frameTicks counts whole milliseconds, while the step
    // is in seconds, so 16 ms gives 0.016.
    loop->frameTicks += ms;
    loop->frameClock.step = float(ms) / 1000.0f;
    loop->machine.UpdateCurrent();
    ReleaseInput();
  }
  // Clears the previous snapshot along with the current one, so that an action set afterwards
  // counts as newly pressed and not as held down.
  static void ReleaseInput() {
    TInputSystem& input = TInputSystem::Instance();
    for (int32 i = 0; i < TInputSystem::kActionCount; ++i) {
      input.actions[i] = 0.0f;
      input.previousActions[i] = 0.0f;
    }
    for (int32 k = 0; k < TInputSystem::kKeyCount; ++k) {
      input.keys[k] = 0;
      input.previousKeys[k] = 0;
    }
  }
  // Puts the box straight into its off state, with no paging through the text and no input needed.
  void CloseDialog() {
    loop->dialogBox.machine.SetPendingState(&loop->dialogBox.stateOff);
    loop->dialogBox.machine.SwitchToPending();
  }
  // Handle 0 stands for a channel that has nothing to ask about, so it counts as silent without a
  // call to the platform.
  static bool Playing(const TSoundChannel& channel) {
    return channel.handle != 0 &&
           platform::AudioChannelActivity(channel.handle) == platform::TAudioActivity::Playing;
  }
  // Silences the channel but leaves its handle as it is; a caller that wants the handle gone
  // clears it itself, as Reset does for the songs.
  static void Stop(TSoundChannel& channel) {
    if (channel.handle != 0) {
      platform::AudioChannelStop(channel.handle);
    }
  }
  // The song playing, kNoSong for none.
  int32 PlayingSong() const {
    // Takes the first channel found playing, so if two songs overlapped the lower index would be
    // reported.
    for (int32 i = 0; i < TMainLoop::kSongCount; ++i) {
      if (Playing(loop->songs[i])) {
        return i;
      }
    }
    return kNoSong;
  }
  // Back to a quiet loop between the cases of a table.
  void Reset() {
    // Clears both routes to a next state, since all cases of a table share one loop. currentTask
    // is left alone: the StartTask(-1) check relies on still finding the 1 of the call before.
    loop->machine.SetPendingState(nullptr);
    loop->queuedState = nullptr;
    loop->fader.current = 0.0f;
    loop->fader.target = 0.0f;
    loop->announceTask = false;
    loop->PlaySong(kNoSong);
    // Each song is also stopped directly and its handle zeroed, so PlayingSong gives kNoSong
    // whatever the case before left running.
    for (TSoundChannel& song : loop->songs) {
      Stop(song);
      song.handle = 0;
    }
    Stop(loop->levelCompleteSound);
    Stop(loop->levelFailedSound);
    CloseDialog();
    loop->level.status.Reset();
    loop->level.world.DeleteAll();
    ReleaseInput();
  }

  std::unique_ptr<TMainLoop> loop;
  testfiles::ErrorBoxes errors;

 private:
  testfiles::ScratchLog m_log;
  // Outlives the loop, which TearDown destroys before the fixture's members go.
  testfiles::ScratchFolder m_scratch;
};

// (state, what happens) -> the state made pending or queued next, the song
// playing, the current task, and what else the case checks.
TEST_F(LevelStates, Transitions) {
  TMainLoop& l = *loop;
  const int32 count = l.tasks.GetCount();
  TLevelStatus& status = l.level.status;
  // A typed null for the state columns of the table.
  TState* const none = nullptr;
  struct TCase {
    const char* name;
    std::function<void()> run;
    // Holds a change that needs no fade; queued holds one that waits for the screen to go black. A
    // case expects at most one of the two.
    TState* pending;
    TState* queued;
    int32 song;         // playing afterwards; kAnySong: not checked
    int32 currentTask;  // afterwards
  };
  const TCase cases[] = {
      {"game: the last star -> complete at once, the level ended",
       [&] {
         EnterLevel(2);
         EXPECT_EQ(PlayingSong(), 3) << "tasks after the first start with the level song";
         // 2 of 2 stars wins. The complete state is only pending when the case ends, not yet
         // entered, so the level song 3 is still playing.
         status.starsCollected = 2;
         UpdateAfter(16);
         EXPECT_FALSE(l.level.laser.IsRunning());
       },
       &l.stateGameComplete, none, 3, 2},
      {"game: the last star and the last health point together -> complete",
       [&] {
         EnterLevel(2);
         // Both conditions hold in the same update, and the win has to be tested before the loss.
         status.starsCollected = 2;
         status.health = 0;
         UpdateAfter(16);
       },
       &l.stateGameComplete, none, 3, 2},
      {"game: no health -> over",
       [&] {
         EnterLevel(2);
         status.health = 0;
         UpdateAfter(16);
       },
       &l.stateGameOver, none, 3, 2},
      {"game: a trigger's countdown reaching exactly 0 -> still playing",
       [&] {
         EnterLevel(2);
         status.triggered = true;
         // Equal to the step of 16 ms, so the subtraction gives exactly 0. Only a value below 0
         // sets the trigger off.
         status.countdown = 0.016f;
         UpdateAfter(16);
         EXPECT_EQ(status.countdown, 0.0f);
       },
       none, none, 3, 2},
      {"game: a trigger's countdown below 0, every star in -> the trigger's first stage",
       [&] {
         EnterLevel(2);
         status.triggered = true;
         // 0.01 less a step of 0.016 is about -0.006, below 0. With the stars complete as well,
         // the trigger has to win over the normal ending.
         status.countdown = 0.01f;
         status.starsCollected = status.starCount;
         UpdateAfter(16);
       },
       &l.stateTriggered0, none, 3, 2},
      {"game: cancel, a task with capture -> its command center behind a fade, entities gone",
       [&] {
         EnterLevel(2);
         // The world takes the probe over, so nothing here deletes it; the count falling from 1 to
         // 0 shows that cancel emptied the level.
         new TProbeEntity(&l.level.world);
         ASSERT_EQ(l.level.world.GetEntityCount(), 1);
         UpdateAfter(16, kCancel);
         EXPECT_EQ(l.level.world.GetEntityCount(), 0);
         EXPECT_EQ(l.fader.target, 1.0f);
       },
       none, &l.stateCommandCenter, 3, 2},
      {"game: cancel, the task without capture -> the menu behind a fade",
       [&] {
         // The first task's song starts only around one second into the level, so none plays after
         // 16 ms.
         EnterLevel(0);
         ASSERT_TRUE(l.tasks.GetTask(0).skipCapture);
         UpdateAfter(16, kCancel);
       },
       none, &l.stateMenu, kNoSong, 0},
      {"game: cancel under a modal dialog -> nothing",
       [&] {
         EnterLevel(2);
         // The open modal dialog takes the cancel, so the level under it must not end.
         l.dialogBox.Show("task-02");
         UpdateAfter(16, kCancel);
         EXPECT_TRUE(l.dialogBox.IsOpen());
       },
       none, none, 3, 2},
      {"complete: the jingle plays -> wait, the next task counted, no song",
       [&] {
         l.currentTask = 2;
         Enter(&l.stateGameComplete);
         EXPECT_TRUE(l.announceTask);
         EXPECT_TRUE(Playing(l.levelCompleteSound));
         UpdateAfter(16);
       },
       none, none, kNoSong, 3},
      {"complete: the jingle ended -> the next task's command center, entities gone",
       [&] {
         l.currentTask = 2;
         Enter(&l.stateGameComplete);
         // Stopping the channel stands for the jingle running out: the state watches the channel's
         // activity and moves on in its next update.
         Stop(l.levelCompleteSound);
         UpdateAfter(16);
         EXPECT_EQ(l.commandCenter.task, &l.tasks.GetTask(3));
         EXPECT_EQ(l.level.task, &l.tasks.GetTask(3));
         EXPECT_EQ(l.level.world.GetEntityCount(), 0);
       },
       none, &l.stateCommandCenter, kNoSong, 3},
      {"complete: the jingle ended after the last task -> the boss at once",
       [&] {
         // Counting on from the last task gives count, one past the end of the list, which is the
         // value that means the boss.
         l.currentTask = count - 1;
         Enter(&l.stateGameComplete);
         Stop(l.levelCompleteSound);
         UpdateAfter(16);
       },
       &l.stateBoss, none, kNoSong, count},
      {"over: 2 s -> still showing",
       [&] {
         l.currentTask = 2;
         Enter(&l.stateGameOver);
         EXPECT_TRUE(Playing(l.levelFailedSound));
         // Exactly 2000 ms is not yet past the limit. The next case reaches 1000 + 1001 = 2001 ms
         // and moves on.
         UpdateAfter(2000);
       },
       none, none, kNoSong, 2},
      {"over: past 2 s -> the same task's command center behind a fade",
       [&] {
         l.currentTask = 2;
         Enter(&l.stateGameOver);
         UpdateAfter(1000);
         UpdateAfter(1001);
         EXPECT_EQ(l.fader.target, 1.0f);
       },
       none, &l.stateCommandCenter, kNoSong, 2},
      {"trigger: the first dialog open -> wait",
       [&] {
         l.currentTask = 0;
         // The dialog's name has to be in the status before the state runs, since the state shows
         // the dialog by it.
         status.firstDialog = "first-laser";
         Enter(&l.stateTriggered0);
         UpdateAfter(16);
         EXPECT_TRUE(l.dialogBox.IsOpen());
       },
       none, none, kNoSong, 0},
      {"trigger: the first dialog closed, no second -> the next task",
       [&] {
         l.currentTask = 0;
         status.firstDialog = "first-laser";
         Enter(&l.stateTriggered0);
         // No second dialog is named in this case, so closing the first one leads directly to the
         // next task. The case below names one and gets the black stage instead.
         CloseDialog();
         UpdateAfter(16);
         EXPECT_TRUE(l.announceTask);
       },
       none, &l.stateCommandCenter, kNoSong, 1},
      {"trigger: the first dialog closed, a second one -> the black stage behind a fade",
       [&] {
         l.currentTask = 1;
         status.firstDialog = "engineer-disappear";
         status.secondDialog = "recruit-player";
         status.triggerScene = "menuHero.sce";
         Enter(&l.stateTriggered0);
         CloseDialog();
         UpdateAfter(16);
       },
       none, &l.stateTriggered1, kNoSong, 1},
      {"trigger, black stage: 5 s -> the second dialog and the recruit song",
       [&] {
         l.currentTask = 1;
         status.secondDialog = "recruit-player";
         status.triggerScene = "menuHero.sce";
         // Entering loads the scene named in triggerScene, so the name must be set first.
         Enter(&l.stateTriggered1);
         ASSERT_NE(l.stateTriggered1.scene.GetScene(), nullptr);
         EXPECT_STREQ(l.stateTriggered1.scene.GetScene()->GetName().CStr(), "menuHero.sce");
         UpdateAfter(1000);
         EXPECT_FALSE(l.dialogBox.IsOpen());
         EXPECT_EQ(PlayingSong(), kNoSong);
         // Together with the update above these make five steps of 1 s, the whole length of the
         // black stage.
         for (int i = 0; i < 4; ++i) {
           UpdateAfter(1000);
         }
         EXPECT_STREQ(l.dialogBox.DialogName(), "recruit-player") << "a countdown landing on 0 shows it too";
       },
       none, none, 2, 1},
      {"trigger, black stage: the second dialog closed -> the next task",
       [&] {
         l.currentTask = 1;
         status.secondDialog = "recruit-player";
         status.triggerScene = "menuHero.sce";
         Enter(&l.stateTriggered1);
         // Six seconds pass the 5 s mark, so the second dialog is open by now and its song 2 is
         // playing.
         for (int i = 0; i < 6; ++i) {
           UpdateAfter(1000);
         }
         // One more update with the dialog still open: the state must queue nothing until it
         // closes.
         UpdateAfter(16);
         ASSERT_EQ(l.queuedState, nullptr) << "the dialog holds the screen";
         CloseDialog();
         UpdateAfter(16);
       },
       none, &l.stateCommandCenter, 2, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.run();
    EXPECT_EQ(l.machine.PendingState(), c.pending);
    EXPECT_EQ(l.queuedState, c.queued);
    if (c.song != kAnySong) {
      EXPECT_EQ(PlayingSong(), c.song);
    }
    EXPECT_EQ(l.currentTask, c.currentTask);
  }
}

// A task without capture after the first goes into its level at once, from
// its own page; so does the state a trigger leaves, drawing nothing while it
// waits for the switch.
TEST_F(LevelStates, ATaskWithoutCaptureAfterTheFirstStartsItsLevelAtOnce) {
  TTask& next = loop->tasks.GetTask(1);
  next.skipCapture = true;
  // Without capture the level is drawn from the task's own page, so task 1 borrows the page of
  // task 0 here.
  next.pageTexture = loop->tasks.GetTask(0).pageTexture;
  loop->level.status.firstDialog = "first-laser";
  loop->currentTask = 0;
  Enter(&loop->stateTriggered0);
  CloseDialog();
  UpdateAfter(16);
  EXPECT_EQ(loop->machine.PendingState(), &loop->stateGame);
  EXPECT_EQ(loop->queuedState, nullptr);
  EXPECT_EQ(loop->currentTask, 1);
  EXPECT_EQ(loop->level.task, &next);
  // The update only made the level pending. The switch is done by hand here to see that the level
  // really starts, with song 3 at once because this is not the first task.
  loop->machine.SwitchToPending();
  EXPECT_TRUE(loop->stateGame.started);
  EXPECT_EQ(PlayingSong(), 3);
}

TEST_F(LevelStates, TheFirstTasksSongStartsWhenAFrameLandsOnOneSecond) {
  // The state looks at the clock record left by the update before, so the song comes one update
  // after the mark is reached. With 1000 the second update reaches it and the third starts the
  // song; with 984 the third update brings 984 + 16 = 1000 and the fourth starts it.
  for (const uint32 last : {984u, 1000u}) {
    SCOPED_TRACE(last);
    Reset();
    EnterLevel(0);
    EXPECT_EQ(PlayingSong(), kNoSong);
    // The record as each update leaves it: elapsed 500, then `last`.
    UpdateAfter(500);
    UpdateAfter(last - 500);
    EXPECT_EQ(PlayingSong(), kNoSong);
    // The next update sees previous < 1000 <= elapsed in the record.
    UpdateAfter(16);
    if (last == 1000) {
      EXPECT_EQ(PlayingSong(), 3);
    } else {
      EXPECT_EQ(PlayingSong(), kNoSong);
      UpdateAfter(16);
      EXPECT_EQ(PlayingSong(), 3);
    }
  }
}

// Up to 4 s the expected frame is 40 * (1 - (1 - t/4)^3): at 1 s, 0.75 cubed is 0.421875, which
// gives frame 23.125. LevelEndSceneTime counts in 1/256 of a frame, so the tolerance is one unit
// of its result.
TEST(LevelEndScene, EasesOutToFrameFortyAndGoesOn) {
  struct TCase {
    uint32 ms;
    float frame;
  } const cases[] = {{0, 0.0f}, {1000, 40.0f * (1.0f - 0.421875f)}, {3000, 40.0f * (1.0f - 0.015625f)},
                     {4000, 40.0f}, {6000, 45.0f}};
  for (const TCase& c : cases) {
    EXPECT_NEAR(float(LevelEndSceneTime(c.ms)) / 256.0f, c.frame, 1.0f / 256.0f) << c.ms;
  }
}

// A page whose drawn region crosses itself: its platform cannot be built.
TOutline BowTieTree(int32 pageWidth) { return leveltest::Tree({leveltest::BowTie(pageWidth / 512)}); }

TEST_F(LevelStates, AFailedStartGoesBackToTheCommandCenterWithoutSkippingTheTask) {
  TTask& task = loop->tasks.GetTask(2);
  loop->currentTask = 2;
  loop->level.task = &task;
  // A platform, a star and the player: the level has what it needs, and only the platform's
  // self-crossing outline makes the start fail.
  task.markers.count = 3;
  task.markers.markers[0] = TMarker{};
  task.markers.markers[0].type = MARKER_PLATFORM_ABS;
  task.markers.markers[0].x = 0.293f;
  task.markers.markers[0].y = 0.488f;
  task.markers.markers[0].height0 = 1;
  task.markers.markers[1] = TMarker{};
  task.markers.markers[1].type = MARKER_STAR;
  task.markers.markers[2] = TMarker{};
  task.markers.markers[2].type = MARKER_PLAYER;
  task.markers.markers[2].y = 0.9f;
  // The bow tie is scaled by the page width in whole multiples of 512, so 1024 gives 2. Without a
  // mask the width 512 gives a scale of 1.
  TResTexture* mask = loop->captureProcess.GetMaskTexture().Get();
  loop->commandCenter.regionTree = BowTieTree(mask != nullptr ? mask->GetWidth() : 512);

  // Entered behind a fade, as TRANSMIT enters it.
  loop->fader.current = 1.0f;
  loop->fader.target = 1.0f;
  loop->queuedState = &loop->stateGame;
  uint32 ticks = 200000;
  loop->RunFrame(ticks);
  EXPECT_EQ(loop->machine.CurrentState(), &loop->stateGame);
  EXPECT_FALSE(loop->stateGame.started);
  EXPECT_STREQ(loop->dialogBox.DialogName(), "bad-platforms");
  EXPECT_EQ(loop->machine.PendingState(), nullptr) << "a level without stars must not count as won";
  // The way back is queued behind the fade, in the same frame in which the start failed.
  EXPECT_EQ(loop->queuedState, &loop->stateCommandCenter);
  EXPECT_EQ(loop->level.world.GetEntityCount(), 0);
  // Bounded, so that a switch that never comes fails the check below instead of hanging the test.
  for (int frame = 0; frame < 20 && !loop->machine.IsCurrent(&loop->stateCommandCenter); ++frame) {
    ticks += 16;
    loop->RunFrame(ticks);
  }
  EXPECT_EQ(loop->machine.CurrentState(), &loop->stateCommandCenter);
  EXPECT_EQ(loop->currentTask, 2) << "the failed task is played again";
}

TEST_F(LevelStates, StartTaskLoadsTheTaskAndHandsItsPageOrCommandCenterOn) {
  // The first task skips the capture: its page becomes the drawing, behind
  // a fade.
  loop->StartTask(0);
  const TTask& first = loop->tasks.GetTask(0);
  EXPECT_EQ(loop->level.task, &first);
  EXPECT_GT(first.markers.count, 0);
  EXPECT_EQ(loop->queuedState, &loop->stateGame);
  EXPECT_EQ(loop->fader.target, 1.0f);
  EXPECT_EQ(loop->commandCenter.task, &first);

  // A task with capture: its command center, entered for it.
  Reset();
  loop->StartTask(1);
  EXPECT_EQ(loop->queuedState, &loop->stateCommandCenter);
  EXPECT_EQ(loop->commandCenter.task, &loop->tasks.GetTask(1));
  // Mode 0 is how the command center opens for a plain start; the Shift hot key opens it in mode
  // 1, the design lab.
  EXPECT_EQ(loop->commandCenter.mode, 0);
  EXPECT_EQ(loop->level.task, &loop->tasks.GetTask(1));
  EXPECT_EQ(loop->commandCenter.regionTree.children.Count(), 0) << "nothing captured yet";

  // No task before the first: nothing happens.
  Reset();
  loop->StartTask(-1);
  // Still the task of the StartTask(1) call above: the refused index must not replace it.
  EXPECT_EQ(loop->currentTask, 1);
  EXPECT_EQ(loop->queuedState, nullptr);
  EXPECT_EQ(loop->machine.PendingState(), nullptr);
}

// The page a task without capture keeps under a hot key is looked at on the
// real device (tests/gl).
TEST_F(LevelStates, KioskHotKeysOpenTheDesignLabOnTheFirstDesign) {
  TInputSystem& input = TInputSystem::Instance();
  // Shift + 3: task 3 has designs; its command center opens in the lab on
  // its first design.
  const TTask& third = loop->tasks.GetTask(3);
  // Each set bit of the mask is a design the task offers. With none the lab would have nothing to
  // select, and Shift would be ignored as it is for task 8 below.
  ASSERT_NE(third.designMask, 0);
  input.keys['3'] = 1;
  input.keys[TMainLoop::kShiftKey] = 1;
  loop->CheckTaskHotkeys();
  // The hot key switches the dialog box off by this flag, and it stays off while the command
  // center is showing.
  EXPECT_FALSE(loop->dialogBox.loaded) << "no dialog until the command center is left";
  EXPECT_EQ(loop->queuedState, &loop->stateCommandCenter);
  EXPECT_EQ(loop->commandCenter.mode, 1);
  EXPECT_EQ(loop->commandCenter.GetSelectedKind(), LowestDesign(uint32(third.designMask)));

  // Leaving that command center lets dialogs show again.
  loop->queuedState = nullptr;
  // Entering and then switching away runs the command center's exit, which turns the dialog box on
  // again.
  Enter(&loop->stateCommandCenter);
  Enter(&loop->stateMenu);
  EXPECT_TRUE(loop->dialogBox.loaded);

  // A task without designs ignores Shift; Ctrl opens its command center.
  Reset();
  ReleaseInput();
  input.keys['8'] = 1;
  input.keys[TMainLoop::kShiftKey] = 1;
  loop->CheckTaskHotkeys();
  EXPECT_EQ(loop->queuedState, nullptr);
  // Shift is still held, so this also shows that Ctrl works beside it and that the mode stays 0.
  input.keys[TMainLoop::kCtrlKey] = 1;
  loop->CheckTaskHotkeys();
  EXPECT_EQ(loop->queuedState, &loop->stateCommandCenter);
  EXPECT_EQ(loop->commandCenter.task, &loop->tasks.GetTask(8));
  EXPECT_EQ(loop->commandCenter.mode, 0);
}

// The result is a bit index, not the bit's value: 0x0c is binary 1100, whose lowest set bit is
// number 2. An empty mask gives -1.
TEST(LowestDesign, TheLowestSetBit) {
  EXPECT_EQ(LowestDesign(0), -1);
  EXPECT_EQ(LowestDesign(1), 0);
  EXPECT_EQ(LowestDesign(0x0c), 2);
  EXPECT_EQ(LowestDesign(0x40), 6);
}

TEST_F(LevelStates, CommandCenterEntryAnnouncesTheTaskOnceAndClearsTheShadowsToWhite) {
  // The cast holds because SetUp started the renderer with InitNull. The null device keeps texture
  // bytes in memory, where they can be read back.
  auto* gpu = static_cast<platform::TNullGpu*>(TRenderer::Instance().GetGpu());
  const platform::TGpuHandle handle = loop->shadowMap.GetTarget()->GetTexture()->GetHandle();
  // Fills the shadow map with zeros first, so the 0xff bytes found later can only come from the
  // clear done on entry.
  std::vector<uint8_t> black(gpu->TextureBytes(handle)->size(), 0);
  ASSERT_TRUE(gpu->WriteTexture(handle, 0, black.data(), uint32_t(black.size())));

  loop->currentTask = 1;
  loop->announceTask = true;
  Enter(&loop->stateCommandCenter);
  for (const uint8_t b : *gpu->TextureBytes(handle)) {
    ASSERT_EQ(b, 0xff) << "a black shadow map would shadow the whole screen";
  }
  EXPECT_EQ(PlayingSong(), 1);
  EXPECT_STREQ(loop->dialogBox.DialogName(), loop->tasks.GetTask(1).dialog.CStr());
  // The announcement uses the flag up, which keeps the dialog from opening again when the player
  // returns after a lost level.
  EXPECT_FALSE(loop->announceTask);
  // Clearing the shadow map needs it bound as the render target; the entry must unbind it, or
  // later drawing would go into the map.
  EXPECT_EQ(TRenderer::Instance().GetRenderTarget(), nullptr);

  // Back from a lost level: no announcement the second time.
  CloseDialog();
  Enter(&loop->stateGameOver);
  Enter(&loop->stateCommandCenter);
  EXPECT_FALSE(loop->dialogBox.IsOpen());
  EXPECT_TRUE(errors.Messages().empty());
}

TEST_F(LevelStates, TheMenuAndShutDownDeleteThePageImagesOfTheGame) {
  // The menu comes first, because shutting the loop down ends its use; after that only TearDown
  // touches it.
  for (const bool viaMenu : {true, false}) {
    SCOPED_TRACE(viaMenu ? "the menu" : "shut-down");
    const std::string paths[] = {loop->commandCenter.GetTempPagePath(0).CStr(),
                                 loop->commandCenter.GetTempPagePath(1).CStr()};
    for (const std::string& path : paths) {
      // The temporary stream closes at the end of this statement, so the file is complete on disk
      // before the check and the deletion.
      std::ofstream(path) << "page";
      ASSERT_TRUE(fs::exists(path));
    }
    if (viaMenu) {
      Enter(&loop->stateMenu);
    } else {
      loop->Shutdown();
    }
    for (const std::string& path : paths) {
      EXPECT_FALSE(fs::exists(path)) << path;
    }
  }
}

}  // namespace
