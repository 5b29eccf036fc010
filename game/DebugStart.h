#pragma once
// Starting a level straight from the command line, for development and
// tests: "debug level=N" plays task N's level from its page picture (the
// task's "pageTexture", or blank paper when it has none), "debug level=N
// page=FILE" from the picture FILE. Without "debug" neither key does
// anything.
//
//   TDebugStart start;
//   if (ParseDebugStart(commandLine, start)) { ... start.level, start.page ... }
//   TLevelPage page;
//   LoadLevelPage(path, page);   // mask, its texture and the drawn regions
#include "capture/Outline.h"
#include "core/Array.h"
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "media/Texture.h"

struct TDebugStart {
  int32 level = -1;  // the task whose level starts; -1 for none
  TString page;      // a page picture instead of the task's; empty for none
};

// True when the command line holds "debug" and a "level=N" with a number
// N >= 0; "page=FILE" is read along with it (FILE up to the next blank).
bool ParseDebugStart(const char* commandLine, TDebugStart& start);

// A page as the level takes it: the 1024 x 1024 mask (255 paper, 0 ink), the
// mask as a texture, and the tree of drawn regions.
struct TLevelPage {
  static constexpr int32 kSize = 1024;

  TArray<uint8> mask;
  TRefPtr<TResTexture> maskTexture;
  TOutline regions;
};

// Reads a picture of the drawing area (black ink on white), thresholds it
// like a scan and traces its regions. An empty path, or a picture that
// cannot be read (logged with the reason), gives blank paper; false then
// for the unreadable picture.
bool LoadLevelPage(const char* path, TLevelPage& page);
