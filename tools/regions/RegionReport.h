#pragma once
// The shape stages of the scan harness: from a page mask to the region tree,
// its JSON form and two pictures a person can check it with.
//
// A page mask holds 255 for paper and 0 for ink; any value below 128 counts
// as ink. Its region tree comes from FindPageRegions (capture/Outliner.h),
// the command center's steps.
#include "capture/Outline.h"
#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"

namespace regions {

// The top-level regions as a JSON array of nested objects
// {"area": square pixels, "points": [[x, y], ...], "children": [...]}.
TString RegionsJson(const TOutline& root);

// RGB pictures (3 bytes a pixel, rows top first, the mask's size):
// the outlines over the page, coloured by depth ...
void DrawOutlines(const uint8* pageMask, int32 width, int32 height, const TOutline& root, TArray<uint8>& rgb);
// ... and, for every top-level region, its mesh and pruned medial axis. The
// outline is resampled as the balloon inflation does (10 pixels per 512).
void DrawMedialAxes(const uint8* pageMask, int32 width, int32 height, const TOutline& root, TArray<uint8>& rgb);

}  // namespace regions
