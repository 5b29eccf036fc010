#pragma once
// Tasks: the game is a sequence of them, read once from "tasks.xml" into the
// task list the main loop owns. Each task names the marker file of its level,
// its continue code, kiosk hot key, announcement dialog, page image and the
// designs it introduces; the design masks accumulate over the list, so a task
// knows every design introduced up to it.
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "core/Xml.h"
#include "media/Texture.h"
#include "world/Marker.h"

class TTask {
 public:
  TTask() = default;
  ~TTask() = default;
  // Tasks are copied only on purpose, through Assign.
  TTask(const TTask&) = delete;
  TTask& operator=(const TTask&) = delete;

  // Fills the task from a "task" element; always true. The cumulative mask
  // and count are left at 0 for the list to fill.
  bool Read(TXmlNode node);

  // Reads the marker file named by `level` through the resource manager into
  // `markers`. A missing file (reported by the manager) leaves no markers.
  void LoadMarkers();
  // The same from the root element of an already loaded marker file: every
  // "marker" child in document order, the first 40 of them. A level without
  // a PLAYER marker (so without a hero) is logged.
  void ReadMarkers(TXmlNode root);

  // The texture named by `pageTexture`, or none when that name is empty.
  TRefPtr<TResTexture> GetPageTexture() const;

  // Copies every field and the marker table (strings shared, not copied).
  void Assign(const TTask& other);

  TString name;
  TString level;       // resource name of the level marker file
  TString continue_;   // the continue code ("continue" in the file)
  char key = 0;        // kiosk hot key: the first character of "key", 0 when empty
  TString dialog;      // announced with the task; empty for none
  TString pageTexture; // a page image that stands in for a scan; empty for none
  int32 cumulativeDesignMask = 0;  // OR of designMask over this task and all before it
  int32 designMask = 0;            // bit k for every design kind k the task names
  bool skipCapture = false;        // the level starts at once from pageTexture
  bool showHintsOnce = false;      // the command center shows its first-time hints
  float statueDist = -1.0f;        // the statue's place and size along its line; negative: none
  int32 cumulativeDesignCount = 0; // set bits of designMask summed over this task and all before it
  TMarkerArray markers;
};

class TTaskList {
 public:
  static constexpr int32 kMaxTasks = 50;

  TTaskList() = default;
  ~TTaskList() = default;
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  // Reads "tasks.xml" through the resource manager. A missing file (reported
  // by the manager) leaves the list empty; an empty list is logged.
  void Load();
  // The same from the root element of an already loaded "tasks.xml": every
  // "task" child in document order, the first 50 of them, then the
  // cumulative design masks and counts.
  void Read(TXmlNode root);

  // The index of the first task whose continue code equals the text exactly
  // (byte-wise, letter case counts); -1 when none. An empty code never
  // matches, not even a task whose code is empty.
  int32 Find(const char* code) const;

  int32 GetCount() const { return count; }
  TTask& GetTask(int32 index) { return tasks[index]; }
  const TTask& GetTask(int32 index) const { return tasks[index]; }

  TTask tasks[kMaxTasks];
  int32 count = 0;
};
