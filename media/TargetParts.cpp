#include "media/TargetParts.h"

#include <algorithm>

namespace {

TPixelRect Union(const TPixelRect& a, const TPixelRect& b) {
  return TPixelRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

int64 Area(const TPixelRect& r) { return int64(r.x1 - r.x0) * int64(r.y1 - r.y0); }

}  // namespace

void TTargetParts::Add(const TPixelRect& rect) {
  if (rect.IsEmpty()) {
    return;
  }
  if (m_count < kMaxRects) {
    m_rects[m_count++] = rect;
    return;
  }
  // Full: the rectangle that grows least to hold the new one takes it, so
  // that bodies far apart do not make one rectangle the size of the map.
  int32 best = 0;
  int64 bestGrowth = -1;
  for (int32 i = 0; i < m_count; ++i) {
    const int64 growth = Area(Union(m_rects[i], rect)) - Area(m_rects[i]);
    if (bestGrowth < 0 || growth < bestGrowth) {
      best = i;
      bestGrowth = growth;
    }
  }
  m_rects[best] = Union(m_rects[best], rect);
}
