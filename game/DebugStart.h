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
