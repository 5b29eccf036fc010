#pragma once
// A typical scanned level page for benchmarks and harness tests: eight closed
// shapes drawn in pen on a 1024 x 1024 page mask (0 ink, 255 paper), two of
// them inside others, and where a level's platform marks would sit on them.
#include "core/Array.h"
#include "core/Types.h"

namespace pagesim {

struct TLevelPageMark {
  float x = 0.0f;  // page fractions
  float y = 0.0f;
  int32 kind = 0;  // 0 flat, 1 flat counted from the enclosing platform, 2 ramp
  int32 height0 = 0;
  int32 height1 = 0;
  float angleDegrees = 0.0f;
};

// Draws the page into mask (resized to 1024 * 1024) and lists the marks.
void DrawLevelPage(TArray<uint8>& mask, TArray<TLevelPageMark>& marks);

}  // namespace pagesim
