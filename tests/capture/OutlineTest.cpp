/*
 * Pins down the geometry of traced outlines and the bookkeeping of the outline tree. Outlines come
 * either from corners written by hand or from shapes drawn into a mask and traced, so that
 * expected areas, counts and corners can be worked out on paper. Where the packed integer outline
 * and the float polyline offer the same query, both are run on the same cases and must agree. The
 * tree tests compare node addresses after growth, copying, removal and moving.
 */
#include "capture/Outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "MaskDrawing.h"
#include "capture/Outliner.h"

namespace {

// Keeps the order and any repeats of the corners. Coordinates are cast to unsigned before packing,
// so they must not be negative.
TOutline MakeOutline(std::initializer_list<std::pair<int, int>> corners) {
  TOutline outline;
  for (const auto& [x, y] : corners) {
    outline.points.Append(PackPoint(uint32(x), uint32(y)));
  }
  return outline;
}

// The traced boundary of the ink at (x, y) in the mask.
TOutline Trace(TTestMask& mask, int32 x, int32 y) {
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  // TraceOutline is called directly here, so the ink it follows is put into the work image by hand
  // first.
  std::memcpy(outliner.WorkImage().Data(), mask.pixels.data(), mask.pixels.size());
  TOutline outline;
  // A fatal assertion cannot be used in a function that returns a value, so a failed trace is
  // reported and the outline is still returned.
  EXPECT_TRUE(outliner.TraceOutline(outline, PackPoint(uint32(x), uint32(y))));
  return outline;
}

// Looks at membership only, so callers do not depend on where the trace starts or which way it
// runs.
bool HasPoint(const TOutline& outline, int x, int y) {
  for (uint32 p : outline.points) {
    if (p == PackPoint(uint32(x), uint32(y))) return true;
  }
  return false;
}

TEST(OutlineGeometry, AreaOfATraced81PixelSquareIs6400AnywhereOnThePage) {
  // The first square touches the top and left edges of the page. The last ends at 943 + 80 = 1023,
  // the last row and column of the mask.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{300, 517}, std::pair{943, 943}}) {
    TTestMask mask;
    mask.Rect(x, y, x + 80, y + 80);
    const TOutline outline = Trace(mask, x, y);
    // Points sit on pixel coordinates, so 81 pixels span a side of 80 and the area is 80 * 80. The
    // boundary has 4 * 80 = 320 pixels, each corner counted once.
    EXPECT_FLOAT_EQ(outline.Area(), 6400.0f) << "square at " << x << "," << y;
    EXPECT_EQ(outline.points.Count(), 320);
  }
}

TEST(OutlineGeometry, Bounds) {
  // Starts nonzero to show that an empty outline overwrites the rectangle instead of leaving it as
  // it was.
  TOutlineRect rect{1, 2, 3, 4};
  TOutline().Bounds(rect);
  EXPECT_EQ(rect.minX + rect.minY + rect.maxX + rect.maxY, 0);

  MakeOutline({{5, 7}}).Bounds(rect);
  EXPECT_EQ(rect.minX, 5);
  EXPECT_EQ(rect.minY, 7);
  EXPECT_EQ(rect.maxX, 5);
  EXPECT_EQ(rect.maxY, 7);

  // No single point holds both minimums or both maximums, so each axis has to be tracked
  // separately.
  MakeOutline({{5, 7}, {2, 30}, {40, 3}}).Bounds(rect);
  EXPECT_EQ(rect.minX, 2);
  EXPECT_EQ(rect.minY, 3);
  EXPECT_EQ(rect.maxX, 40);
  EXPECT_EQ(rect.maxY, 30);
}

TEST(OutlineGeometry, ContainsPointUsesTheHalfOpenEvenOddRule) {
  const TOutline square = MakeOutline({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  // Points on the left and top edges (x = 0 or y = 0) count as outside, those on the right and
  // bottom edges (x = 10 or y = 10) as inside.
  struct {
    uint16 x, y;
    bool inside;
  } cases[] = {{0, 5, false}, {10, 5, true}, {5, 0, false}, {5, 10, true}, {5, 5, true}, {11, 5, false}, {5, 11, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(square.ContainsPoint(c.x, c.y), c.inside) << c.x << "," << c.y;
    const TVec2 point{float(c.x), float(c.y)};
    EXPECT_EQ(PointInPolygon(point, OutlineToPolyline(square)), c.inside) << c.x << "," << c.y;
  }
  EXPECT_FALSE(TOutline().ContainsPoint(0, 0));
}

TEST(OutlineGeometry, PerimeterAndPointAt) {
  const TOutline square = MakeOutline({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  EXPECT_FLOAT_EQ(square.Perimeter(), 40.0f);
  // Distance runs from the first point in point order: s = 25 goes 10 down, 10 across and 5 back
  // up, to (10, 5). Past the perimeter it does not wrap: 55 gives the first point, not the (5, 10)
  // that 15 would give.
  struct {
    float s;
    TVec2 expected;
  } cases[] = {{0.0f, {0, 0}}, {5.0f, {0, 5}}, {10.0f, {0, 10}}, {25.0f, {10, 5}}, {39.0f, {1, 0}}, {40.0f, {0, 0}}, {55.0f, {0, 0}}};
  for (const auto& c : cases) {
    const TVec2 p = square.PointAt(c.s);
    EXPECT_FLOAT_EQ(p.x, c.expected.x) << "s = " << c.s;
    EXPECT_FLOAT_EQ(p.y, c.expected.y) << "s = " << c.s;
    const TVec2 q = PolylinePointAt(OutlineToPolyline(square), c.s);
    EXPECT_FLOAT_EQ(q.x, c.expected.x) << "s = " << c.s;
    EXPECT_FLOAT_EQ(q.y, c.expected.y) << "s = " << c.s;
  }
}

TEST(OutlineGeometry, ResamplePolylineSpacesPointsEvenly) {
  // The counts are the perimeter over the spacing, rounded up, and at least one: 40 / 3 gives 14
  // points, 2.857 apart rather than 3.
  struct {
    float spacing;
    int32 count;
  } cases[] = {{3.0f, 14}, {4.0f, 10}, {40.0f, 1}, {100.0f, 1}, {1.0f, 40}};
  for (const auto& c : cases) {
    TArray<TVec2> square = Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    ResamplePolyline(square, c.spacing);
    ASSERT_EQ(square.Count(), c.count) << "spacing " << c.spacing;
    const float step = 40.0f / float(c.count);
    for (int32 i = 0; i < square.Count(); ++i) {
      const TVec2 expected = PolylinePointAt(Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), step * float(i));
      EXPECT_NEAR(square[i].x, expected.x, 1e-4f);
      EXPECT_NEAR(square[i].y, expected.y, 1e-4f);
    }
  }
}

TEST(OutlineGeometry, OutlineToPolylineDropsOnlyRepeatsOfThePreviousPoint) {
  // The last point equals the first but not the one before it, so it stays, even though the closed
  // polyline then repeats a point across its end.
  const TArray<TVec2> polyline = OutlineToPolyline(MakeOutline({{1, 1}, {1, 1}, {2, 1}, {1, 1}}));
  ASSERT_EQ(polyline.Count(), 3);
  EXPECT_EQ(polyline[0], (TVec2{1, 1}));
  EXPECT_EQ(polyline[1], (TVec2{2, 1}));
  EXPECT_EQ(polyline[2], (TVec2{1, 1}));
}

TEST(OutlineGeometry, SimplifyKeepsCornersAndAtLeastFourPoints) {
  TTestMask mask;
  mask.Rect(100, 100, 300, 250);
  TOutline square = Trace(mask, 100, 100);
  EXPECT_TRUE(square.Simplify(2.5f));
  ASSERT_EQ(square.points.Count(), 4);
  for (auto [x, y] : {std::pair{100, 100}, std::pair{100, 250}, std::pair{300, 250}, std::pair{300, 100}}) {
    EXPECT_TRUE(HasPoint(square, x, y)) << x << "," << y;
  }

  // A right triangle has three corners; the simplification adds a fourth point.
  TTestMask triangleMask;
  for (int32 y = 0; y <= 200; ++y) {
    triangleMask.Rect(400, 400 + y, 400 + y, 400 + y);
  }
  TOutline triangle = Trace(triangleMask, 400, 400);
  EXPECT_TRUE(triangle.Simplify(2.5f));
  ASSERT_EQ(triangle.points.Count(), 4);
  // Only the true corners are checked; where the fourth point lands is left open.
  for (auto [x, y] : {std::pair{400, 400}, std::pair{400, 600}, std::pair{600, 600}}) {
    EXPECT_TRUE(HasPoint(triangle, x, y)) << x << "," << y;
  }

  // Three points are below the minimum, so Simplify returns false and touches neither the outline
  // nor its child.
  TOutline three = MakeOutline({{0, 0}, {0, 10}, {10, 10}});
  three.children.AppendNew().points.Append(PackPoint(1, 1));
  EXPECT_FALSE(three.Simplify(2.5f));
  EXPECT_EQ(three.points.Count(), 3);
  EXPECT_EQ(three.children[0].points.Count(), 1);
}

TEST(OutlineGeometry, SimplifyReachesTheDescendants) {
  TTestMask mask;
  mask.Rect(100, 100, 300, 250);
  TOutline root;
  TOutline& node = root.children.AppendNew();
  // Assigned before the child is added, because assigning a whole outline replaces its children as
  // well.
  node = Trace(mask, 100, 100);
  node.children.AppendNew() = Trace(mask, 100, 100);
  EXPECT_TRUE(node.Simplify(2.5f));
  EXPECT_EQ(node.children[0].points.Count(), 4);
  // A root without points refuses and leaves its children alone.
  root.children[0].children[0] = Trace(mask, 100, 100);
  EXPECT_FALSE(root.Simplify(2.5f));
  // The full trace is still there: 2 * (200 + 150) = 700 boundary pixels.
  EXPECT_EQ(root.children[0].children[0].points.Count(), 700);
}

TEST(OutlineGeometry, SimplifyOfAllEqualPointsKeepsWhatItCan) {
  TOutline same = MakeOutline({{3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}});
  EXPECT_TRUE(same.Simplify(2.5f));
  // With every point equal there are no corners to find, so only the range of the count is fixed.
  EXPECT_GE(same.points.Count(), 1);
  EXPECT_LE(same.points.Count(), 4);
}

TEST(OutlineGeometry, PointLineDistance) {
  const uint32 a = PackPoint(0, 0);
  const uint32 b = PackPoint(10, 0);
  EXPECT_FLOAT_EQ(PointLineDistance(PackPoint(5, 7), a, b), 7.0f);
  // The distance is to the endless line, not the segment: x = 50 lies far past the end at 10, yet
  // the result is 3.
  EXPECT_FLOAT_EQ(PointLineDistance(PackPoint(50, 3), a, b), 3.0f);
  // The line through (0, 0) and (4, 3) has length 5 between its points, so the distance is (16 -
  // 9) / 5 = 1.4.
  EXPECT_FLOAT_EQ(PointLineDistance(PackPoint(3, 4), a, PackPoint(4, 3)), 0.0f + std::fabs(4.0f * 4 - 3.0f * 3) / 5.0f);
  // Coinciding ends: infinitely far off them, undefined on them.
  EXPECT_TRUE(std::isinf(PointLineDistance(PackPoint(1, 1), a, a)));
  // Written as a negated comparison because it also holds for NaN, which compares false with
  // everything.
  EXPECT_FALSE(PointLineDistance(a, a, a) > 0.0f);
}

TEST(OutlineGeometry, PolygonsOverlapAndCrossing) {
  const TArray<TVec2> square = Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  struct {
    const char* name;
    TArray<TVec2> other;
    bool overlap;
  } cases[] = {
      {"inside", Polygon({{2, 2}, {2, 4}, {4, 4}}), true},
      {"around", Polygon({{-5, -5}, {-5, 20}, {20, 20}, {20, -5}}), true},
      {"cross without a vertex inside", Polygon({{-5, 4}, {-5, 6}, {15, 6}, {15, 4}}), true},
      {"apart", Polygon({{20, 20}, {20, 30}, {30, 30}}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PolygonsOverlap(square, c.other), c.overlap) << c.name;
    // Swapping the polygons must not change the answer, although a vertex of one may lie in the
    // other and not the reverse.
    EXPECT_EQ(PolygonsOverlap(c.other, square), c.overlap) << c.name;
  }
  EXPECT_TRUE(PolygonCrossesSegment(square, {5, 5}, {15, 5}));
  // Both ends are inside and no edge is met: being contained is not crossing.
  EXPECT_FALSE(PolygonCrossesSegment(square, {2, 5}, {8, 5}));
  EXPECT_TRUE(PolygonCrossesSegment(square, {-1, 10}, {11, 10}));  // along the closing edge's line
}

// A two-level tree whose children arrays have to grow: every parent pointer
// must still lead to the node that holds the child.
void ExpectParentsConsistent(const TOutline& node) {
  for (const TOutline& child : node.children) {
    // Compares addresses, so nodes must be passed and iterated by reference; a copied node would
    // never match.
    EXPECT_EQ(child.parent, &node);
    ExpectParentsConsistent(child);
  }
}

TEST(OutlineTree, ParentPointersSurviveGrowthCopyAndRemoval) {
  TOutline root;
  for (int32 i = 0; i < 40; ++i) {
    // This reference holds only until the next append to the same array, which may move the nodes,
    // so it is not used beyond this round.
    TOutline& child = root.children.AppendNew();
    child.parent = &root;
    child.points.Append(PackPoint(uint32(i), 0));
    for (int32 k = 0; k < 20; ++k) {
      TOutline& grandchild = child.children.AppendNew();
      grandchild.parent = &child;
      grandchild.points.Append(PackPoint(uint32(i), uint32(k)));
    }
  }
  ExpectParentsConsistent(root);

  // The copied children must point at nodes of the copy; pointers carried over from root would
  // fail the address check.
  TOutline copy = root;
  EXPECT_EQ(copy.children.Count(), 40);
  ExpectParentsConsistent(copy);
  EXPECT_EQ(copy.children[7].children[3].points[0], PackPoint(7, 3));

  TOutline assigned;
  assigned = copy;
  ExpectParentsConsistent(assigned);

  copy.children.RemoveIndex(3);
  ExpectParentsConsistent(copy);
  // Removal fills the gap with the last element, so order is not kept: child 39 now sits at index
  // 3, and its own children must point to its new address.
  EXPECT_EQ(copy.children[3].points[0], PackPoint(39, 0));

  // The top node itself gets a new address here, so its direct children have to be pointed at it
  // again.
  TOutline moved = std::move(copy);
  ExpectParentsConsistent(moved);
  // The original is untouched by all of this.
  ExpectParentsConsistent(root);
  EXPECT_EQ(root.children[3].points[0], PackPoint(3, 0));
}

}  // namespace
