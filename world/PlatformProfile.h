#pragma once
// The cross-sections that shape a platform's sides. Each row becomes one ring
// of the platform mesh: the ring lies `inset` page pixels inside the outline
// (toward the medial axis) at the row's height.
#include "core/Types.h"

struct TPlatformProfile {
  static constexpr int32 kMaxRows = 10;
  // flags
  static constexpr uint32 kAbsoluteHeight = 1u;  // heightOffset is a height, not an offset from the surface
  static constexpr uint32 kClosedToNext = 2u;    // the side is closed between this row and the next

  struct TRow {
    float inset = 0.0f;         // page pixels from the outline toward the medial axis
    float heightOffset = 0.0f;  // world units
    uint32 colour = 0;          // ARGB; only the red byte is used
    uint32 flags = 0;
  };

  bool bottomCap = false;
  TRow rows[kMaxRows];
  int32 rowCount = 0;
};

// Render profiles: a low platform reaches down to the ground with a skirt; a
// high one is a slab seven units thick with a bottom.
extern TPlatformProfile g_platformProfileLow;
extern TPlatformProfile g_platformProfileHigh;
// The coarser shapes the collision grid gets.
extern TPlatformProfile g_collisionProfileLow;
extern TPlatformProfile g_collisionProfileHigh;

// Fills the four profiles; only the first call does anything.
void FillPlatformProfiles();
