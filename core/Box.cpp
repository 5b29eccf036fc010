/*
 * Clamps points into axis-aligned boxes and grows boxes to take in points.
 */
#include "core/Box.h"

#include <algorithm>

TVec3 ClosestPointInBox(const TBox& box, const TVec3& p) {
  // On an empty box the outer min wins, so every axis comes out as -FLT_MAX.
  return {std::min(box.max.x, std::max(box.min.x, p.x)), std::min(box.max.y, std::max(box.min.y, p.y)),
          std::min(box.max.z, std::max(box.min.z, p.z))};
}

void ExtendBounds(TBox& box, const TVec3& p) {
  box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
  box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}
