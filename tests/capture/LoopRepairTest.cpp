// Thin parts of drawings: repeated points, one-pixel pinches and spikes that
// resampling makes of thin limbs. Before repair the mesher refuses such a
// loop or floods it with triangles past the body's budget; after repair the
// drawing becomes a body.
#include "capture/LoopRepair.h"

#include <gtest/gtest.h>

#include <vector>

#include "MaskDrawing.h"
#include "capture/Ballooner.h"
#include "capture/Outliner.h"
#include "capture/Voronoi.h"
#include "support/ScratchLog.h"

namespace {

TArray<TVec2> WholePage() { return Polygon({{0.0f, 0.0f}, {1024.0f, 0.0f}, {1024.0f, 1024.0f}, {0.0f, 1024.0f}}); }

// The first shape's outline resampled as the ballooner does at its first
// spacing (20 pixels on a 1024 mask).
TArray<TVec2> FirstLoop(const TTestMask& drawing) {
  TOutline root;
  TOutliner outliner(std::span<const uint8>(drawing.pixels.data(), drawing.pixels.size()), TTestMask::kSize,
                     TTestMask::kSize);
  outliner.FindOutlines(root);
  EXPECT_FALSE(root.children.IsEmpty());
  TArray<TVec2> loop = OutlineToPolyline(root.children[0]);
  ResamplePolyline(loop, 20.0f);
  return loop;
}

// Meshes loops as the ballooner does; the vertex count the body would take,
// or -1 when a loop was refused.
int32 MeshedVertices(const TArray<TArray<TVec2>>& loops) {
  int32 vertices = 0;
  for (const TArray<TVec2>& loop : loops) {
    TVoronoi voronoi;
    voronoi.AddLoop(loop);
    if (!voronoi.Generate()) {
      return -1;
    }
    vertices += 8 * voronoi.meshPoints.Count();
  }
  return vertices;
}

bool Balloons(const TTestMask& drawing) {
  const std::vector<uint8> mask = drawing.PageMask();
  TSceneMesh body;
  body.subMeshes.SetCount(1);
  TArray<TVec3> references;
  return TBallooner::Balloon(references, TTestMask::kSize, TTestMask::kSize,
                             std::span<const uint8>(mask.data(), mask.size()), WholePage(), g_identityMatrix, body);
}

TEST(LoopRepair, ThinLimbsNoLongerFloodTheMesh) {
  testfiles::ScratchLog log;
  struct {
    const char* name;
    float width;
  } const limbs[] = {{"3-pixel limbs", 3.0f}, {"4-pixel limbs", 4.0f}};
  for (const auto& limb : limbs) {
    SCOPED_TRACE(limb.name);
    TTestMask figure;
    figure.Disc(500, 400, 80);
    figure.Stroke(500, 470, 500, 800, limb.width);
    figure.Stroke(430, 400, 200, 300, limb.width);
    figure.Stroke(570, 400, 800, 300, limb.width);
    const TArray<TVec2> loop = FirstLoop(figure);
    TArray<TArray<TVec2>> before;
    before.Append(loop);
    TArray<TArray<TVec2>> after;
    ASSERT_EQ(TLoopRepair::Repair(loop, after), 1);
    const int32 raw = MeshedVertices(before);
    const int32 repaired = MeshedVertices(after);
    // Before: refused, or past the body's 4096 vertices.
    EXPECT_TRUE(raw < 0 || raw >= TBallooner::kMaxVertices) << raw;
    EXPECT_GT(repaired, 0);
    EXPECT_LT(repaired, TBallooner::kMaxVertices / 2);
    EXPECT_TRUE(Balloons(figure));
  }
}

TEST(LoopRepair, LimbsWideEnoughToInflateAreKept) {
  TTestMask figure;
  figure.Disc(500, 400, 80);
  figure.Stroke(500, 470, 420, 800, 8.0f);
  const TArray<TVec2> loop = FirstLoop(figure);
  TArray<TArray<TVec2>> after;
  ASSERT_EQ(TLoopRepair::Repair(loop, after), 1);
  float lowest = 0.0f;
  for (const TVec2& p : after[0]) {
    lowest = std::fmax(lowest, p.y);
  }
  EXPECT_GT(lowest, 780.0f) << "the leg is still there";
  EXPECT_TRUE(Balloons(figure));
}

TEST(LoopRepair, PinchOpensIntoTwoLoops) {
  // Two squares meeting at one corner, outlined as one loop through that
  // corner twice: the mesher refuses it whole.
  const TArray<TVec2> figureEight = Polygon({{300, 300},
                                             {300, 400},
                                             {400, 400},
                                             {500, 400},
                                             {500, 500},
                                             {400, 500},
                                             {400, 400},
                                             {400, 300}},
                                            10.0f);
  testfiles::ScratchLog log;
  TArray<TArray<TVec2>> before;
  before.Append(figureEight);
  EXPECT_EQ(MeshedVertices(before), -1);
  TArray<TArray<TVec2>> after;
  EXPECT_EQ(TLoopRepair::Repair(figureEight, after), 2);
  EXPECT_GT(MeshedVertices(after), 0);
}

TEST(LoopRepair, RepeatedPointsMergeAndSpikesGo) {
  TArray<TVec2> loop = Polygon({{0, 0}, {0, 0}, {0, 50}, {50, 50}, {50, 50.2f}, {50, 0}});
  TLoopRepair::MergeRepeatedPoints(loop);
  EXPECT_EQ(loop.Count(), 4);

  // A square with a needle sticking out of its top edge and straight back.
  TArray<TVec2> needle = Polygon({{0, 0}, {20, 0}, {20, -40}, {21, 0}, {50, 0}, {50, 50}, {0, 50}});
  TLoopRepair::DropSpikes(needle);
  for (const TVec2& p : needle) {
    EXPECT_GE(p.y, 0.0f);
  }
  EXPECT_EQ(needle.Count(), 6);

  // Nothing left to mesh gives no loop rather than a broken one.
  TArray<TArray<TVec2>> loops;
  EXPECT_EQ(TLoopRepair::Repair(Polygon({{0, 0}, {1, 0}, {0, 1}}), loops), 0);
}

TEST(LoopRepair, EveryThinDrawingBecomesABody) {
  // Limbs of every width from 3 to 8 pixels, and shapes that touch at one
  // pixel. Before: the shape's loop meshed as the outliner gives it. After:
  // the repaired loops, never worse than before, and a body from the
  // ballooner.
  testfiles::ScratchLog log;
  struct TCase {
    const char* name;
    TTestMask drawing;
    int32 loopsAfter;
  };
  std::vector<TCase> cases;
  for (int32 width = 3; width <= 8; ++width) {
    TCase& c = cases.emplace_back(TCase{"limbs", {}, 1});
    c.drawing.Disc(500, 400, 80);
    c.drawing.Stroke(500, 470, 500, 800, float(width));
    c.drawing.Stroke(430, 400, 200, 300, float(width));
    c.drawing.Stroke(570, 400, 800, 300, float(width));
  }
  TCase& corner = cases.emplace_back(TCase{"squares sharing a corner pixel", {}, 2});
  corner.drawing.Rect(300, 300, 399, 399);
  corner.drawing.Rect(400, 400, 499, 499);
  TCase& side = cases.emplace_back(TCase{"squares touching along one pixel", {}, 2});
  side.drawing.Rect(300, 300, 399, 399);
  side.drawing.Rect(399, 400, 499, 499);
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(::testing::Message() << c.name << " " << i);
    const TArray<TVec2> loop = FirstLoop(c.drawing);
    TArray<TArray<TVec2>> before;
    before.Append(loop);
    TArray<TArray<TVec2>> after;
    ASSERT_EQ(TLoopRepair::Repair(loop, after), c.loopsAfter);
    const int32 raw = MeshedVertices(before);
    const int32 repaired = MeshedVertices(after);
    EXPECT_GT(repaired, 0);
    EXPECT_LT(repaired, TBallooner::kMaxVertices);
    if (raw > 0) {
      EXPECT_LE(repaired, raw);
    }
    EXPECT_TRUE(Balloons(c.drawing));
  }
}

}  // namespace
