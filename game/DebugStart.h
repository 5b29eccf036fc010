#pragma once
// Starting a level straight from the command line, for development and
// tests: "debug level=N" plays task N's level from its page picture (the
// task's "pageTexture", or blank paper when it has none), "debug level=N
// page=FILE" from the picture FILE. Without "debug" neither key does
// anything.
//
//   TDebugStart start;
//   if (ParseDebugStart(commandLine, start)) { ... start.level, start.page ... }
//   captureProcess.LoadPage(path);                 // the page mask
//   FindPageRegions(mask, 1024, 1024, regions);    // its drawn regions (capture/Outliner.h)
#include "core/String.h"
#include "core/Types.h"

struct TDebugStart {
  int32 level = -1;  // the task whose level starts; -1 for none
  TString page;      // a page picture instead of the task's; empty for none
};

// True when the command line holds "debug" and a "level=N" with a number
// N >= 0; "page=FILE" is read along with it (FILE up to the next blank).
bool ParseDebugStart(const char* commandLine, TDebugStart& start);

// How the frames are timed, for scripted runs (with "debug" only; normal play
// always follows the real time):
//   "fixedstep": every frame moves the game's clocks by exactly one world
//   step, whatever time really passed, and no frame is shorter than that step
//   in real time. A slow frame slows the game down instead of changing what
//   happens in it, so a fast and a slow machine play the same game. Every
//   level starts from the same state, however long the menus before it took
//   (TLevel::repeatableStart).
//   "framedelay=N": every frame sleeps N ms more (up to 10 s), to try the
//   game at a low frame rate.
//   "lockstep=FILE": the game and a scripted player take turns; after each
//   telemetry line the game waits for the player's answer in FILE (see
//   game/Lockstep.h). FILE runs up to the next blank.
struct TFrameTiming {
  bool fixedStep = false;
  uint32 delayMs = 0;
  TString lockstepFile;  // empty for none
};
TFrameTiming ParseFrameTiming(const char* commandLine);
