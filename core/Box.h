#pragma once
// Axis-aligned boxes. A default box is empty (min = +FLT_MAX, max = -FLT_MAX)
// so that the first ExtendBounds makes it the point itself.
#include <cfloat>

#include "core/Vector.h"

struct TBox {
  TVec3 min{FLT_MAX, FLT_MAX, FLT_MAX};
  TVec3 max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// p clamped into the box per axis: max(min, p) first, then min(max, that).
TVec3 ClosestPointInBox(const TBox& box, const TVec3& p);
// Grows the box to hold p.
void ExtendBounds(TBox& box, const TVec3& p);
