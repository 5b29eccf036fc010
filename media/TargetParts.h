#pragma once
// TTargetParts: the parts of a render target some draws may have touched, as
// a few rectangles of pixels (rows top-down, as the target is drawn; ends
// exclusive), or "unknown" once a draw's extent could not be worked out. The
// depth pass keeps the parts its moving bodies touched, so that the next
// frame puts back only those from the kept copy of what stands still.
#include "core/Types.h"

struct TPixelRect {
  int32 x0 = 0;
  int32 y0 = 0;
  int32 x1 = 0;
  int32 y1 = 0;

  bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
};

class TTargetParts {
 public:
  static constexpr int32 kMaxRects = 16;

  // Adds a rectangle; an empty one adds nothing. Beyond kMaxRects the one
  // that grows least holds the new one, so every part stays covered.
  void Add(const TPixelRect& rect);
  // From now on the parts are unknown, and so the whole target.
  void MarkUnknown() { m_known = false; }

  bool IsKnown() const { return m_known; }
  int32 Count() const { return m_count; }
  const TPixelRect& operator[](int32 i) const { return m_rects[i]; }

 private:
  TPixelRect m_rects[kMaxRects];
  int32 m_count = 0;
  bool m_known = true;
};
