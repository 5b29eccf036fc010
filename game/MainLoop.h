#pragma once
// TMainLoop: the game itself. It owns what the game shows and plays, runs one
// frame per pass until the player quits, and holds the state machine whose
// states are the game's screens.
//
// A screen changes in one of exactly two ways, never by calling a state's
// Enter or Exit:
//   - at once:        loop->machine.SetPendingState(&loop->stateMenu);
//   - behind a fade:  loop->queuedState = &loop->stateGame; loop->fader.target = 1;
// While the fader darkens, the old state is drawn but no longer updated and
// only the sound volumes follow the fade; once the screen is black the queued
// state becomes pending, switches in, and the screen brightens while it
// updates. A pending state waits for a frame that is not darkening.
//
// One pass of the loop: window events (a close ends the loop; focus changes
// take and release the input devices), a new input snapshot, the frame clock
// (step 1..66 ms), in kiosk mode the trailer and task hot-key checks, the
// printer's list answer (pages waiting for it print then), then the frame:
// fade-and-switch, the fader's move, the state's render passes, the fade,
// present.
//
// Game thread only.
#include "core/FrameClock.h"
#include "capture/CaptureProcess.h"
#include "capture/CharacterScene.h"
#include "core/StateMachine.h"
#include "core/String.h"
#include "core/Types.h"
#include "game/CommandCenter.h"
#include "game/Cursor.h"
#include "game/DialogBox.h"
#include "game/DebugStart.h"
#include "game/DialogBox.h"
#include "game/Fader.h"
#include "game/Lockstep.h"
#include "game/Menu.h"
#include "game/ModemBox.h"
#include "game/TextEntry.h"
#include "media/Printer.h"
#include "media/ResImage.h"
#include "media/SceneInstance.h"
#include "media/VideoTexture.h"
#include "media/Input.h"
#include "media/ShadowMap.h"
#include "media/Sound.h"
#include "platform/Window.h"
#include "world/Level.h"
#include "world/Task.h"

class TMainLoop : private platform::TWindowListener {
 public:
  using TState = TStateMachine<TMainLoop>::TState;

  static constexpr int32 kSongCount = 4;
  static constexpr int32 kTrailerAction = 13;
  static constexpr int32 kShiftKey = 16;
  static constexpr int32 kCtrlKey = 17;

  // The eleven screens. The level states (Game, GameComplete, GameOver,
  // Triggered0, Triggered1) are in LevelStates.cpp, the screens around the
  // levels in FrontEndStates.cpp.

  // The title sequence: the title scene steps through its frames 1..4 from
  // 1.85 s on, the title song starts at 1 s, the menu shows from 4.4 s and
  // the Menu state takes over at 5.25 s.
  class TState_Intro : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    void Exit() override;
    double start = 0.0;  // seconds of the frame clock at Enter
    bool menuVisible = false;
  };
  // The title menu: NEWGAME starts the first task, CONTINUE asks for a code,
  // QUIT or cancel ends the program. Without a task to start, NEWGAME says
  // "no-tasks" and the title stays.
  class TState_Menu : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    // The menu opened the dialog box and shows it until it closes; a dialog
    // left open by another screen is not the title's.
    bool showingDialog = false;
  };
  // The continue-code entry over the title: the boss's code starts the boss
  // at once; a task's code says "continue-valid" and starts that task once
  // the dialog closes; anything else says "continue-invalid" and goes back
  // to the menu. The entry closes whichever way the state is left (the
  // kiosk trailer and hot keys leave it from outside).
  class TState_Continue : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    void Exit() override;
    int32 choice = -1;  // the task a valid code chose; -1 for none
  };
  // The command center of the current task: TRANSMIT starts the level from
  // the command center's region tree, BACK returns to the main menu. The
  // camera runs only while it is shown.
  class TState_CommandCenter : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    void Exit() override;
  };
  // Plays the level: starts it on entry from the captured page and the
  // command center's region tree, updates and draws it, skips the intro on
  // action 8 or 10, leaves on action 10, and goes on to the outcome's state
  // at once when the level is won, lost or triggered. A level that cannot be
  // built says "bad-platforms" and goes back to the command center.
  class TState_Game : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    void Exit() override;
    TFrameClock clock;  // restarted on every Enter
    // Whether the level was built; a state whose start failed only waits
    // for the fade back to the command center.
    bool started = false;
  };
  // The won level under the "levelComplete.sce" scene while the success
  // jingle plays; then the next task, or the boss after the last.
  class TState_GameComplete : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    TFrameClock clock;
  };
  // The lost level under the "levelFailed.sce" scene; after 2 s the same
  // task's command center, its last capture still there.
  class TState_GameOver : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    TFrameClock clock;
  };
  // A fired trigger: the level stays on screen behind its first dialog;
  // then the next task, or the black screen of the second stage.
  class TState_Triggered0 : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
  };
  // The second stage of a trigger: 5 s of black, then the second dialog
  // with the recruit song over the trigger's scene; the next task once it
  // closes.
  class TState_Triggered1 : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    TSceneInstance scene;  // the status's `triggerScene`, drawn behind the second dialog
    float countdown = 0.0f;  // seconds of black before the second dialog
  };
  // The final puzzle: RECEIVE prints "BossPuzzle.img" through the fax box,
  // ENTERCODE takes the answer; the right one says "boss-correct" and goes
  // back to the title menu. The answer entry closes when the state is left.
  class TState_Boss : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    void Exit() override;
    bool solved = false;
    TString answer;
    bool printPending = false;
    TMenu bossMenu;
    TSceneInstance scene;
    TRefPtr<TResImage> puzzleImage;
  };
  // The kiosk trailer: the video letter-boxed over the screen with the
  // game's sounds silenced; accept or cancel goes back to the menu, and so
  // does a video that cannot start.
  class TState_Trailer : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Render() override;
    void Exit() override;
    TVideoTexture video;
  };

  // The eight upper-case letters that solve the boss's printed puzzle: the
  // numbered stars of "BossPuzzle.img" spell them in order.
  static constexpr const char* kBossAnswer = "STARSHIP";

  // Constructs the members and runs Init inside one frame that clears the
  // screen to black: the player sees a black window while everything loads.
  TMainLoop();
  ~TMainLoop() override;
  TMainLoop(const TMainLoop&) = delete;
  TMainLoop& operator=(const TMainLoop&) = delete;

  // Loads everything (timed section "Init MainLoop") and queues the Intro
  // behind the fader, which starts black. Called once, by the constructor:
  // the plain members start at their initial values below.
  void Init();

  // Frames until `quit` is set, then Shutdown.
  void Run();
  // One pass of the loop after the window's events, at the tick reading
  // `ticks` (platform::Milliseconds in Run, or one world step after the last
  // frame's with "debug fixedstep").
  void RunFrame(uint64 ticks);
  // Handles the window's events: a close request sets `quit`, and so does a
  // window that is gone.
  void PumpMessages();
  // Releases what must go before the members' destructors.
  void Shutdown();

  // The fade-and-switch rule of one frame, from the fader's value and target
  // before this frame's move.
  void FadeAndSwitch();

  // Plays song `song` (0..3), or none with -1: the title song (0) pauses when
  // another takes over and resumes where it was; the others stop and start
  // from the beginning next time.
  void PlaySong(int32 song);
  // Enters task `index`; with the task count, the boss.
  void StartTask(int32 index);
  // Kiosk mode: starts the trailer on action 13 or after "trailerWait"
  // seconds without input, when the trailer file exists.
  void CheckAttractMode();
  // "debug task=N": opens task N's command center at once (no title, no
  // menu); false when N is not a task.
  bool OpenDebugTask(int32 index);

  // Kiosk mode: Ctrl + a task's key starts it; Shift + the key starts it in
  // its design lab.
  void CheckTaskHotkeys();
  // Writes every task page and design sheet as "<safe name>.bmp" (the
  // name made a file name by SafeFileName) into the export folder at
  // start-up, when that folder exists as a folder of this user's.
  void ExportSheets();
  // The export folder lies where every user may write: it is used only when
  // it is a real folder (not a link) owned by this user. A missing folder is
  // false without a word; a link, another user's folder or a file is logged.
  static bool IsOwnExportFolder(const TString& folder);
  static constexpr const char* kSheetExportFolder = "/tmp/ZephraneLevels/";
  // Where ExportSheets writes: kSheetExportFolder (tests point it elsewhere).
  TString sheetExportFolder{kSheetExportFolder};

  // "debug level=N [page=FILE]": task N's level at once, from its page
  // picture or FILE, without the menus. False (logged) for a task the list
  // lacks.
  bool StartDebugLevel(const TDebugStart& start);
  // The states rendered twice a frame, into the shadow map and to the screen.
  bool IsShadowedState(const TState* state) const;
  // Whether the mouse cursor is drawn over the state.
  bool ShowsCursor(const TState* state) const;

  // Members in construction order; destroyed in reverse.
  TSoundChannel levelFailedSound;    // "LevelEndFailed.wav"
  TSoundChannel levelCompleteSound;  // "LevelEndSucceeded.ogg"
  // By song number: 0 "TitleSong.ogg", 1 "MenuSong.ogg", 2 "RecruitSong.ogg",
  // 3 "SongA.ogg". Played through PlaySong only.
  TSoundChannel songs[kSongCount];
  // Camera frames, page pose and the page mask; started in Init, stopped at
  // shut-down.
  TCaptureProcess captureProcess;
  // Receives, prints, scans and sketches the task's page; its region tree
  // is what the level is built from.
  TCommandCenter commandCenter;
  TLevel level;
  TPrinter printer{"Zephrane", "./Printer.dat"};
  // Index of the current task; -1 until one starts, the task count at the
  // boss.
  int32 currentTask = -1;
  TMenu mainMenu;  // the title screen's menu "MAIN"
  TShadowMap shadowMap;  // the level frames' depth pass from the fixed light
  // One character per design kind, loaded at Init; the level, the command
  // center and the printable page share them.
  TCharacterScene characterScenes[kDesignKindCount];
  TTextInputBox textInput;  // the one-line entry at (60, 360)
  TModemBox modemBox;  // the fax box, printing on `printer`
  TDialogBox dialogBox;  // the story dialogs
  TTaskList tasks;
  TFader fader;
  TSceneInstance titleScene;          // "title.sce", behind the title menu
  TSceneInstance levelFailedScene;    // "levelFailed.sce", over a lost level
  TSceneInstance levelCompleteScene;  // "levelComplete.sce", over a won level
  TCursor cursor;
  TState* queuedState = nullptr;  // switched to behind a fade to black
  bool quit = false;
  TFrameClock frameClock;
  // The tick reading of the frame being run (platform::Milliseconds in
  // Run); the level states time themselves by it.
  uint64 frameTicks = 0;
  // The development timing of the frames ("debug fixedstep framedelay=N"),
  // read from the command line at construction.
  TFrameTiming frameTiming;
  // Turns taken with a scripted player ("debug lockstep=FILE"): off unless
  // the frame timing names a file.
  TLockstep lockstep{TString()};
  // The next command-center entry shows the current task's dialog.
  bool announceTask = true;
  TStateMachine<TMainLoop> machine{this};
  // The built-in continue code that leads to the boss.
  TString finalCode{"QUARK"};
  float idleTime = 0.0f;  // kiosk mode: seconds without input

  TState_Intro stateIntro;
  TState_Menu stateMenu;
  TState_Continue stateContinue;
  TState_CommandCenter stateCommandCenter;
  TState_Game stateGame;
  TState_GameComplete stateGameComplete;
  TState_GameOver stateGameOver;
  TState_Triggered0 stateTriggered0;
  TState_Triggered1 stateTriggered1;
  TState_Boss stateBoss;
  TState_Trailer stateTrailer;

 private:
  void OnCloseRequested() override;
  void OnFocusChanged(bool active) override;

  // Both global volumes, samples and streams, from the fader's value.
  static void SetFadeVolumes(float fade);
  void RenderState();
  // The tick reading of the next frame, and its pause after it was run: the
  // real clock, or with the development timing one world step per frame and
  // frames no shorter than that step, plus the frame delay.
  uint64 NextFrameTicks() const;
  void PaceFrame(uint64 frameStart) const;
  // Draws the title scene with its own camera (Intro, Menu, Continue).
  void RenderTitle();
  // Draws the open text entry's prompt and text.
  void RenderTextInput();
  // Kiosk mode leaves whatever is current: a level being played is ended
  // first, as the level states end it.
  void LeaveForKiosk();
  void DrawFade();
  int32 TaskCount() const { return tasks.GetCount(); }
};

// With "debug" on the command line, the task given as "task=N" (0 for the
// first task); -1 without "debug" or without a task number.
int32 ParseDebugTask(const char* commandLine);
// What RunProgram read from the command line; TMainLoop::Init opens it.
extern int32 g_debugStartTask;

// Any key byte (0..254) or action value differs between the current and the
// previous snapshot.
bool HasInputChanged(const TInputSystem& input);

// What the continue-code screen does with an accepted text: the final code
// (byte-wise, case-sensitive) starts the boss; a task's code chooses that
// task; anything else is unknown. The task list is searched only when the
// text is not the final code.
struct TContinueChoice {
  enum TKind { Boss, Task, Unknown };
  TKind kind = Unknown;
  int32 task = -1;
};
TContinueChoice ChooseContinue(const char* text, const char* finalCode, const TTaskList& tasks);

// The text the continue entry opens with: the final code once the boss was
// reached, the current task's code while one is running, else empty.
TString ContinueInitialText(int32 currentTask, const TTaskList& tasks, const TString& finalCode);

// The title scene's frame t seconds into the title sequence: 0 until 1 s,
// then steps to 1, 2, 3 and 4 at 1.85, 2.7, 3.55 and 4.4 s, each eased.
float TitleFrame(float t);

// The animation time (frames x 256) of a level-end scene `elapsedMs` into
// its state: frame 40 x (1 - x^3) with x = 1 - t / 4 s, an ease-out that
// reaches frame 40 at 4 s and keeps growing after it, where the scene's
// tracks hold their last keys.
uint32 LevelEndSceneTime(uint32 elapsedMs);

// Whether the kiosk trailer named by "trailerFile" is there, looked for
// where the trailer state opens it: relative to the program's folder.
bool TrailerFileExists(const TString& name);

// The lowest design kind named in a task's design mask; -1 for none.
int32 LowestDesign(uint32 designMask);

// Where StartTask takes a task: the boss once every task is done; a task that
// skips the capture straight into its level (behind a fade only for the first
// task); any other to the command center behind a fade.
enum class TTaskRoute { Boss, GameAtOnce, GameBehindFade, CommandCenterBehindFade };
TTaskRoute ChooseTaskRoute(int32 index, int32 taskCount, bool skipCapture);

// The kiosk hot keys over a list of tasks that each have a `key` (a character
// used as a virtual-key code) and a `designMask`: the first task whose key
// went down in this snapshot with Shift held (only for a task with designs;
// `*designLab` set) or with Ctrl held. -1 when none.
template <typename TTaskEntry>
int32 FindHotkeyTask(const TTaskEntry* tasks, int32 count, const TInputSystem& input, bool* designLab) {
  *designLab = false;
  for (int32 i = 0; i < count; ++i) {
    const uint8 key = static_cast<uint8>(tasks[i].key);
    if (input.keys[key] == 0 || input.previousKeys[key] != 0) {
      continue;
    }
    if (tasks[i].designMask != 0 && input.keys[TMainLoop::kShiftKey] != 0) {
      *designLab = true;
      return i;
    }
    if (input.keys[TMainLoop::kCtrlKey] != 0) {
      return i;
    }
  }
  return -1;
}
