#pragma once
// The seven design kinds the player can draw: the hero and six others. Each
// has a fixed row here; the row index k is the design kind, and bit k of a
// task's design mask stands for row k. Tasks, markers, the design lab, the
// printed design sheet and the character scenes all name kinds by their row.
#include "core/HashedIds.h"
#include "core/Types.h"
#include "core/Vector.h"

struct TDesignKind {
  const char* displayName;  // as the player sees it and as data files name it
  const char* sceneFile;    // the character scene
  uint32 id;                // HashName of the upper-case key (menu items of the design lab)
  TVec3 previewOffset;      // the command center's preview: offset and scale
  float previewScale;
  int32 firstFrame;  // animation frames the preview plays
  int32 lastFrame;
};

// Rows in order; the rows' indices are fixed (bit k of a design mask).
enum EDesignKind : int32 {
  DESIGN_VOVUDERIR = 0,
  DESIGN_JETPACK = 1,
  DESIGN_FLOWER = 2,
  DESIGN_TREE = 3,
  DESIGN_DERAZEDUD = 4,
  DESIGN_ZADUDIRE = 5,
  DESIGN_STATUE = 6,
};

// The table; row k carries kDesignKindIds[k] as its identifier (kDesignKindCount
// rows, both from the hashed identifiers).
extern const TDesignKind g_designKinds[kDesignKindCount];

// Size of the printed design layout (page units), used by the printable page.
constexpr float kDesignLayoutWidth = 790.0f;
constexpr float kDesignLayoutHeight = 940.0f;

// The first row whose display name equals the text ignoring letter case
// (A-Z against a-z); -1 when none or for a null text.
int32 FindDesignKindByName(const char* name);

// The first row with that identifier; -1 when none.
int32 FindDesignKindById(uint32 id);
