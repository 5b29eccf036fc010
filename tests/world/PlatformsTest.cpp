// Platforms on synthetic region trees (null device, no scene files): which
// marker claims which region, nesting, heights and ramps, the ring meshes and
// their limits, the raise, the collision grid and the ground with its pits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "LevelPage.h"
#include "core/Log.h"
#include "core/Path.h"
#include "media/MeshVertex.h"
#include "media/NullRenderer.h"
#include "media/SceneWriter.h"
#include "support/ScratchFolder.h"
#include "world/Level.h"
#include "world/Platforms.h"

namespace {

using leveltest::Marker;
using leveltest::Rect;
using leveltest::TraceOrder;

// A comb: a bar along the bottom with `teeth` teeth going up, each 20 pixels
// wide with 20-pixel gaps.
TOutline Comb(int teeth) {
  TOutline node;
  std::vector<std::pair<int, int>> corners;
  const int left = 10;
  const int bottom = 500;
  const int bar = 440;
  const int top = 20;
  corners.push_back({left, bottom});
  for (int i = 0; i < teeth; ++i) {
    const int x = left + 40 * i;
    corners.push_back({x, top});
    corners.push_back({x + 20, top});
    corners.push_back({x + 20, bar});
    corners.push_back({x + 40, bar});
  }
  corners.back().second = bottom;
  for (size_t c = 0; c < corners.size(); ++c) {
    const auto [ax, ay] = corners[c];
    const auto [bx, by] = corners[(c + 1) % corners.size()];
    const int steps = std::max(1, std::max(std::abs(bx - ax), std::abs(by - ay)) / 4);
    for (int i = 0; i < steps; ++i) {
      node.points.Append(PackPoint(uint32(ax + (bx - ax) * i / steps), uint32(ay + (by - ay) * i / steps)));
    }
  }
  TraceOrder(node);
  return node;
}

class PlatformsTest : public nulltest::NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    // No scene files: the columns and the planet are absent, which the
    // platforms must survive.
    SetDataFolder(TString(m_data.Path().c_str()));
    m_previousSink = SetErrorSink([](const char*, const char*) {});
    platforms = std::make_unique<TPlatforms>();
    g_assertFailed = 0;
  }
  void TearDown() override {
    platforms.reset();
    SetErrorSink(m_previousSink);
    SetDataFolder("");
    NullRendererTest::TearDown();
  }

  bool Build(const TOutline& root, const std::vector<TMarker>& markers, bool jetpack = false) {
    return platforms->Build(TLevel::DefaultPageMatrix(), nullptr, markers.data(), int32(markers.size()), root, jetpack);
  }

  // Ties the children's parent pointers to their place in the tree.
  static TOutline Tree(std::vector<TOutline> tops) {
    TOutline root;
    for (TOutline& t : tops) {
      root.children.Append(std::move(t));
    }
    TOutline copy(root);
    return copy;
  }

  std::unique_ptr<TPlatforms> platforms;
  testfiles::ScratchFolder m_data;

 private:
  TErrorSink m_previousSink;
};

const TVertWithNorm* Vertices(const TDynamicMesh& mesh) { return mesh.vertexBuffer->Elements(); }

TEST_F(PlatformsTest, MarkersClaimTheInnermostFreeRegionInMarkerOrder) {
  // A (60..460) holds B (100..250); C (300..400) stands inside A as well.
  TOutline a = Rect(60, 60, 460, 460);
  a.children.Append(Rect(100, 100, 250, 250));
  a.children.Append(Rect(300, 300, 400, 400));
  TOutline root = Tree({std::move(a)});
  const TOutline& regionA = root.children[0];
  const TOutline& regionB = regionA.children[0];
  const TOutline& regionC = regionA.children[1];

  // Pixel of (x, y) on the 512 page: 512 x.
  const std::vector<TMarker> markers = {
      Marker(MARKER_PLATFORM_ABS, 0.34f, 0.34f, 1),  // B
      Marker(MARKER_PLATFORM_REL, 0.35f, 0.35f, 1),  // B taken: falls back to A
      Marker(MARKER_PLATFORM_ABS, 0.36f, 0.36f, 1),  // B and A taken: none
      Marker(MARKER_ELEVATOR, 0.7f, 0.7f, 0),        // not a platform: ignored
      Marker(MARKER_PLATFORM_ABS, 0.68f, 0.68f, 2),  // C
      Marker(MARKER_PLATFORM_ABS, 0.95f, 0.05f, 1),  // outside every region: none
  };
  ASSERT_TRUE(Build(root, markers));
  ASSERT_EQ(platforms->platformCount, 3);
  EXPECT_EQ(platforms->platforms[0].region, &regionB);
  EXPECT_EQ(platforms->platforms[1].region, &regionA);
  EXPECT_EQ(platforms->platforms[2].region, &regionC);
  // B and C are children of A; A is a root.
  EXPECT_EQ(platforms->platforms[0].parent, &platforms->platforms[1]);
  EXPECT_EQ(platforms->platforms[2].parent, &platforms->platforms[1]);
  EXPECT_EQ(platforms->platforms[1].parent, nullptr);
  EXPECT_EQ(platforms->platforms[1].childCount, 2);

  // The two unplaced markers get columns at their page points, 0.5 up.
  ASSERT_EQ(platforms->unplacedCount, 2);
  ASSERT_EQ(platforms->columnCount, 5);
  const TVec3 top = platforms->columns[4].top.GetRow(3);
  EXPECT_NEAR(top.x, 60.0f * (0.95f - 0.5f) * 2.0f, 1e-4f);
  EXPECT_NEAR(top.y, 0.5f, 1e-6f);
  EXPECT_NEAR(top.z, -72.0f * (0.05f - 0.5f) * 2.0f, 1e-4f);
  EXPECT_FLOAT_EQ(platforms->columns[4].base.GetRow(3).y, -2.0f);
  // A platform's column stands 1.5 above its attach point.
  EXPECT_FLOAT_EQ(platforms->columns[0].top.GetRow(3).y, platforms->platforms[0].attach.y + 1.5f);
  EXPECT_TRUE(platforms->collision.IsQueryable());
  EXPECT_FALSE(platforms->collision.IsBuilding());
}

TEST_F(PlatformsTest, AtMostTwentyPlatformsAndTheRestOnlyGetColumns) {
  std::vector<TOutline> regions;
  std::vector<TMarker> markers;
  for (int i = 0; i < 25; ++i) {
    const int x = 10 + (i % 5) * 100;
    const int y = 10 + (i / 5) * 100;
    regions.push_back(Rect(x, y, x + 60, y + 60));
    markers.push_back(Marker(MARKER_PLATFORM_ABS, float(x + 30) / 512.0f, float(y + 30) / 512.0f, 1));
  }
  TOutline root = Tree(std::move(regions));
  ASSERT_TRUE(Build(root, markers));
  EXPECT_EQ(platforms->platformCount, 20);
  EXPECT_EQ(platforms->unplacedCount, 5);
  EXPECT_EQ(platforms->columnCount, 25);
}

TEST_F(PlatformsTest, HeightsAddUpThroughParentsAndNegativeTotalsClampToZero) {
  TOutline a = Rect(40, 40, 470, 470);
  a.children.Append(Rect(80, 80, 200, 200));   // REL +2 on A (3) -> 5
  a.children.Append(Rect(300, 80, 420, 200));  // REL -5 on A (3) -> clamped 0
  TOutline inner = Rect(80, 300, 240, 440);
  inner.children.Append(Rect(120, 340, 200, 400));  // REL in a region without a platform
  a.children.Append(std::move(inner));
  TOutline root = Tree({std::move(a)});

  const std::vector<TMarker> markers = {
      Marker(MARKER_PLATFORM_ABS, 0.1f, 0.5f, 3),
      Marker(MARKER_PLATFORM_REL, 140 / 512.0f, 140 / 512.0f, 2),
      Marker(MARKER_PLATFORM_REL, 360 / 512.0f, 140 / 512.0f, -5),
      Marker(MARKER_PLATFORM_REL, 160 / 512.0f, 370 / 512.0f, 2),
  };
  ASSERT_TRUE(Build(root, markers));
  ASSERT_EQ(platforms->platformCount, 4);
  const auto& p = platforms->platforms;
  EXPECT_EQ(p[0].maxHeight, 3);
  EXPECT_EQ(p[1].minHeight, 5);
  EXPECT_FLOAT_EQ(p[1].GetHeightAt(TVec2{140, 140}), 20.0f);
  EXPECT_EQ(p[2].minHeight, 0);
  EXPECT_EQ(p[2].maxHeight, 0);
  EXPECT_FLOAT_EQ(p[2].GetHeightAt(TVec2{360, 140}), 0.0f);
  EXPECT_GE(p[2].attach.y, 0.0f);
  // The enclosing region of the last one has no platform: it keeps its own 2.
  EXPECT_EQ(p[3].parent, nullptr);
  EXPECT_EQ(p[3].minHeight, 2);
  EXPECT_FLOAT_EQ(p[3].GetHeightAt(TVec2{160, 370}), 8.0f);
  EXPECT_NE(Logged().find("below the ground; clamped to 0"), std::string::npos) << Logged();
}

TEST_F(PlatformsTest, ExtremeHeightsAndPositionsFromAFileStayDefined) {
  // A marker file may hold any int32 height and any finite position: the
  // relative heights add up without overflowing, a ramp between the two ends
  // of the range has a finite surface, and a position far off the page (or
  // not a number) finds no region instead of a wrapped pixel.
  constexpr int32 kTop = std::numeric_limits<int32>::max();
  constexpr int32 kBottom = std::numeric_limits<int32>::min();
  TOutline a = Rect(40, 40, 470, 470);
  a.children.Append(Rect(80, 80, 200, 200));
  a.children.Append(Rect(300, 80, 420, 200));
  TOutline root = Tree({std::move(a)});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<TMarker> markers = {
      Marker(MARKER_PLATFORM_ABS, 0.1f, 0.5f, kTop),
      Marker(MARKER_PLATFORM_REL, 140 / 512.0f, 140 / 512.0f, kTop),
      Marker(MARKER_PLATFORM_RAMP_REL, 360 / 512.0f, 140 / 512.0f, kBottom, kTop),
      Marker(MARKER_PLATFORM_ABS, 1e30f, 0.5f, 1),
      Marker(MARKER_PLATFORM_ABS, 0.5f, -1e30f, 1),
      Marker(MARKER_PLATFORM_ABS, 128.0f, 128.0f, 1),  // pixel 65536: one past the 16-bit range
      Marker(MARKER_PLATFORM_ABS, nan, nan, 1),
  };
  Build(root, markers);
  ASSERT_EQ(platforms->platformCount, 3);
  EXPECT_EQ(platforms->unplacedCount, 4);
  const auto& p = platforms->platforms;
  EXPECT_EQ(p[1].minHeight, kTop);
  EXPECT_EQ(p[1].maxHeight, kTop);
  EXPECT_EQ(p[2].minHeight, 0);  // kBottom + kTop is below the ground: the floor
  EXPECT_EQ(p[2].maxHeight, kTop);
  for (const TVec2 q : {TVec2{310, 140}, TVec2{360, 140}, TVec2{410, 140}}) {
    EXPECT_TRUE(std::isfinite(p[2].GetHeightAt(q))) << q.x;
  }
}

TEST_F(PlatformsTest, RampsRunAlongTheMarkerAngleAcrossTheWholeRegion) {
  struct Case {
    float angle;
    TVec2 low;   // page point where the ramp starts (height0)
    TVec2 high;  // where it ends (height1)
  };
  const Case cases[] = {
      {0.0f, {100, 300}, {400, 300}},                      // leftmost to rightmost
      {std::numbers::pi_v<float> / 2, {250, 450}, {250, 150}},  // lowest on the page (largest y) to highest
  };
  for (const Case& c : cases) {
    TOutline root = Tree({Rect(100, 150, 400, 450)});
    ASSERT_TRUE(Build(root, {Marker(MARKER_PLATFORM_RAMP_ABS, 0.5f, 0.6f, 1, 3, c.angle)}));
    const auto& ramp = platforms->platforms[0];
    EXPECT_EQ(ramp.minHeight, 1);
    EXPECT_EQ(ramp.maxHeight, 3);
    EXPECT_NEAR(ramp.GetHeightAt(c.low), 4.0f, 1e-3f) << c.angle;
    EXPECT_NEAR(ramp.GetHeightAt(c.high), 12.0f, 1e-3f) << c.angle;
    EXPECT_NEAR(ramp.GetHeightAt((c.low + c.high) * 0.5f), 8.0f, 1e-3f) << c.angle;
    // A maxHeight of 3 makes it a floating slab.
    EXPECT_EQ(ramp.profile, &g_platformProfileHigh);
  }
}

TEST_F(PlatformsTest, LowAndHighProfilesFollowTheTopmostAncestor) {
  for (int32 top : {2, 3}) {
    TOutline a = Rect(60, 60, 460, 460);
    a.children.Append(Rect(150, 150, 350, 350));
    TOutline root = Tree({std::move(a)});
    ASSERT_TRUE(Build(root, {Marker(MARKER_PLATFORM_ABS, 0.15f, 0.15f, top),
                             Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 1)}));
    const TPlatformProfile* expected = top < 3 ? &g_platformProfileLow : &g_platformProfileHigh;
    EXPECT_EQ(platforms->platforms[0].profile, expected) << top;
    EXPECT_EQ(platforms->platforms[1].profile, expected) << top;
    EXPECT_EQ(platforms->platforms[1].IsLow(), top < 3);
    // Low platforms reach the ground with a skirt (last ring at 0); high ones
    // have a bottom 6 under the surface.
    const auto& mesh = platforms->platforms[0].mesh;
    const int32 m = platforms->platforms[0].ringSize;
    const TVertWithNorm* v = Vertices(mesh);
    EXPECT_EQ(mesh.vertexBuffer->GetUsedCount(), 6 * m);
    EXPECT_FLOAT_EQ(v[5 * m].y, top < 3 ? 0.0f : 4.0f * float(top) - 6.0f);
  }
}

TEST_F(PlatformsTest, TextureCoordinatesRunAlongTheOutlineInWholeRepeats) {
  // 20 x 20 pixels: a perimeter of 80, under 100, so u is 0 everywhere.
  {
    TOutline root = Tree({Rect(246, 246, 266, 266)});
    ASSERT_TRUE(Build(root, {Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 1)}));
    const auto& p = platforms->platforms[0];
    ASSERT_GT(p.ringSize, 0);
    const TVertWithNorm* v = Vertices(p.mesh);
    for (int32 i = 0; i < p.mesh.vertexBuffer->GetUsedCount(); ++i) {
      EXPECT_EQ(v[i].u, 0.0f) << i;
    }
  }
  // 255 pixels square: a perimeter of about 1020, so u runs 0..10 with the
  // seam at 10.
  {
    TOutline root = Tree({Rect(128, 128, 383, 383)});
    ASSERT_TRUE(Build(root, {Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 1)}));
    const auto& p = platforms->platforms[0];
    const TVertWithNorm* v = Vertices(p.mesh);
    const int32 m = p.ringSize;
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_NEAR(v[m - 1].u, 10.0f, 1e-4f);
    // The seam point repeats the first point's place.
    EXPECT_FLOAT_EQ(v[m - 1].x, v[0].x);
    EXPECT_FLOAT_EQ(v[m - 1].z, v[0].z);
    for (int32 i = 1; i < m; ++i) {
      EXPECT_GE(v[i].u, v[i - 1].u) << i;
    }
    // v is 0 on the top ring and grows down the side.
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_GT(v[m].v, 0.0f);
    EXPECT_NEAR(v[5 * m].v, 1.0f, 0.5f);
  }
}

TEST_F(PlatformsTest, RegionsPastTheVertexRoomFailCleanlyAndLeaveTheGridClosed) {
  // A comb whose outline needs well over 682 ring points at 10 pixels.
  TOutline root = Tree({Comb(12)});
  ASSERT_FALSE(Build(root, {Marker(MARKER_PLATFORM_ABS, 30 / 512.0f, 470 / 512.0f, 1)}));
  EXPECT_EQ(platforms->badPlatform, 0);
  EXPECT_GT(platforms->platforms[0].ringSize * 6, 4096);
  EXPECT_FALSE(platforms->collision.IsBuilding());
  EXPECT_EQ(platforms->collision.trianglesBuilt, 0);
  EXPECT_EQ(platforms->platforms[0].mesh.vertexBuffer->GetUsedCount(), 0);
  EXPECT_NE(Logged().find("TPlatform::CreateMesh(): Too many verts"), std::string::npos) << Logged();

  // A comb of fewer teeth fits.
  TOutline small = Tree({Comb(4)});
  ASSERT_TRUE(Build(small, {Marker(MARKER_PLATFORM_ABS, 30 / 512.0f, 470 / 512.0f, 1)}));
  EXPECT_LE(platforms->platforms[0].ringSize * 6, 4096);
}

TEST_F(PlatformsTest, AnUnmeshableRegionAlsoLeavesTheGridEmptyAndClosed) {
  TOutline root = Tree({leveltest::BowTie()});
  ASSERT_FALSE(Build(root, {Marker(MARKER_PLATFORM_ABS, 150 / 512.0f, 250 / 512.0f, 1)}));
  EXPECT_FALSE(platforms->collision.IsBuilding());
  EXPECT_EQ(platforms->collision.trianglesBuilt, 0);
  EXPECT_EQ(platforms->badPlatform, 0);
}

TEST_F(PlatformsTest, RaiseSagsTheRingsAndNeverSinksThemPastTheirFloors) {
  TOutline root = Tree({Rect(100, 100, 400, 400)});
  ASSERT_TRUE(Build(root, {Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 3)}));
  auto& p = platforms->platforms[0];
  const int32 count = p.mesh.vertexBuffer->GetUsedCount();
  const std::vector<TVertWithNorm> rest(Vertices(p.mesh), Vertices(p.mesh) + count);

  p.SetRaise(-100.0f);
  const TVertWithNorm* v = Vertices(p.mesh);
  bool sawDown = false;
  for (int32 i = 0; i < count; ++i) {
    EXPECT_EQ(v[i].y, v[i].ny < 0.0f ? -2.0f : 0.0f) << i;
    sawDown = sawDown || v[i].ny < 0.0f;
    EXPECT_EQ(v[i].x, rest[i].x);
    EXPECT_EQ(v[i].z, rest[i].z);
  }
  EXPECT_TRUE(sawDown);
  EXPECT_EQ(p.attach.y, -1.0f);
  // The marker point follows the sunk platform.
  EXPECT_FLOAT_EQ(p.GetAttachPoint(-1.0f).y, -1.0f + 1.5f);

  // Back at rest the wave term stays: the top ring by up to 0.2 * 0.65 units.
  p.SetRaise(0.0f);
  EXPECT_EQ(p.attach.y, p.restY);
  const int32 m = p.ringSize;
  for (int32 i = 0; i < m; ++i) {
    const float sag = rest[i].y - v[i].y;
    EXPECT_NEAR(sag, 0.2f * 0.65f * 4.0f * RaiseWave(VertPosition(rest[i])), 1e-4f) << i;
  }
}

TEST_F(PlatformsTest, AttachPointsLieOnTheSurface) {
  TOutline root = Tree({Rect(100, 100, 400, 400)});
  ASSERT_TRUE(Build(root, {Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 2)}));
  const auto& p = platforms->platforms[0];
  EXPECT_FLOAT_EQ(p.attach.y, 8.0f);
  EXPECT_NEAR(p.attach.x, 0.0f, 1e-4f);
  const TVec3 first = p.GetAttachPoint(0.0f);
  EXPECT_FLOAT_EQ(first.y, 8.0f);
  EXPECT_NEAR(first.x, (100.0f / 512.0f - 0.5f) * 2.0f * 60.0f, 1e-3f);
  EXPECT_NEAR(first.z, (100.0f / 512.0f - 0.5f) * -2.0f * 72.0f, 1e-3f);
  EXPECT_FLOAT_EQ(p.GetAttachPoint(-1.0f).y, 9.5f);
}

TEST_F(PlatformsTest, TheGridHoldsThePlatformTopAtItsWalkableHeight) {
  TOutline root = Tree({Rect(100, 100, 400, 400)});
  ASSERT_TRUE(Build(root, {Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 2)}));
  const TResSceneCollision& grid = platforms->collision;
  ASSERT_TRUE(grid.IsQueryable());
  // The topmost triangles are the walkable top, 1 above the rim, facing up.
  float highest = -1e9f;
  int32 upward = 0;
  for (int32 t = 0; t < grid.trianglesBuilt; ++t) {
    const TCollisionTriangle& tri = grid.triangles[t];
    const float y = std::max({tri.vertices[0]->y, tri.vertices[1]->y, tri.vertices[2]->y});
    highest = std::max(highest, y);
    if (y == 9.0f && tri.normal.y > 0.99f) {
      ++upward;
    }
  }
  EXPECT_FLOAT_EQ(highest, 9.0f);
  EXPECT_GT(upward, 0);
}

// Whether page point p lies inside the region's outline.
bool Inside(const TOutline& region, const TVec2& p) {
  return PointInPolygon(p, OutlineToPolyline(region));
}

TEST_F(PlatformsTest, TheGroundHasPitsExactlyUnderTheTopLevelPlatforms) {
  TOutline a = Rect(60, 60, 240, 240);
  a.children.Append(Rect(100, 100, 200, 200));
  TOutline b = Rect(300, 300, 460, 460);
  TOutline c = Rect(300, 60, 460, 200);  // no marker: no platform, no pit
  TOutline root = Tree({std::move(a), std::move(b), std::move(c)});
  ASSERT_TRUE(Build(root, {Marker(MARKER_PLATFORM_ABS, 0.15f, 0.15f, 1), Marker(MARKER_PLATFORM_REL, 0.3f, 0.3f, 1),
                           Marker(MARKER_PLATFORM_ABS, 0.75f, 0.75f, 1)}));
  ASSERT_EQ(platforms->platformCount, 3);
  const TOutline& regionA = root.children[0];
  const TOutline& regionB = root.children[1];
  const TDynamicMesh& ground = platforms->groundMesh;
  const TVertWithNorm* v = Vertices(ground);
  const TIndexBuffer* top = ground.subMeshes[0].indices;
  const TIndexBuffer* pits = ground.subMeshes[1].indices;
  ASSERT_GT(top->GetUsedCount(), 0);
  ASSERT_GT(pits->GetUsedCount(), 0);

  // Every pit vertex lies in (or on the outline of) one top-level platform's
  // region, and both regions have pit floors at -2; the child cut none.
  int32 floorsA = 0;
  int32 floorsB = 0;
  const uint16* pit = pits->Elements();
  for (int32 i = 0; i < pits->GetUsedCount(); ++i) {
    const TVertWithNorm& p = v[pit[i]];
    const TVec2 page{p.u * 512.0f, p.v * 512.0f};
    const bool inA = page.x >= 59.0f && page.x <= 241.0f && page.y >= 59.0f && page.y <= 241.0f;
    const bool inB = page.x >= 299.0f && page.x <= 461.0f && page.y >= 299.0f && page.y <= 461.0f;
    EXPECT_TRUE(inA || inB) << page.x << ", " << page.y;
    if (p.y == -2.0f) {
      floorsA += inA && Inside(regionA, page);
      floorsB += inB && Inside(regionB, page);
    } else {
      EXPECT_EQ(p.y, 0.0f);
    }
  }
  EXPECT_GT(floorsA, 0);
  EXPECT_GT(floorsB, 0);
  // The top surface is flat and leaves the two regions open.
  const uint16* surface = top->Elements();
  for (int32 i = 0; i + 2 < top->GetUsedCount(); i += 3) {
    TVec2 centre;
    for (int32 k = 0; k < 3; ++k) {
      const TVertWithNorm& p = v[surface[i + k]];
      EXPECT_EQ(p.y, 0.0f);
      centre = centre + TVec2{p.u * 512.0f, p.v * 512.0f} * (1.0f / 3.0f);
    }
    EXPECT_FALSE(Inside(regionA, centre) || Inside(regionB, centre)) << centre.x << ", " << centre.y;
  }
}

TEST_F(PlatformsTest, WithoutPlatformsTheGroundCoversThePage) {
  TOutline root;
  ASSERT_TRUE(Build(root, {}));
  const TDynamicMesh& ground = platforms->groundMesh;
  EXPECT_EQ(ground.subMeshes[1].indices->GetUsedCount(), 0);
  const TVertWithNorm* v = Vertices(ground);
  float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
  for (int32 i = 0; i < ground.vertexBuffer->GetUsedCount(); ++i) {
    minX = std::min(minX, v[i].x);
    maxX = std::max(maxX, v[i].x);
    minZ = std::min(minZ, v[i].z);
    maxZ = std::max(maxZ, v[i].z);
  }
  EXPECT_FLOAT_EQ(minX, -60.0f);
  EXPECT_FLOAT_EQ(maxX, 60.0f);
  EXPECT_FLOAT_EQ(minZ, -72.0f);
  EXPECT_FLOAT_EQ(maxZ, 72.0f);
  // Without a mask the grid also gets the stand-in floor.
  EXPECT_TRUE(platforms->collision.IsQueryable());
}

TEST_F(PlatformsTest, APlanetWithoutItsMaterialsBorderAndFloorStillBuildsTheLevel) {
  // A planet scene of a root node alone: no "platform", "ground" or
  // "underground" material, no "GroundBorder", no "GroundCollision".
  TSceneFile planet;
  planet.nodes.AppendNew().name = "ROOT";
  ASSERT_TRUE(planet.Write(TString(m_data.Path("planet.sce").c_str())));
  platforms->LoadPlanet("planet.sce");
  EXPECT_EQ(g_assertFailed, 1);
  const std::string log = Logged();
  for (const char* name : {"\"platform\"", "\"ground\"", "\"underground\""}) {
    const size_t first = log.find(std::string("has no material ") + name);
    EXPECT_NE(first, std::string::npos) << name;
    EXPECT_EQ(log.find(std::string("has no material ") + name, first + 1), std::string::npos) << name << " twice";
  }
  g_assertFailed = 0;
  TOutline root = Tree({Rect(100, 100, 400, 400)});
  EXPECT_TRUE(Build(root, {Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 1)}));
  EXPECT_TRUE(platforms->collision.IsQueryable());
  // The second build logs nothing more about the materials.
  EXPECT_TRUE(Build(root, {Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 1)}));
  EXPECT_EQ(Logged().find("has no material \"platform\"", log.find("has no material \"platform\"") + 1),
            std::string::npos);
}

}  // namespace
