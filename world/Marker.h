#pragma once
// Level markers: the objects a level's marker file places on the printed
// page (platforms, elevators, stars, butterflies, enemies, the player's
// start, the goal, texts, arrows and triggers). The level, the platforms and
// the printed page read these records.
#include "core/String.h"
#include "core/Types.h"
#include "core/Xml.h"

// Values of TMarker::type. 0 stands for a "type" text that is none of the
// thirteen: such a marker places nothing in the level and prints nothing.
enum TMarkerType : int32 {
  MARKER_UNKNOWN = 0,
  MARKER_PLATFORM_ABS = 1,
  MARKER_PLATFORM_REL = 2,
  MARKER_PLATFORM_RAMP_ABS = 3,
  MARKER_PLATFORM_RAMP_REL = 4,
  MARKER_ELEVATOR = 5,
  MARKER_STAR = 6,
  MARKER_BUTTERFLY = 7,
  MARKER_ENEMY = 8,
  MARKER_PLAYER = 9,
  MARKER_GOAL = 10,
  MARKER_TEXT = 11,
  MARKER_ARROW = 12,
  MARKER_TRIGGER = 13,
};

constexpr int32 kMarkerTypeCount = 13;

// The "type" text of a marker type (1..13); null for any other value.
const char* GetMarkerTypeName(int32 type);
// The marker type of a "type" text, compared exactly; MARKER_UNKNOWN when the
// text names none (or is null).
int32 FindMarkerType(const char* text);
// The four platform types.
inline bool IsPlatformMarker(int32 type) { return type >= MARKER_PLATFORM_ABS && type <= MARKER_PLATFORM_RAMP_REL; }
// The two types whose heights count from the parent platform.
inline bool IsRelativePlatformMarker(int32 type) {
  return type == MARKER_PLATFORM_REL || type == MARKER_PLATFORM_RAMP_REL;
}

// One placed object. Positions are page fractions: x 0 at the left edge, 1 at
// the right; y 0 at the top edge, 1 at the bottom. Heights are in height
// units (4 world units, 6 with the jetpack) and are kept as written, negative
// ones included: whoever adds heights up decides what a negative total means.
struct TMarker {
  int32 type = MARKER_PLATFORM_ABS;
  float x = 0.5f;
  float y = 0.5f;
  float angle = 0.0f;  // radians; the file gives degrees
  int32 height0 = 0;
  int32 height1 = 1;
  float radius = 1.0f;  // world units
  TString text;
  bool skipRaiseAnim = false;  // the platform is left out of the laser intro
  TString event;               // a trigger's event name
  int32 character = -1;        // row of the design-kind table, -1 for none

  // Fills the marker from a "marker" element; false (changing nothing) for
  // anything else, attributes included. Keys the element lacks, and numbers
  // that do not read or are not finite, take the defaults above.
  bool Read(TXmlNode node);
};

// A level's marker table: at most 40 markers.
struct TMarkerArray {
  static constexpr int32 kMaxMarkers = 40;

  TMarker markers[kMaxMarkers];
  int32 count = 0;
};
