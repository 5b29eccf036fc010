#include "media/TargetParts.h"

#include <algorithm>

void TTargetParts::Add(const TPixelRect& rect) {
  if (rect.IsEmpty()) {
    return;
  }
  if (m_count < kMaxRects) {
    m_rects[m_count++] = rect;
    return;
  }
  TPixelRect& last = m_rects[kMaxRects - 1];
  last.x0 = std::min(last.x0, rect.x0);
  last.y0 = std::min(last.y0, rect.y0);
  last.x1 = std::max(last.x1, rect.x1);
  last.y1 = std::max(last.y1, rect.y1);
}
