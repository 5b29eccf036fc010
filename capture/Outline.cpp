#include "capture/Outline.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/Memory.h"
#include "core/Segment.h"

namespace {

int32 X(uint32 packed) { return int32(PointX(packed)); }
int32 Y(uint32 packed) { return int32(PointY(packed)); }

TVec2 ToVec2(uint32 packed) { return {float(PointX(packed)), float(PointY(packed))}; }

// The edge from vertex i to the next one (the last closes back to vertex 0)
// crosses the horizontal through y left of x: the even-odd rule shared by the
// packed and the float test.
template <typename TCoord>
bool EdgeCrossesLeft(TCoord xi, TCoord yi, TCoord xn, TCoord yn, TCoord x, TCoord y) {
  if (!((yi < y && y <= yn) || (yn < y && y <= yi))) {
    return false;
  }
  const float t = float(y - yi) / float(yn - yi);
  return float(xi) + t * float(xn - xi) < float(x);
}

// Greatest PointLineDistance from the line through points a and b (b taken
// modulo the count) among the points strictly between them; the first of
// equal distances wins and a point must beat 0. Returns -1 when none does.
int32 FarthestBetween(const TArray<uint32>& points, int32 a, int32 b, float& distance) {
  const int32 count = points.Count();
  distance = 0.0f;
  int32 found = -1;
  for (int32 i = a + 1; i < b; ++i) {
    const float d = PointLineDistance(points[i], points[a], points[b % count]);
    if (d > distance) {
      distance = d;
      found = i;
    }
  }
  return found;
}

// Walks over a closed outline of count points read through point(i), shared
// by the packed outlines and the float polylines: the perimeter including
// the closing edge, and the point at an arc length.
template <typename TPointOf>
float ClosedPerimeter(int32 count, TPointOf point) {
  float sum = 0.0f;
  for (int32 i = 0; i < count; ++i) {
    sum += Vec2Distance(point(i), point((i + 1) % count));
  }
  return sum;
}

// The point at arc length s from the first point; s at or past the perimeter
// gives the first point. An empty outline raises the check flag.
template <typename TPointOf>
TVec2 ClosedPointAt(int32 count, TPointOf point, float s) {
  if (!Check(count > 0)) {
    return {};
  }
  for (int32 i = 0; i < count; ++i) {
    const TVec2 a = point(i);
    const TVec2 b = point((i + 1) % count);
    const float length = Vec2Distance(a, b);
    if (length > s) {
      return a + (b - a) * (s / length);
    }
    s -= length;
  }
  return point(0);
}

int32 NextKept(const TArray<uint8>& keep, int32 after) {
  for (int32 i = after + 1; i < keep.Count(); ++i) {
    if (keep[i]) {
      return i;
    }
  }
  return keep.Count();
}

}  // namespace

TOutline::TOutline(const TOutline& other) : parent(other.parent), points(other.points), children(other.children) {
  AdoptChildren();
}

TOutline::TOutline(TOutline&& other) noexcept
    : parent(other.parent), points(std::move(other.points)), children(std::move(other.children)) {
  AdoptChildren();
}

TOutline& TOutline::operator=(const TOutline& other) {
  if (this != &other) {
    points = other.points;
    children = other.children;
    AdoptChildren();
  }
  return *this;
}

TOutline& TOutline::operator=(TOutline&& other) noexcept {
  if (this != &other) {
    points = std::move(other.points);
    children = std::move(other.children);
    AdoptChildren();
  }
  return *this;
}

TOutline::~TOutline() {
  children.Clear();
  points.Clear();
}

void TOutline::AdoptChildren() {
  // The grandchildren live in the children's own arrays, whose storage a move
  // hands over unchanged and a copy fixes up recursively, so one level is
  // enough here.
  for (TOutline& child : children) {
    child.parent = this;
  }
}

void TOutline::Bounds(TOutlineRect& out) const {
  if (points.IsEmpty()) {
    out = TOutlineRect{};
    return;
  }
  uint16 minX = 10000, minY = 10000, maxX = 0, maxY = 0;
  for (uint32 p : points) {
    const uint16 x = PointX(p), y = PointY(p);
    if (x < minX) minX = x;
    if (y < minY) minY = y;
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
  }
  out = {minX, minY, maxX, maxY};
}

float TOutline::Area() const {
  const int32 count = points.Count();
  float sum = 0.0f;
  for (int32 i = 0; i < count; ++i) {
    const uint32 p = points[i];
    const uint32 q = points[(i + 1) % count];
    // Exact per term (64-bit keeps coordinates beyond a page from wrapping).
    const int64 term = int64(X(p)) * Y(q) - int64(X(q)) * Y(p);
    sum += float(term);
  }
  return std::fabs(sum * 0.5f);
}

float TOutline::Perimeter() const {
  return ClosedPerimeter(points.Count(), [this](int32 i) { return ToVec2(points[i]); });
}

TVec2 TOutline::PointAt(float s) const {
  return ClosedPointAt(points.Count(), [this](int32 i) { return ToVec2(points[i]); }, s);
}

bool TOutline::ContainsPoint(uint16 x, uint16 y) const {
  const int32 count = points.Count();
  bool inside = false;
  for (int32 i = 0; i < count; ++i) {
    const uint32 p = points[i];
    const uint32 q = points[(i + 1) % count];
    if (EdgeCrossesLeft<int32>(X(p), Y(p), X(q), Y(q), int32(x), int32(y))) {
      inside = !inside;
    }
  }
  return inside;
}

bool TOutline::Simplify(float tolerance) {
  const int32 count = points.Count();
  if (count < 4) {
    return false;
  }
  TArray<uint8> keep;
  keep.SetCount(count);
  for (uint8& k : keep) {
    k = 0;
  }

  // Start from the point farthest from point 0, so the first split divides
  // the outline into two comparable halves.
  int32 far = 0;
  int64 farDistance = 0;
  for (int32 i = 1; i < count; ++i) {
    const int64 dx = X(points[i]) - X(points[0]);
    const int64 dy = Y(points[i]) - Y(points[0]);
    if (dx * dx + dy * dy > farDistance) {
      farDistance = dx * dx + dy * dy;
      far = i;
    }
  }
  keep[0] = 1;
  keep[far] = 1;
  int32 kept = 2;

  // Depth-first split of every segment between kept points; count stands for
  // point 0 so the last segment closes the outline.
  int32 a = 0;
  int32 b = far;
  for (;;) {
    float distance = 0.0f;
    const int32 split = FarthestBetween(points, a, b, distance);
    if (split >= 0 && distance > tolerance) {
      keep[split] = 1;
      ++kept;
      b = split;
    } else if (b < count - 1) {
      a = b;
      b = NextKept(keep, a);
    } else {
      break;
    }
  }

  // A closed outline needs some body: add the farthest remaining points, or
  // middle ones when everything lies on the lines, until 4 are kept.
  for (int32 round = kept; round < 4; ++round) {
    float best = 0.0f;
    int32 pick = -1;
    int32 firstGap = -1;
    for (int32 s = 0; s < count; s = NextKept(keep, s)) {
      if (!keep[s]) {
        continue;
      }
      const int32 e = NextKept(keep, s);
      if (firstGap < 0 && e - s > 1) {
        firstGap = s + (e - s) / 2;
      }
      float distance = 0.0f;
      const int32 split = FarthestBetween(points, s, e, distance);
      if (split >= 0 && distance > best) {
        best = distance;
        pick = split;
      }
    }
    if (pick < 0) {
      pick = firstGap;
    }
    if (pick >= 0) {
      keep[pick] = 1;
    }
  }

  TArray<uint32> simplified;
  for (int32 i = 0; i < count; ++i) {
    if (keep[i]) {
      simplified.Append(points[i]);
    }
  }
  Check(simplified.Count() >= 4);
  points = std::move(simplified);

  for (TOutline& child : children) {
    child.Simplify(tolerance);
  }
  return true;
}

TArray<TVec2> OutlineToPolyline(const TOutline& outline) {
  TArray<TVec2> polyline;
  const int32 count = outline.points.Count();
  for (int32 i = 0; i < count; ++i) {
    if (i == 0 || outline.points[i] != outline.points[i - 1]) {
      polyline.Append(ToVec2(outline.points[i]));
    }
  }
  return polyline;
}

float PolylinePerimeter(const TArray<TVec2>& polyline) {
  Check(polyline.Count() > 0);
  return ClosedPerimeter(polyline.Count(), [&polyline](int32 i) { return polyline[i]; });
}

TVec2 PolylinePointAt(const TArray<TVec2>& polyline, float s) {
  return ClosedPointAt(polyline.Count(), [&polyline](int32 i) { return polyline[i]; }, s);
}

void ResamplePolyline(TArray<TVec2>& polyline, float spacing) {
  if (!Check(polyline.Count() > 0 && spacing > 0.0f)) {
    return;
  }
  const float perimeter = PolylinePerimeter(polyline);
  const int32 count = int32((perimeter + spacing - 0.0001f) / spacing);
  TArray<TVec2> resampled;
  resampled.SetCount(count > 0 ? count : 0);
  for (int32 i = 0; i < count; ++i) {
    resampled[i] = PolylinePointAt(polyline, (float(i) / float(count)) * perimeter);
  }
  polyline = std::move(resampled);
}

bool PointInPolygon(const TVec2& point, const TArray<TVec2>& polygon) {
  const int32 count = polygon.Count();
  bool inside = false;
  for (int32 i = 0; i < count; ++i) {
    const TVec2& p = polygon[i];
    const TVec2& q = polygon[(i + 1) % count];
    if (EdgeCrossesLeft<float>(p.x, p.y, q.x, q.y, point.x, point.y)) {
      inside = !inside;
    }
  }
  return inside;
}

bool PolygonsOverlap(const TArray<TVec2>& a, const TArray<TVec2>& b) {
  for (const TVec2& p : a) {
    if (PointInPolygon(p, b)) {
      return true;
    }
  }
  for (const TVec2& p : b) {
    if (PointInPolygon(p, a)) {
      return true;
    }
  }
  const int32 countA = a.Count();
  const int32 countB = b.Count();
  for (int32 i = 0; i < countA; ++i) {
    for (int32 j = 0; j < countB; ++j) {
      float s = 0.0f, t = 0.0f;
      if (IntersectSegments2D(a[i], a[(i + 1) % countA], b[j], b[(j + 1) % countB], s, t)) {
        return true;
      }
    }
  }
  return false;
}

bool PolygonCrossesSegment(const TArray<TVec2>& polygon, const TVec2& p, const TVec2& q) {
  const int32 count = polygon.Count();
  for (int32 i = 0; i < count; ++i) {
    float s = 0.0f, t = 0.0f;
    if (IntersectSegments2D(polygon[i], polygon[(i + 1) % count], p, q, s, t)) {
      return true;
    }
  }
  return false;
}

float PointLineDistance(uint32 p, uint32 a, uint32 b) {
  if (a == b) {
    // No line: any other point counts as farthest (so a split picks it),
    // the point itself as never farther than anything.
    return p == a ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
  }
  const int64 numerator = int64(Y(a) - Y(p)) * (X(b) - X(a)) - int64(X(a) - X(p)) * (Y(b) - Y(a));
  const float dx = float(X(a) - X(b));
  const float dy = float(Y(a) - Y(b));
  return float(std::llabs(numerator)) / std::sqrt(dx * dx + dy * dy);
}
