/*
 * Holds the constant table of design kinds and two linear searches over it, which turn a display
 * name or an identifier into a row index.
 */
#include "capture/DesignKind.h"

// The row order has to match EDesignKind and kDesignKindIds. Display names also go into the names
// of saved body files, so after a change here older saves are no longer found.
const TDesignKind g_designKinds[kDesignKindCount] = {
    {"Vovuderir", "character-hero.sce", kDesignKindIds[0], {0.0f, 0.0f, 0.0f}, 1.0f, 160, 180},
    {"Jetpack", "character-jetpack.sce", kDesignKindIds[1], {0.0f, 40.0f, 0.0f}, 0.75f, 0, 0},
    {"Flower", "character-flower.sce", kDesignKindIds[2], {0.0f, 40.0f, 0.0f}, 0.5f, 0, 0},
    {"Tree", "character-tree.sce", kDesignKindIds[3], {0.0f, 35.0f, 0.0f}, 0.9f, 0, 0},
    {"Derazedud", "character-attackfairy.sce", kDesignKindIds[4], {0.0f, 40.0f, 0.0f}, 1.0f, 0, 0},
    {"Zadudire", "character-collectfairy.sce", kDesignKindIds[5], {0.0f, 40.0f, 0.0f}, 1.0f, 0, 0},
    {"Statue", "character-statue.sce", kDesignKindIds[6], {0.0f, 0.0f, 0.0f}, 1.0f, 11, 11},
};

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) {
      return false;
    }
  }
  // Equal only if both texts end together: "Tree" against "Trees" stops at '\0' against 's' and
  // fails.
  return *a == *b;
}

}  // namespace

int32 FindDesignKindByName(const char* name) {
  if (name == nullptr) {
    return -1;
  }
  for (int32 k = 0; k < kDesignKindCount; ++k) {
    if (EqualIgnoringCase(g_designKinds[k].displayName, name)) {
      return k;
    }
  }
  return -1;
}

int32 FindDesignKindById(uint32 id) {
  for (int32 k = 0; k < kDesignKindCount; ++k) {
    if (g_designKinds[k].id == id) {
      return k;
    }
  }
  return -1;
}
