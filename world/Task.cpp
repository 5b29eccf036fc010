/*
 * Reads the list of tasks from an XML file and, separately, the markers of one task from the level
 * file it names. TTaskList::Load fetches the file and Read fills the table, then makes a second
 * pass in file order to total up the designs. Markers do not come with the list: they stay empty
 * until LoadMarkers or ReadMarkers is called on a task. Missing files and surplus entries are
 * logged, not treated as fatal.
 */
#include "world/Task.h"

#include <cstring>

#include "capture/DesignKind.h"
#include "core/Log.h"
#include "core/Resource.h"

namespace {

constexpr const char* kTasksFile = "tasks.xml";

// A key's text, or the fallback when the element has none.
const char* TextOf(TXmlNode node, const char* key, const char* fallback) {
  const char* text = node.GetString(key, fallback);
  return text != nullptr ? text : fallback;
}

int32 CountBits(uint32 mask) {
  int32 bits = 0;
  // Each round clears the lowest set bit, so binary 1011 takes three rounds.
  for (; mask != 0; mask &= mask - 1) {
    ++bits;
  }
  return bits;
}

// An attribute of the same name does not count as an element.
bool IsElementNamed(TXmlNode node, const char* name) {
  return !node.IsEmpty() && !node.IsAttribute() && std::strcmp(node.GetName(), name) == 0;
}

}  // namespace

bool TTask::Read(TXmlNode node) {
  name = TextOf(node, "name", "UNNAMED");
  level = TextOf(node, "level", "");
  continue_ = TextOf(node, "continue", "");
  key = TextOf(node, "key", "")[0];
  dialog = TextOf(node, "dialog", "");
  skipCapture = node.GetBool("skipCapture", false);
  showHintsOnce = node.GetBool("showHintsOnce", false);
  pageTexture = TextOf(node, "pageTexture", "");
  statueDist = node.GetFloat("statueDist", -1.0f);

  // Every "design" child names one design kind; names the table lacks are
  // ignored.
  designMask = 0;
  for (int32 i = 0; i < node.GetChildCount(); ++i) {
    const TXmlNode child = node.GetChild(i);
    if (IsElementNamed(child, "design")) {
      const char* character = child.GetString("character", nullptr);
      const int32 kind = FindDesignKindByName(character);
      if (kind >= 0) {
        // A design named twice in one task sets the same bit and so counts once.
        designMask |= 1 << kind;
      } else {
        LogPrintf("TTask::Read(): Task \"%s\" names no design \"%s\"; it is ignored.", name.CStr(),
                  character != nullptr ? character : "");
      }
    }
  }
  // Both totals depend on the tasks before this one, so they stay zero until TTaskList::Read fills
  // them in.
  cumulativeDesignMask = 0;
  cumulativeDesignCount = 0;
  return true;
}

void TTask::LoadMarkers() {
  // Emptied before the lookup, so a missing level file leaves no markers from an earlier load.
  markers.count = 0;
  const TRefPtr<TResXml> file = TResManager::Get<TResXml>(level);
  if (file) {
    ReadMarkers(file->GetRoot());
  }
}

void TTask::ReadMarkers(TXmlNode root) {
  markers.count = 0;
  bool reportedExtra = false;
  bool hasPlayer = false;
  for (int32 i = 0; i < root.GetChildCount(); ++i) {
    TMarker marker;
    if (!marker.Read(root.GetChild(i))) {
      continue;
    }
    if (markers.count < TMarkerArray::kMaxMarkers) {
      markers.markers[markers.count++] = marker;
      // Only stored markers are looked at: a PLAYER marker beyond the limit is dropped, and the
      // level is reported as having no hero.
      hasPlayer = hasPlayer || marker.type == MARKER_PLAYER;
    } else if (!reportedExtra) {
      LogPrintf("TTask::LoadMarkers(): \"%s\" has more than %i markers; the rest are ignored.", level.CStr(),
                TMarkerArray::kMaxMarkers);
      reportedExtra = true;
    }
  }
  if (!hasPlayer) {
    LogPrintf("TTask::LoadMarkers(): \"%s\" has no PLAYER marker: its level has no hero.", level.CStr());
  }
}

TRefPtr<TResTexture> TTask::GetPageTexture() const {
  if (pageTexture.IsEmpty()) {
    return nullptr;
  }
  return TResManager::Get<TResTexture>(pageTexture);
}

// TTaskList::Read fills its table through this copy, so a field added to TTask must be added here
// too or it is lost.
void TTask::Assign(const TTask& other) {
  if (this == &other) {
    return;
  }
  name = other.name;
  level = other.level;
  continue_ = other.continue_;
  key = other.key;
  dialog = other.dialog;
  pageTexture = other.pageTexture;
  cumulativeDesignMask = other.cumulativeDesignMask;
  designMask = other.designMask;
  skipCapture = other.skipCapture;
  showHintsOnce = other.showHintsOnce;
  statueDist = other.statueDist;
  cumulativeDesignCount = other.cumulativeDesignCount;
  // All 40 records, not just the used ones, as the table is one value.
  for (int32 i = 0; i < TMarkerArray::kMaxMarkers; ++i) {
    markers.markers[i] = other.markers.markers[i];
  }
  markers.count = other.markers.count;
}

void TTaskList::Load() {
  count = 0;
  const TRefPtr<TResXml> file = TResManager::Get<TResXml>(kTasksFile);
  if (file) {
    Read(file->GetRoot());
  }
  if (count == 0) {
    LogPrintf("TTaskList::Load(): \"%s\" %s: no game can be started.", kTasksFile,
              file ? "holds no task (or does not parse)" : "is missing");
  }
}

void TTaskList::Read(TXmlNode root) {
  count = 0;
  bool reportedExtra = false;
  for (int32 i = 0; i < root.GetChildCount(); ++i) {
    const TXmlNode child = root.GetChild(i);
    if (!IsElementNamed(child, "task")) {
      continue;
    }
    TTask task;
    task.Read(child);
    if (count < kMaxTasks) {
      tasks[count++].Assign(task);
    } else if (!reportedExtra) {
      LogPrintf("TTaskList::Load(): more than %i tasks; the rest are ignored.", kMaxTasks);
      reportedExtra = true;
    }
  }

  int32 mask = 0;
  int32 designs = 0;
  for (int32 i = 0; i < count; ++i) {
    // The count adds repeats while the mask does not: tasks with masks 1, 2 and 1 get cumulative
    // masks 1, 3 and 3 but counts 1, 2 and 3.
    designs += CountBits(uint32(tasks[i].designMask));
    mask |= tasks[i].designMask;
    tasks[i].cumulativeDesignMask = mask;
    tasks[i].cumulativeDesignCount = designs;
  }
}

// Returns the task's index, or -1. A null or empty code is refused before the search; the
// comparison is case-sensitive, and of two tasks sharing a code the earlier one is found.
int32 TTaskList::Find(const char* code) const {
  if (code == nullptr || code[0] == '\0') {
    return -1;
  }
  for (int32 i = 0; i < count; ++i) {
    if (std::strcmp(tasks[i].continue_.CStr(), code) == 0) {
      return i;
    }
  }
  return -1;
}
