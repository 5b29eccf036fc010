/*
 * Feeds hand-made outlines to TVoronoi and inspects the mesh, loops and medial axis that Generate
 * builds from them. The outer loop is added first and a hole after it, then Generate runs once and
 * the results are read from the public arrays. Sound shapes go through a shared set of checks on
 * the axis, while unfit ones must give false, a log line and no triangles. The last test covers
 * copying and moving, where node pointers must stay within the list of the object that holds them.
 */
#include "capture/Voronoi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "MaskDrawing.h"
#include "capture/Outline.h"
#include "core/Log.h"
#include "support/ScratchLog.h"

namespace {

// Loops run counter-clockwise on the page image (y downwards), as traced
// outlines do: down the left side first.
TArray<TVec2> Square(float x0, float y0, float x1, float y1, float spacing = 0.0f) {
  // With a spacing of 0 only the four corners are used; otherwise points are added along the
  // sides. Holes are given in this same direction, so the direction does not mark them as holes.
  return Polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, spacing);
}

float TriangleArea(const TVoronoi& v, const TVoronoi::TTriangle& t) {
  const TVec2 a = v.meshPoints[t.index[0]];
  const TVec2 b = v.meshPoints[t.index[1]];
  const TVec2 c = v.meshPoints[t.index[2]];
  // The absolute value makes the result independent of the triangle's winding. For (0,0), (0,10),
  // (10,10) the cross product has size 100 and the area is 50.
  return 0.5f * std::fabs(Vec2Cross(b - a, c - a));
}

// Areas are added without sign, so a gap in the mesh lowers the sum and an overlap or a filled
// hole raises it. Comparing it with the outline's own area thus tests the coverage.
float MeshArea(const TVoronoi& v) {
  float area = 0.0f;
  for (const TVoronoi::TTriangle& t : v.triangles) {
    area += TriangleArea(v, t);
  }
  return area;
}

// What every generated medial axis must satisfy: one record per mesh point,
// sane radii, arc lengths along each loop, node pointers into its own list.
void ExpectSoundAxis(const TVoronoi& v, float spacing) {
  // Later checks index both arrays with the same i, so a mismatch has to stop here. A fatal
  // assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(v.pointInfo.Count(), v.meshPoints.Count());
  for (const TVoronoi::TTriangle& t : v.triangles) {
    for (uint16 index : t.index) {
      EXPECT_LT(int32(index), v.meshPoints.Count());
    }
  }
  for (int32 i = 0; i < v.pointInfo.Count(); ++i) {
    const TVoronoi::TPointInfo& info = v.pointInfo[i];
    EXPECT_GT(info.radius, 0.0f) << "point " << i;
    // maxRadius bounds the radius of every record; the small margin allows for float rounding.
    EXPECT_LE(info.radius, v.maxRadius + 1e-3f) << "point " << i;
    EXPECT_NEAR(info.distance, Vec2Distance(v.meshPoints[i], info.axis), 1e-3f);
    // The axis point lies about one radius in from its boundary point.
    EXPECT_LE(info.distance, info.radius + 1.5f * spacing) << "point " << i;
  }
  for (const TVoronoi::TLoop& loop : v.loops) {
    // Arc length restarts at 0 with each loop and must grow strictly, which also rules out two
    // neighbouring points on the same spot.
    EXPECT_FLOAT_EQ(v.pointInfo[loop.start].arcLength, 0.0f);
    for (int32 k = 1; k < loop.count; ++k) {
      EXPECT_GT(v.pointInfo[loop.start + k].arcLength, v.pointInfo[loop.start + k - 1].arcLength);
    }
  }
  const TVoronoi::TNode* first = v.nodes.Data();
  const TVoronoi::TNode* last = first + v.nodes.Count();
  // Null is a valid value for `uphill` and `mergedInto`. Any other pointer must fall inside this
  // object's own list, which is what catches a copy still pointing into its source.
  auto inList = [&](const TVoronoi::TNode* p) { return p == nullptr || (p >= first && p < last); };
  for (const TVoronoi::TNode& node : v.nodes) {
    EXPECT_TRUE(inList(node.uphill) && inList(node.mergedInto));
    for (const TVoronoi::TNode* neighbour : node.neighbours) {
      EXPECT_TRUE(inList(neighbour));
      // Pruning has to unlink a merged node from both sides; a walk along the neighbours would
      // otherwise leave the standing axis.
      EXPECT_EQ(neighbour->mergedInto, nullptr) << "a pruned node is still linked";
    }
  }
}

TEST(Voronoi, SquareMeshesWithoutAddedPoints) {
  TVoronoi v;
  v.AddLoop(Square(0, 0, 10, 10));
  ASSERT_TRUE(v.Generate());
  ASSERT_EQ(v.meshPoints.Count(), 4);
  const TArray<TVec2> expected = Square(0, 0, 10, 10);
  for (int32 i = 0; i < 4; ++i) {
    // Compared exactly, not within a tolerance: where no points are added, the input must come
    // through unchanged and in its order.
    EXPECT_EQ(v.meshPoints[i], expected[i]);
  }
  // Generate empties the input list, so whoever needs the number of input points must read it
  // beforehand.
  EXPECT_TRUE(v.points.IsEmpty());
  ASSERT_EQ(v.loops.Count(), 1);
  EXPECT_FALSE(v.loops[0].isHole);
  EXPECT_EQ(v.loops[0].start, 0);
  EXPECT_EQ(v.loops[0].count, 4);
  EXPECT_FLOAT_EQ(v.loops[0].perimeter, 40.0f);
  // A polygon with n corners and no added points splits into n - 2 triangles, here 4 - 2 = 2.
  EXPECT_EQ(v.triangles.Count(), 2);
  EXPECT_NEAR(MeshArea(v), 100.0f, 1e-3f);
  ExpectSoundAxis(v, 10.0f);
}

TEST(Voronoi, HoleStaysUncovered) {
  TVoronoi v;
  v.AddLoop(Square(0, 0, 100, 100, 10.0f));
  v.AddLoop(Square(40, 40, 60, 60, 5.0f));
  // The hole point is recorded by AddLoop, before Generate, and the outer loop contributes none.
  ASSERT_EQ(v.holePoints.Count(), 1);
  const TVec2 hole = v.holePoints[0];
  EXPECT_TRUE(hole.x > 40 && hole.x < 60 && hole.y > 40 && hole.y < 60);
  // With a spacing of 5 the hole's second point is (40,45); the recorded point lies one pixel from
  // it, on the inner side.
  EXPECT_NEAR(Vec2Distance(hole, {40, 45}), 1.0f, 1e-4f);

  ASSERT_TRUE(v.Generate());
  ASSERT_EQ(v.loops.Count(), 2);
  EXPECT_FALSE(v.loops[0].isHole);
  EXPECT_TRUE(v.loops[1].isHole);
  // The loops share one point array without gaps: a hole's points begin right after the outer
  // loop's last one.
  EXPECT_EQ(v.loops[1].start, v.loops[0].count);
  for (const TVoronoi::TTriangle& t : v.triangles) {
    // The centroid lies strictly inside its triangle, so a triangle that only touches the hole's
    // edge is not mistaken for one that covers it.
    const TVec2 centre = (v.meshPoints[t.index[0]] + v.meshPoints[t.index[1]] + v.meshPoints[t.index[2]]) * (1.0f / 3.0f);
    EXPECT_FALSE(centre.x > 40 && centre.x < 60 && centre.y > 40 && centre.y < 60);
  }
  EXPECT_NEAR(MeshArea(v), 100.0f * 100.0f - 20.0f * 20.0f, 0.5f);
  ExpectSoundAxis(v, 10.0f);
  // The hole's boundary lies 40 pixels from the outer one: the thickness
  // between them is about half that.
  for (int32 k = 0; k < v.loops[1].count; ++k) {
    const float radius = v.pointInfo[v.loops[1].start + k].radius;
    EXPECT_GT(radius, 15.0f);
    EXPECT_LT(radius, 30.0f);
  }
}

TEST(Voronoi, ThinRectangleHasItsAxisOnTheCentreLine) {
  TVoronoi v;
  v.AddLoop(Square(0, 0, 200, 20, 5.0f));
  ASSERT_TRUE(v.Generate());
  ExpectSoundAxis(v, 5.0f);
  int32 checked = 0;
  for (int32 i = 0; i < v.meshPoints.Count(); ++i) {
    const TVec2 p = v.meshPoints[i];
    // The axis forks towards the corners near the short ends, where the radius is no longer half
    // the thickness. The 30-pixel margin leaves only the straight part.
    if (p.x < 30.0f || p.x > 170.0f) {
      continue;
    }
    const TVoronoi::TPointInfo& info = v.pointInfo[i];
    EXPECT_NEAR(info.radius, 10.0f, 0.5f) << p.x << "," << p.y;
    EXPECT_NEAR(info.axis.y, 10.0f, 0.5f) << p.x << "," << p.y;
    EXPECT_NEAR(info.axis.x, p.x, 2.5f) << p.x << "," << p.y;
    EXPECT_NEAR(info.distance, 10.0f, 0.5f);
    ++checked;
  }
  // Keeps the loop from passing without testing anything. At a spacing of 5, x from 30 to 170
  // gives 29 points on each long side, 58 in all.
  EXPECT_GT(checked, 50);
  // The corner branches are pruned into the axis.
  int32 pruned = 0;
  for (const TVoronoi::TNode& node : v.nodes) {
    pruned += node.mergedInto ? 1 : 0;
  }
  EXPECT_GT(pruned, 0);
}

TEST(Voronoi, PruningKeepsTheMainAxisOfAnLShape) {
  TVoronoi v;
  // Both arms are 40 pixels wide, which puts their centre lines at x = 20 and y = 180 with a
  // radius of 20.
  v.AddLoop(Polygon({{0, 0}, {0, 200}, {200, 200}, {200, 160}, {40, 160}, {40, 0}}, 10.0f));
  ASSERT_TRUE(v.Generate());
  ExpectSoundAxis(v, 10.0f);

  // Standing nodes run from the end of one arm to the end of the other, and
  // form one connected axis.
  bool reachesVerticalEnd = false;
  bool reachesHorizontalEnd = false;
  int32 standing = 0;
  const TVoronoi::TNode* start = nullptr;
  for (const TVoronoi::TNode& node : v.nodes) {
    // Merged nodes remain in the list after pruning, so each pass over the axis has to skip them.
    if (node.mergedInto) {
      continue;
    }
    ++standing;
    start = &node;
    reachesVerticalEnd = reachesVerticalEnd || (node.y < 40.0f && std::fabs(node.x - 20.0f) < 8.0f);
    reachesHorizontalEnd = reachesHorizontalEnd || (node.x > 160.0f && std::fabs(node.y - 180.0f) < 8.0f);
  }
  EXPECT_TRUE(reachesVerticalEnd);
  EXPECT_TRUE(reachesHorizontalEnd);
  ASSERT_NE(start, nullptr);
  // Walks the neighbour links from one standing node. The axis is in one piece exactly when this
  // walk meets as many nodes as were counted standing; it cannot stray onto pruned ones because
  // ExpectSoundAxis has ruled those links out.
  TArray<const TVoronoi::TNode*> stack;
  TArray<uint8> seen;
  seen.SetCount(v.nodes.Count());
  for (uint8& s : seen) s = 0;
  stack.Append(start);
  seen[int32(start - v.nodes.Data())] = 1;
  int32 reached = 1;
  while (!stack.IsEmpty()) {
    const TVoronoi::TNode* node = stack.Last();
    stack.SetCount(stack.Count() - 1);
    for (const TVoronoi::TNode* next : node->neighbours) {
      // The index is the pointer's distance from the start of the list, which holds only for nodes
      // of this same object.
      const int32 index = int32(next - v.nodes.Data());
      if (!seen[index]) {
        // Marked when pushed, not when popped, so a node reachable along two paths is counted
        // once.
        seen[index] = 1;
        ++reached;
        stack.Append(next);
      }
    }
  }
  EXPECT_EQ(reached, standing);
  // Records on the arms point at the arm's centre line.
  for (int32 i = 0; i < v.meshPoints.Count(); ++i) {
    const TVec2 p = v.meshPoints[i];
    // This band belongs to the vertical arm alone and keeps 40 pixels away from both its open end
    // at y = 0 and the bend at y = 160.
    if (p.y > 40.0f && p.y < 120.0f) {
      EXPECT_NEAR(v.pointInfo[i].axis.x, 20.0f, 1.0f);
      EXPECT_NEAR(v.pointInfo[i].radius, 20.0f, 1.0f);
    }
  }
}

TEST(Voronoi, FirstPointOfAHoleTakesItsOwnLoopsClosingSegment) {
  TVoronoi v;
  v.AddLoop(Square(0, 0, 400, 400, 10.0f));
  v.AddLoop(Square(300, 300, 340, 340, 10.0f));
  ASSERT_TRUE(v.Generate());
  ExpectSoundAxis(v, 10.0f);
  // With the outer loop's last segment (far away at the page's corner) its
  // axis point would land about 200 pixels off.
  const int32 first = v.loops[1].start;
  EXPECT_LT(v.pointInfo[first].distance, 80.0f);
  // The point before pruning is checked too, since merging could move a wrong axis point to a
  // place that looks plausible.
  EXPECT_LT(Vec2Distance(v.pointInfo[first].axisUnpruned, v.meshPoints[first]), 80.0f);
}

// An outer loop and at most one hole; empty loops are not added.
struct TLoopsCase {
  const char* name;
  TArray<TVec2> outer;
  TArray<TVec2> hole;
};

// The outer loop must go in first, because the second loop is the one treated as a hole. Skipping
// empty arrays makes the "empty" case a Generate without any loops.
void AddLoops(TVoronoi& v, const TLoopsCase& c) {
  if (!c.outer.IsEmpty()) {
    v.AddLoop(c.outer);
  }
  if (!c.hole.IsEmpty()) {
    v.AddLoop(c.hole);
  }
}

// Generate refuses the loops with a log line and leaves no triangles.
void ExpectRefused(const TLoopsCase& c) {
  // Created before the loops are added so that it catches every line they cause.
  const testfiles::ScratchLog log;
  TVoronoi v;
  AddLoops(v, c);
  EXPECT_FALSE(v.Generate()) << c.name;
  EXPECT_TRUE(v.triangles.IsEmpty()) << c.name;
  // Only the prefix is searched for; which reason was logged is left open.
  EXPECT_NE(log.Text().find("TVoronoi::Generate(): "), std::string::npos) << c.name;
}

TEST(Voronoi, AddedBoundaryPointsAreWalkedIntoTheirLoops) {
  // A narrow wedge makes the conforming triangulation split its long side;
  // a slot-shaped hole splits the outer sides.
  const TLoopsCase cases[] = {
      {"wedge", Polygon({{0, 0}, {0, 100}, {10, 50}}), {}},
      {"slot", Square(0, 0, 100, 100), Square(48, 10, 52, 90)},
  };
  for (const auto& c : cases) {
    TVoronoi v;
    AddLoops(v, c);
    // Has to be read before Generate, which clears `points`.
    const int32 inputCount = v.points.Count();
    ASSERT_TRUE(v.Generate()) << c.name;
    EXPECT_GT(v.meshPoints.Count(), inputCount) << c.name;
    int32 total = 0;
    for (const TVoronoi::TLoop& loop : v.loops) {
      total += loop.count;
    }
    // Every mesh point must belong to a loop: points may be added on the boundary but none in the
    // interior. Closed loops then have as many segments as points.
    EXPECT_EQ(total, v.meshPoints.Count()) << c.name;
    EXPECT_EQ(v.segments.Count(), v.meshPoints.Count()) << c.name;
    // Segment k joins mesh points k and k + 1 of its loop, a hole's reversed.
    for (const TVoronoi::TLoop& loop : v.loops) {
      for (int32 k = 0; k < loop.count; ++k) {
        const TVoronoi::TSegment s = v.segments[loop.start + k];
        const int32 a = loop.start + k;
        // The remainder closes the loop. In a hole with start 4 and count 4, segment 7 joins
        // points 7 and 4 and is stored reversed, as a = 4 and b = 7.
        const int32 b = loop.start + (k + 1) % loop.count;
        EXPECT_EQ(s.a, loop.isHole ? b : a);
        EXPECT_EQ(s.b, loop.isHole ? a : b);
      }
      float perimeter = 0.0f;
      for (int32 k = 0; k < loop.count; ++k) {
        perimeter += Vec2Distance(v.meshPoints[loop.start + k], v.meshPoints[loop.start + (k + 1) % loop.count]);
      }
      EXPECT_NEAR(loop.perimeter, perimeter, 1e-3f);
    }
    // The wedge has a base of 100 and a height of 10, so 500. The slot takes 4 x 80 = 320 out of
    // the square's 10000.
    EXPECT_NEAR(MeshArea(v), c.hole.IsEmpty() ? 500.0f : 10000.0f - 320.0f, 0.5f) << c.name;
  }
}

TEST(Voronoi, LoopsUnfitForTriangleFailCleanly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The cases fail for different reasons: too few points, a side of zero length (also the closing
  // one), no enclosed area, or coordinates that are not finite. "bad hole" shows that one unfit
  // loop refuses the whole shape, even with a sound outer loop.
  const TLoopsCase cases[] = {
      {"two points", Polygon({{0, 0}, {5, 5}}), {}},
      {"all on one spot", Polygon({{3, 3}, {3, 3}, {3, 3}, {3, 3}}), {}},
      {"repeated consecutive point", Polygon({{0, 0}, {0, 10}, {0, 10}, {10, 10}}), {}},
      {"last point repeats the first", Polygon({{0, 0}, {0, 10}, {10, 10}, {0, 0}}), {}},
      {"two distinct points only", Polygon({{0, 0}, {5, 5}, {0, 0}, {5, 5}}), {}},
      {"not a number", Polygon({{0, 0}, {0, 10}, {nan, 10}}), {}},
      {"infinite", Polygon({{0, 0}, {0, inf}, {10, 10}}), {}},
      {"bad hole", Square(0, 0, 100, 100), Polygon({{40, 40}, {40, 60}})},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    ExpectRefused(c);
  }
}

TEST(Voronoi, LoopsRunningIntoThemselvesFailCleanly) {
  // Triangle's conforming triangulation ends the process on some of these
  // (an outline that runs out and back along a one-pixel stroke).
  const TLoopsCase cases[] = {
      {"collinear", Polygon({{0, 0}, {10, 0}, {20, 0}, {30, 0}}), {}},
      {"folding back", Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {10, 5}}), {}},
      {"figure eight", Polygon({{0, 0}, {0, 10}, {10, 0}, {10, 10}}), {}},
      {"corner on an edge", Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 0}, {5, 10}}), {}},
      {"out and back along a stroke",
       Polygon({{0, 0}, {0, 20}, {20, 20}, {20, 10}, {60, 10}, {40, 10}, {20, 10}, {20, 0}}, 3.0f), {}},
      {"hole touching the outer loop", Square(0, 0, 100, 100, 10.0f), Square(0, 40, 20, 60)},
      {"hole crossing the outer loop", Square(0, 0, 100, 100, 10.0f), Square(-5, 40, 20, 60)},
  };
  for (const auto& c : cases) {
    ExpectRefused(c);
  }
  // Near but apart is fine.
  TVoronoi slot;
  // The hole's left side is one pixel from the outer loop's. Touching at x = 0 is refused above,
  // so this guards against a check that rejects close neighbours as well.
  slot.AddLoop(Square(0, 0, 100, 100, 10.0f));
  slot.AddLoop(Square(1, 40, 20, 60));
  EXPECT_TRUE(slot.Generate());
}

TEST(Voronoi, MeshesBeyondSixteenBitIndicesFailCleanly) {
  TArray<TVec2> circle;
  // Triangle corners are 16-bit indices, which reach 65536 points at most. The outline alone
  // exceeds that.
  const int32 count = 70000;
  circle.SetCount(count);
  for (int32 i = 0; i < count; ++i) {
    const float angle = 6.2831853f * float(i) / float(count);
    // The sine is subtracted because y grows downwards, which keeps the direction of the other
    // outlines. Neighbours are about 1.35 pixels apart, so the count is what makes the loop unfit
    // and not repeated points.
    circle[i] = {20000.0f + 15000.0f * std::cos(angle), 20000.0f - 15000.0f * std::sin(angle)};
  }
  const testfiles::ScratchLog log;
  TVoronoi v;
  v.AddLoop(circle);
  EXPECT_FALSE(v.Generate());
  EXPECT_TRUE(v.triangles.IsEmpty());
  EXPECT_NE(log.Text().find("16-bit"), std::string::npos);
}

TEST(Voronoi, CopiesOwnTheirNodes) {
  // Kept on the heap so that it can be destroyed while its copies live on.
  TVoronoi* original = new TVoronoi;
  original->AddLoop(Polygon({{0, 0}, {0, 200}, {200, 200}, {200, 160}, {40, 160}, {40, 0}}, 10.0f));
  ASSERT_TRUE(original->Generate());
  // Copy construction and copy assignment are separate paths, and each has to redirect the node
  // pointers to its new list.
  TVoronoi copy(*original);
  TVoronoi assigned;
  assigned = *original;
  const int32 nodeCount = original->nodes.Count();
  TArray<float> radii;
  for (const TVoronoi::TNode& node : original->nodes) {
    radii.Append(node.radius);
  }
  // From here a pointer still aimed at the original's nodes would dangle, so the expected radii
  // were saved beforehand.
  delete original;

  for (const TVoronoi* v : {&copy, &assigned}) {
    ASSERT_EQ(v->nodes.Count(), nodeCount);
    ExpectSoundAxis(*v, 10.0f);
    for (int32 i = 0; i < nodeCount; ++i) {
      const TVoronoi::TNode& node = v->nodes[i];
      EXPECT_EQ(node.radius, radii[i]);
      if (node.uphill) {
        // Radii grow strictly along `uphill`, so following these pointers can never run in a
        // circle.
        EXPECT_GT(node.uphill->radius, node.radius);
      }
      if (node.mergedInto) {
        EXPECT_TRUE(node.neighbours.IsEmpty());
      }
    }
  }
  // Moving hands the nodes over as they are.
  const TVoronoi::TNode* nodes = copy.nodes.Data();
  // The node storage itself changes hands, so its address stays the same and the pointers inside
  // remain valid without being rewritten.
  TVoronoi moved(std::move(copy));
  EXPECT_EQ(moved.nodes.Data(), nodes);
  ExpectSoundAxis(moved, 10.0f);
}

}  // namespace
