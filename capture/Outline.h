#pragma once
// The region tree of a drawing and the small geometry on outlines.
//
// A TOutline is one node of the tree: the closed outline of a drawn shape in
// page-image pixels (x to the right, y downwards) with the shapes drawn inside
// it as children. Points are packed into 32 bits, x in the low half and y in
// the high half, so a traced outline of a 1024 x 1024 page stays small.
//
// Float polylines (TArray<TVec2>) are the same closed outlines after
// conversion; meshing and inflation work on those.
#include "core/Array.h"
#include "core/Types.h"
#include "core/Vector.h"

inline uint32 PackPoint(uint32 x, uint32 y) { return (x & 0xffffu) | ((y & 0xffffu) << 16); }
inline uint16 PointX(uint32 packed) { return uint16(packed & 0xffffu); }
inline uint16 PointY(uint32 packed) { return uint16(packed >> 16); }

// Inclusive pixel rectangle of an outline.
struct TOutlineRect {
  uint16 minX = 0;
  uint16 minY = 0;
  uint16 maxX = 0;
  uint16 maxY = 0;
};

class TOutline {
 public:
  TOutline() = default;
  // Copies and moves keep the node's own parent (the caller decides where the
  // node lives) and point the children's parent back at the new place, so a
  // tree stays consistent when its arrays grow or a subtree is copied.
  TOutline(const TOutline& other);
  TOutline(TOutline&& other) noexcept;
  TOutline& operator=(const TOutline& other);
  TOutline& operator=(TOutline&& other) noexcept;
  // Destroys the children first, then the points.
  ~TOutline();

  // {minX, minY, maxX, maxY} over all points; an outline without points gives
  // all four 0.
  void Bounds(TOutlineRect& out) const;
  // Absolute shoelace area in square pixels.
  float Area() const;
  // Length of all edges including the closing one.
  float Perimeter() const;
  // The point at arc length s from the first point; s at or past the
  // perimeter gives the first point.
  TVec2 PointAt(float s) const;
  // Even-odd test; an outline without points contains nothing.
  bool ContainsPoint(uint16 x, uint16 y) const;
  // Split-at-farthest-point simplification of this node and all descendants
  // that keeps at least 4 points. False, changing nothing, for fewer than 4.
  bool Simplify(float tolerance);

  TOutline* parent = nullptr;
  TArray<uint32> points;
  TArray<TOutline> children;

 private:
  void AdoptChildren();
};

// The points as floats, dropping every point equal to the one before it.
TArray<TVec2> OutlineToPolyline(const TOutline& outline);
// Closed perimeter; the polyline must not be empty.
float PolylinePerimeter(const TArray<TVec2>& polyline);
TVec2 PolylinePointAt(const TArray<TVec2>& polyline, float s);
// Replaces the polyline by ceil(perimeter / spacing) equally spaced points.
void ResamplePolyline(TArray<TVec2>& polyline, float spacing);
bool PointInPolygon(const TVec2& point, const TArray<TVec2>& polygon);
// A vertex of one inside the other, or two edges crossing.
bool PolygonsOverlap(const TArray<TVec2>& a, const TArray<TVec2>& b);
bool PolygonCrossesSegment(const TArray<TVec2>& polygon, const TVec2& p, const TVec2& q);
// Distance of the packed point p from the line through the packed points a
// and b: infinite for p off a line whose ends coincide, NaN for p on it.
float PointLineDistance(uint32 p, uint32 a, uint32 b);
