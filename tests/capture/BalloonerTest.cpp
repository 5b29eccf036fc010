// Balloon inflation: closed two-sided bodies from page masks, the retries at
// coarser spacing, the budgets, and a body that survives a failed build.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "MaskDrawing.h"
#include "capture/Ballooner.h"
#include "capture/Outliner.h"
#include "capture/Voronoi.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "media/MeshVertex.h"
#include "support/ScratchLog.h"

namespace {

TArray<TVec2> WholePage() { return Polygon({{0.0f, 0.0f}, {1024.0f, 0.0f}, {1024.0f, 1024.0f}, {0.0f, 1024.0f}}); }

TSceneMesh EmptyBody() {
  TSceneMesh body;
  body.name = "Body";
  body.subMeshes.SetCount(1);
  return body;
}

struct TInflated {
  bool ok = false;
  TSceneMesh body = EmptyBody();
  TArray<TVec3> references;
};

TInflated Inflate(const TTestMask& drawing, const TArray<TVec2>& frame = WholePage()) {
  TInflated result;
  const std::vector<uint8> mask = drawing.PageMask();
  result.ok = TBallooner::Balloon(result.references, TTestMask::kSize, TTestMask::kSize,
                                  std::span<const uint8>(mask.data(), mask.size()), frame, g_identityMatrix,
                                  result.body);
  return result;
}

const TArray<uint16>& Indices(const TSceneMesh& body) { return body.subMeshes[0].indices; }

// Front and back halves have vertices of their own that meet at the
// silhouette, so the surface is checked on positions: with coinciding
// vertices welded, every directed edge appears once and its reverse once, so
// the body is closed and consistently wound.
void ExpectClosed(const TSceneMesh& body) {
  std::map<std::tuple<long, long, long>, int> welded;
  std::vector<int> weldOf;
  for (const TVertWithNorm& v : body.vertices) {
    const auto key = std::make_tuple(std::lround(v.x * 1e5f), std::lround(v.y * 1e5f),
                                     std::lround(v.z * 1e5f));
    const auto found = welded.emplace(key, int(welded.size()));
    weldOf.push_back(found.first->second);
  }
  std::map<std::pair<int, int>, int> edges;
  const TArray<uint16>& indices = Indices(body);
  for (int32 i = 0; i < indices.Count(); i += 3) {
    for (int e = 0; e < 3; ++e) {
      ++edges[{weldOf[indices[i + e]], weldOf[indices[i + (e + 1) % 3]]}];
    }
  }
  int open = 0;
  for (const auto& [edge, count] : edges) {
    const auto reverse = edges.find({edge.second, edge.first});
    if (count != 1 || reverse == edges.end() || reverse->second != 1) {
      ++open;
    }
  }
  EXPECT_EQ(open, 0) << "edges used other than once in each direction";
}

float Depth(const TSceneMesh& body) {
  float depth = 0.0f;
  for (const TVertWithNorm& v : body.vertices) {
    depth = std::max(depth, std::fabs(v.z));
  }
  return depth;
}

}  // namespace

TEST(BalloonerTest, DiscBecomesClosedTwoSidedBody) {
  TTestMask drawing;
  drawing.Disc(512.0f, 400.0f, 150.0f);
  const TInflated inflated = Inflate(drawing);
  ASSERT_TRUE(inflated.ok);
  const TSceneMesh& body = inflated.body;

  const int32 vertexCount = body.vertices.Count();
  ASSERT_GT(vertexCount, 0);
  ASSERT_EQ(vertexCount % 8, 0);
  const int32 m = vertexCount / 8;
  const int32 triangleCount = Indices(body).Count() / 3;
  // 12 side triangles per boundary point and the cap twice.
  EXPECT_GT(triangleCount, 12 * m);
  EXPECT_EQ((triangleCount - 12 * m) % 2, 0);
  EXPECT_EQ(inflated.references.Count(), vertexCount);
  for (uint16 index : Indices(body)) {
    ASSERT_LT(index, vertexCount);
  }
  ExpectClosed(body);

  for (int32 n = 0; n < 4 * m; ++n) {
    const TVertWithNorm& front = body.vertices[n];
    const TVertWithNorm& back = body.vertices[4 * m + n];
    EXPECT_LE(front.z, 0.0f);
    EXPECT_GE(back.z, 0.0f);
    EXPECT_EQ(front.color, 0xFFFFFFFFu);
    EXPECT_EQ(back.color, 0u);
    EXPECT_FLOAT_EQ(front.u, back.u);
    EXPECT_FLOAT_EQ(front.v, back.v);
    EXPECT_NEAR(Vec3Length(VertNormal(front)), 1.0f, 1e-4f);
  }
  // The silhouette ring is shared by both halves: same places, same normals.
  for (int32 i = 0; i < m; ++i) {
    const TVertWithNorm& front = body.vertices[3 * m + i];
    const TVertWithNorm& back = body.vertices[7 * m + i];
    EXPECT_EQ(front.z, 0.0f);
    EXPECT_TRUE(VertPosition(front) == VertPosition(back));
    EXPECT_TRUE(VertNormal(front) == VertNormal(back));
    // The rim lies on the drawn circle (radius 150 px = 0.293 page units).
    const float dx = front.x - 0.0f;
    const float dy = front.y - (400.0f / 512.0f - 1.0f) * -1.0f;
    EXPECT_NEAR(std::hypot(dx, dy), 150.0f / 512.0f, 3.0f / 512.0f);
  }
  // The sphere holds every vertex.
  for (const TVertWithNorm& v : body.vertices) {
    EXPECT_LE(Vec3Distance(VertPosition(v), body.sphereCentre), body.sphereRadius + 1e-4f);
    EXPECT_GE(v.x, body.boxMin.x);
    EXPECT_LE(v.x, body.boxMax.x);
  }
}

TEST(BalloonerTest, DepthFollowsTheShapesRadius) {
  // The full height is 0.02 of the medial radius in pixels (for a 1024 page),
  // lowered somewhat by the ring smoothing and the discrete axis.
  float previous = 0.0f;
  for (float radius : {100.0f, 200.0f, 300.0f}) {
    TTestMask drawing;
    drawing.Disc(512.0f, 512.0f, radius);
    const TInflated inflated = Inflate(drawing);
    ASSERT_TRUE(inflated.ok);
    const float depth = Depth(inflated.body);
    EXPECT_LE(depth, radius * 0.02f * 1.01f);
    EXPECT_GE(depth, radius * 0.02f * 0.6f);
    EXPECT_GT(depth, previous);
    previous = depth;
  }
}

TEST(BalloonerTest, RingsFollowTheMedialAxisRecords) {
  TTestMask drawing;
  drawing.Rect(300, 350, 700, 550);
  const TInflated inflated = Inflate(drawing);
  ASSERT_TRUE(inflated.ok);

  // The same outline, meshed the same way, gives the records the rings follow.
  TOutline root;
  TOutliner outliner(std::span<const uint8>(drawing.pixels.data(), drawing.pixels.size()), 1024, 1024);
  outliner.FindOutlines(root);
  ASSERT_EQ(root.children.Count(), 1);
  TArray<TVec2> polyline = OutlineToPolyline(root.children[0]);
  ResamplePolyline(polyline, 20.0f);
  TVoronoi voronoi;
  voronoi.AddLoop(polyline);
  ASSERT_TRUE(voronoi.Generate());
  const int32 m = voronoi.meshPoints.Count();
  ASSERT_EQ(inflated.body.vertices.Count(), 8 * m);
  EXPECT_EQ(Indices(inflated.body).Count() / 3, 12 * m + 2 * voronoi.triangles.Count());

  auto toPage = [](const TVec2& p) { return TVec2{(p.x / 1024.0f - 0.5f) * 2.0f, (p.y / 1024.0f - 0.5f) * -2.0f}; };
  std::vector<float> heights(static_cast<size_t>(m));
  for (int32 i = 0; i < m; ++i) {
    const TVec2 p = voronoi.meshPoints[i];
    const TVoronoi::TPointInfo& info = voronoi.pointInfo[i];
    const TVertWithNorm& inner = inflated.body.vertices[i];
    // Ring 0 lies 75% of the way to the axis; its texel 5 pixels further in.
    const TVec2 q = toPage(p + (info.axis - p) * (info.distance > 0.0f ? 0.75f : 0.0f));
    EXPECT_NEAR(inner.x, q.x, 1e-5f);
    EXPECT_NEAR(inner.y, q.y, 1e-5f);
    const float g = info.distance > 0.0f ? std::min(0.75f + 5.0f / info.distance, 1.0f) : 0.0f;
    const TVec2 s = p + (info.axis - p) * g;
    EXPECT_NEAR(inner.u, s.x / 1024.0f, 1e-5f);
    EXPECT_NEAR(inner.v, s.y / 1024.0f, 1e-5f);
    // Ring 3 is the drawn outline itself, at height 0.
    const TVertWithNorm& rim = inflated.body.vertices[3 * m + i];
    EXPECT_NEAR(rim.x, toPage(p).x, 1e-5f);
    EXPECT_EQ(rim.z, 0.0f);
    // Every vertex of the point carries the unpruned axis point.
    const TVec2 reference = toPage(info.axisUnpruned);
    for (int32 ring = 0; ring < 8; ++ring) {
      EXPECT_NEAR(inflated.references[ring * m + i].x, reference.x, 1e-5f);
      EXPECT_NEAR(inflated.references[ring * m + i].y, reference.y, 1e-5f);
    }
    heights[size_t(i)] = info.radius * 0.02f;
  }
  // Ring 0 heights are the radii smoothed three times along the ring.
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<float> next(heights.size());
    for (int32 i = 0; i < m; ++i) {
      next[size_t(i)] = (heights[size_t((i + m - 1) % m)] + heights[size_t(i)] + heights[size_t((i + 1) % m)]) / 3.0f;
    }
    heights = next;
  }
  for (int32 i = 0; i < m; ++i) {
    EXPECT_NEAR(inflated.body.vertices[i].z, -heights[size_t(i)], 1e-4f);
    EXPECT_NEAR(inflated.body.vertices[4 * m + i].z, heights[size_t(i)], 1e-4f);
  }
}

TEST(BalloonerTest, OnlyTheOuterOutlineOfAShapeWithAHoleIsInflated) {
  // A thick ring: its hole is paper and gives no outline, so the body is the
  // ring's outer shape; a dot drawn inside the hole is a shape inside the
  // shape and adds nothing.
  TTestMask ring;
  ring.Disc(512.0f, 512.0f, 200.0f);
  ring.Disc(512.0f, 512.0f, 120.0f, 0);
  TTestMask ringWithDot = ring;
  ringWithDot.Disc(512.0f, 512.0f, 60.0f);

  const TInflated a = Inflate(ring);
  const TInflated b = Inflate(ringWithDot);
  ASSERT_TRUE(a.ok);
  ASSERT_TRUE(b.ok);
  ExpectClosed(a.body);
  EXPECT_EQ(a.body.vertices.Count(), b.body.vertices.Count());
  EXPECT_EQ(Indices(a.body).Count(), Indices(b.body).Count());
  const int32 m = a.body.vertices.Count() / 8;
  for (int32 i = 0; i < m; ++i) {
    const TVec3 rim = VertPosition(a.body.vertices[3 * m + i]);
    EXPECT_NEAR(std::hypot(rim.x, rim.y), 200.0f / 512.0f, 3.0f / 512.0f);
  }
}

TEST(BalloonerTest, BlankSheetFailsSilentlyAndShapesOutsideTheFrameFail) {
  const testfiles::ScratchLog log;
  TTestMask blank;
  TInflated inflated = Inflate(blank);
  EXPECT_FALSE(inflated.ok);
  EXPECT_EQ(log.Count("TBallooner"), 0);

  TTestMask outside;
  outside.Disc(150.0f, 150.0f, 80.0f);
  inflated = Inflate(outside, Polygon({{500.0f, 500.0f}, {900.0f, 500.0f}, {900.0f, 900.0f}, {500.0f, 900.0f}}));
  EXPECT_FALSE(inflated.ok);
  EXPECT_EQ(log.Count("Failed to generate any voronoi at this density"), 1);
  EXPECT_EQ(log.Count("TBallooner::Balloon(): Failed to balloon shape."), 1);
}

TEST(BalloonerTest, ShapesBeyondTheBudgetAreRetriedCoarser) {
  // Sixteen 180-pixel squares: 36 points each at 20-pixel spacing is 4608
  // vertices, over budget; at 25 pixels 29 points each fit.
  TTestMask drawing;
  for (int32 row = 0; row < 4; ++row) {
    for (int32 col = 0; col < 4; ++col) {
      drawing.Rect(40 + col * 240, 40 + row * 240, 219 + col * 240, 219 + row * 240);
    }
  }
  const testfiles::ScratchLog log;
  const TInflated inflated = Inflate(drawing);
  ASSERT_TRUE(inflated.ok);
  EXPECT_EQ(log.Count("Too many verts (4608/4096)"), 1);
  EXPECT_EQ(log.Count("Generating voronoi at density 25.00"), 1);
  EXPECT_LT(inflated.body.vertices.Count(), TBallooner::kMaxVertices);
  EXPECT_LT(Indices(inflated.body).Count() / 3, TBallooner::kMaxTriangles);
  EXPECT_EQ(inflated.body.vertices.Count(), 16 * 8 * 29);
  ExpectClosed(inflated.body);
}

TEST(BalloonerTest, FailedBuildsKeepThePreviousBodyWhole) {
  // A hundred 90-pixel squares need more than 4096 vertices even at 60-pixel
  // spacing: nine attempts, then failure.
  TTestMask crowded;
  for (int32 row = 0; row < 10; ++row) {
    for (int32 col = 0; col < 10; ++col) {
      crowded.Rect(5 + col * 101, 5 + row * 101, 94 + col * 101, 94 + row * 101);
    }
  }
  // A comb of 2-pixel teeth 12 pixels apart on a 2-pixel bar: every part is
  // a spike or a sliver too thin to inflate, so the loop repair leaves
  // nothing to mesh.
  TTestMask thin;
  for (int32 i = 0; i < 60; ++i) {
    thin.Rect(100 + i * 12, 100, 101 + i * 12, 900);
  }
  thin.Rect(100, 100, 810, 101);

  struct TCase {
    const char* name;
    const TTestMask* drawing;
    const char* line;
    int lineCount;
  };
  const TCase cases[] = {
      {"too detailed", &crowded, "Too many verts", TBallooner::kMaxAttempts},
      {"too thin", &thin, "Failed to generate any voronoi at this density", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestMask disc;
    disc.Disc(512.0f, 512.0f, 150.0f);
    TInflated previous = Inflate(disc);
    ASSERT_TRUE(previous.ok);
    const TArray<TVertWithNorm> vertices = previous.body.vertices;
    const TArray<uint16> indices = Indices(previous.body);
    const TVec3 centre = previous.body.sphereCentre;
    const int32 referenceCount = previous.references.Count();

    const std::vector<uint8> mask = c.drawing->PageMask();
    const testfiles::ScratchLog log;
    EXPECT_FALSE(TBallooner::Balloon(previous.references, TTestMask::kSize, TTestMask::kSize,
                                     std::span<const uint8>(mask.data(), mask.size()), WholePage(),
                                     g_identityMatrix, previous.body));
    EXPECT_EQ(log.Count(c.line), c.lineCount);
    EXPECT_EQ(log.Count("TBallooner::Balloon(): Failed to balloon shape."), 1);

    ASSERT_EQ(previous.body.vertices.Count(), vertices.Count());
    ASSERT_EQ(Indices(previous.body).Count(), indices.Count());
    EXPECT_EQ(previous.references.Count(), referenceCount);
    EXPECT_TRUE(previous.body.sphereCentre == centre);
    for (int32 i = 0; i < vertices.Count(); ++i) {
      ASSERT_TRUE(VertPosition(previous.body.vertices[i]) == VertPosition(vertices[i]));
    }
    for (int32 i = 0; i < indices.Count(); ++i) {
      ASSERT_EQ(Indices(previous.body)[i], indices[i]);
    }
  }
}

TEST(BalloonerTest, MismatchedMaskOrBodyWithoutSubMeshIsRefused) {
  TArray<TVec3> references;
  TSceneMesh body = EmptyBody();
  const std::vector<uint8> small(16, 0);
  EXPECT_FALSE(TBallooner::Balloon(references, 1024, 1024, std::span<const uint8>(small.data(), small.size()),
                                   WholePage(), g_identityMatrix, body));
  TTestMask drawing;
  drawing.Disc(512.0f, 512.0f, 150.0f);
  const std::vector<uint8> mask = drawing.PageMask();
  TSceneMesh bare;
  EXPECT_FALSE(TBallooner::Balloon(references, 1024, 1024, std::span<const uint8>(mask.data(), mask.size()),
                                   WholePage(), g_identityMatrix, bare));
  EXPECT_EQ(bare.vertices.Count(), 0);
}
