#pragma once
// Synthetic drawn pages for level tests: rectangles as the outline finder
// would trace them on a 512 x 512 page (the size the platforms assume
// without a mask), and the level's page matrix.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "capture/Outline.h"
#include "core/Matrix.h"
#include "world/Marker.h"

namespace leveltest {

// Traced outlines run counter-clockwise on the page image (y down).
inline void TraceOrder(TOutline& node) {
  double area = 0.0;
  const int32 n = node.points.Count();
  for (int32 i = 0; i < n; ++i) {
    const uint32 a = node.points[i];
    const uint32 b = node.points[(i + 1) % n];
    area += double(PointX(a)) * PointY(b) - double(PointX(b)) * PointY(a);
  }
  if (area > 0.0) {
    for (int32 i = 1, j = n - 1; i < j; ++i, --j) {
      std::swap(node.points[i], node.points[j]);
    }
  }
}

inline TOutline Rect(int x0, int y0, int x1, int y1) {
  TOutline node;
  auto edge = [&](int ax, int ay, int bx, int by) {
    const int steps = std::max(std::abs(bx - ax), std::abs(by - ay)) / 4;
    for (int i = 0; i < steps; ++i) {
      node.points.Append(PackPoint(uint32(ax + (bx - ax) * i / steps), uint32(ay + (by - ay) * i / steps)));
    }
  };
  edge(x0, y0, x1, y0);
  edge(x1, y0, x1, y1);
  edge(x1, y1, x0, y1);
  edge(x0, y1, x0, y0);
  TraceOrder(node);
  return node;
}

// A rectangle of the given half size (pixels) around a page fraction.
inline TOutline RectAround(float fx, float fy, int halfX, int halfY) {
  const int cx = int(fx * 512.0f);
  const int cy = int(fy * 512.0f);
  return Rect(cx - halfX, cy - halfY, cx + halfX, cy + halfY);
}

// A region whose outline crosses itself (a bow tie), which the mesher
// refuses, on a page of 512 x scale pixels a side.
inline TOutline BowTie(int scale = 1) {
  TOutline bowTie;
  const int corners[4][2] = {{100, 100}, {400, 400}, {400, 100}, {100, 400}};
  for (int k = 0; k < 4; ++k) {
    const int* a = corners[k];
    const int* b = corners[(k + 1) % 4];
    for (int i = 0; i < 50; ++i) {
      bowTie.points.Append(PackPoint(uint32((a[0] + (b[0] - a[0]) * i / 50) * scale),
                                     uint32((a[1] + (b[1] - a[1]) * i / 50) * scale)));
    }
  }
  return bowTie;
}

// The root of a tree holding the given top-level regions, with every parent
// pointer tied to its place.
inline TOutline Tree(std::vector<TOutline> tops) {
  TOutline root;
  for (TOutline& t : tops) {
    root.children.Append(std::move(t));
  }
  TOutline copy(root);
  return copy;
}

// A marker of the given type at page point (x, y).
inline TMarker Marker(int32 type, float x, float y, int32 h0 = 0, int32 h1 = 1, float angle = 0.0f) {
  TMarker m;
  m.type = type;
  m.x = x;
  m.y = y;
  m.height0 = h0;
  m.height1 = h1;
  m.angle = angle;
  return m;
}

}  // namespace leveltest
