#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/Memory.h"
#include "media/CollisionQuery.h"
#include "media/DynamicMesh.h"
#include "media/NullRenderer.h"
#include "media/Scene.h"
#include "media/SceneCollision.h"
#include "media/SceneWriter.h"
#include "media/SweptSphere.h"
#include "support/CollisionSweep.h"
#include "support/LevelGrid.h"

namespace {

using collisiontest::SweepEveryTriangle;
using collisiontest::SweepGrid;
using leveltest::FillMesh;

// (p1 - p0) x (p2 - p0) points to +y: the floor triangle of every case.
const TVec3 kP0{-10, 0, -10};
const TVec3 kP1{0, 0, 10};
const TVec3 kP2{10, 0, -10};
const TVec3 kUp{0, 1, 0};

struct TSweepCase {
  const char* what;
  TVec3 start;
  TVec3 velocity;
  float radius;
  bool hit;
  float distance;  // hand-computed, when hit
  TVec3 point;
};

// Distances: a sphere of radius 1 moving down touches a point at horizontal
// distance h from its path when its centre is sqrt(1 - h^2) above it.
const TSweepCase kSweepCases[] = {
    {"face: centre from 5 down to the plane at 1", {0, 5, 0}, {0, -10, 0}, 1, true, 4, {0, 0, 0}},
    {"vertex: passes (10,0,-10) at h = sqrt(0.5)", {10.5f, 5, -10.5f}, {0, -10, 0}, 1, true,
     5 - std::sqrt(0.5f), {10, 0, -10}},
    {"edge: passes z = -10 at h = 0.6", {0, 5, -10.6f}, {0, -10, 0}, 1, true, 4.2f, {0, 0, -10}},
    {"grazing the edge at h = 0.99", {0, 5, -10.99f}, {0, -10, 0}, 1, true, 5 - std::sqrt(1 - 0.99f * 0.99f),
     {0, 0, -10}},
    {"missing the edge at h = 1.01", {0, 5, -11.01f}, {0, -10, 0}, 1, false, 0, {}},
    {"back face: moving up from below", {0, -5, 0}, {0, 10, 0}, 1, false, 0, {}},
    {"centre starts 0.2 behind the plane", {0, -0.2f, 0}, {0, -1, 0}, 1, false, 0, {}},
    {"already touching: hit at once", {0, 0.5f, 0}, {0, -1, 0}, 1, true, 0, {0, -0.5f, 0}},
    {"too short to reach", {0, 5, 0}, {0, -3, 0}, 1, false, 0, {}},
    // Embedded (parallel at half the radius): only the edge ahead, reached
    // when the centre is sqrt(1 - 0.25) from its line.
    {"parallel, embedded: edge ahead", {0, 0.5f, 0}, {0, 0, -20}, 1, true, 10 - std::sqrt(0.75f), {0, 0, -10}},
    {"parallel above the radius", {0, 2, 0}, {0, 0, -20}, 1, false, 0, {}},
    {"ray ahead", {0, 5, 0}, {0, -10, 0}, 0, true, 5, {0, 0, 0}},
    {"ray with the triangle behind its start", {0, -5, 0}, {0, -10, 0}, 0, false, 0, {}},
    {"ray too short", {0, 5, 0}, {0, -4, 0}, 0, false, 0, {}},
    {"ray from behind the face", {0, -5, 0}, {0, 10, 0}, 0, false, 0, {}},
};

TEST(SweptSphere, TriangleCases) {
  for (const TSweepCase& c : kSweepCases) {
    TCollisionPacket packet(c.velocity, c.start, c.radius);
    EXPECT_EQ(SweptSphereTriangle(kUp, packet, kP0, kP1, kP2), c.hit) << c.what;
    EXPECT_EQ(packet.found, c.hit) << c.what;
    if (c.hit && packet.found) {
      EXPECT_NEAR(packet.nearestDistance, c.distance, 1e-4f) << c.what;
      EXPECT_NEAR(packet.hitPoint.x, c.point.x, 1e-4f) << c.what;
      EXPECT_NEAR(packet.hitPoint.y, c.point.y, 1e-4f) << c.what;
      EXPECT_NEAR(packet.hitPoint.z, c.point.z, 1e-4f) << c.what;
      EXPECT_EQ(packet.hitNormal, kUp) << c.what;
    }
  }
}

TEST(SweptSphere, NearestHitWinsAndEqualDistanceTakesTheLater) {
  TCollisionPacket packet(TVec3{0, -10, 0}, TVec3{0, 5, 0}, 1.0f);
  const TVec3 lifted{0, 2, 0};
  ASSERT_TRUE(SweptSphereTriangle(kUp, packet, kP0 + lifted, kP1 + lifted, kP2 + lifted));
  EXPECT_FALSE(SweptSphereTriangle(kUp, packet, kP0, kP1, kP2));  // farther
  EXPECT_NEAR(packet.nearestDistance, 2.0f, 1e-5f);
  // Another triangle in the same plane, hit at the same distance: recorded.
  EXPECT_TRUE(SweptSphereTriangle(kUp, packet, TVec3{-1, 2, -1}, TVec3{0, 2, 1}, TVec3{1, 2, -1}));
  EXPECT_NEAR(packet.nearestDistance, 2.0f, 1e-5f);
}

TEST(SweptSphere, PointInTriangleAndLowestRoot) {
  EXPECT_TRUE(PointInTriangle(TVec3{0, 0, 0}, kP0, kP1, kP2));
  EXPECT_FALSE(PointInTriangle(TVec3{0, 0, 11}, kP0, kP1, kP2));
  EXPECT_FALSE(PointInTriangle(TVec3{-9, 0, 5}, kP0, kP1, kP2));
  float root = 0.0f;
  ASSERT_TRUE(LowestRoot(1, -3, 2, 5, root));  // roots 1 and 2
  EXPECT_FLOAT_EQ(root, 1.0f);
  ASSERT_TRUE(LowestRoot(1, -1, -2, 5, root));  // roots -1 and 2: the positive one
  EXPECT_FLOAT_EQ(root, 2.0f);
  EXPECT_FALSE(LowestRoot(1, -3, 2, 0.5f, root));  // both past the limit
  EXPECT_FALSE(LowestRoot(1, 0, 1, 5, root));      // no real root
  EXPECT_FALSE(LowestRoot(0, 1, -1, 5, root));     // not a quadratic
}

struct TSphereCase {
  const char* what;
  TVec3 start;
  TVec3 velocity;
  bool hit;
  float distance;
};

// A packet of radius 1 against a sphere of radius 1 at (5, 0, 0): contact
// when the centres are 2 apart.
const TSphereCase kSphereCases[] = {
    {"moving toward: contact at x = 3", {0, 0, 0}, {10, 0, 0}, true, 3},
    {"passing by, touching at one point", {0, 2, 0}, {10, 0, 0}, true, 5},
    {"touching and moving away", {3, 0, 0}, {-5, 0, 0}, false, 0},
    {"touching and sliding past at a right angle", {3, 0, 0}, {0, 5, 0}, false, 0},
    {"overlapping a little and moving toward: hit at once", {3.2f, 0, 0}, {1, 0, 0}, true, 0},
    {"starting at the other's centre", {5, 0, 0}, {1, 0, 0}, false, 0},
    {"missing", {0, 3, 0}, {10, 0, 0}, false, 0},
};

TEST(SweptSphere, SphereCases) {
  const TVec3 centre{5, 0, 0};
  for (const TSphereCase& c : kSphereCases) {
    TCollisionPacket packet(c.velocity, c.start, 1.0f);
    EXPECT_EQ(SweptSphereSphere(packet, centre, 1.0f), c.hit) << c.what;
    if (c.hit && packet.found) {
      EXPECT_NEAR(packet.nearestDistance, c.distance, 1e-4f) << c.what;
      const TVec3 contact = c.start + packet.unitVelocity * packet.nearestDistance;
      EXPECT_NEAR(Vec3Distance(contact, centre), c.distance > 0 ? 2.0f : Vec3Distance(c.start, centre), 1e-4f)
          << c.what;
      EXPECT_NEAR(Vec3Length(packet.hitNormal), 1.0f, 1e-5f) << c.what;
    }
  }
}

// Meshes on the null renderer, filled the way run-time geometry is.
class CollisionGridTest : public nulltest::NullRendererTest {
 protected:
  static int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

  // Counts the lists that name the triangle.
  static int CellsListing(const TResSceneCollision& grid, int32 triangle) {
    int listed = 0;
    for (const TCollisionCell& cell : grid.cells) {
      for (int32 i = 0; i < cell.count; ++i) {
        listed += cell.ids[i] == triangle ? 1 : 0;
      }
    }
    return listed;
  }
};

TEST_F(CollisionGridTest, GroundQuadBuild) {
  TResSceneCollision grid;
  grid.BeginBuild(4, 2);
  ASSERT_TRUE(grid.AddGroundQuad(200.0f));
  grid.EndBuild();
  EXPECT_NE(Logged().find("TResSceneCollision::EndBuild(): 4 verts, 2 polys, 500 cells, "), std::string::npos);
  EXPECT_EQ(grid.boundsMin, (TVec3{-101, -1, -101}));
  EXPECT_EQ(grid.boundsMax, (TVec3{101, 1, 101}));
  EXPECT_NEAR(grid.cellSize.x, 20.2f, 1e-5f);
  EXPECT_NEAR(grid.cellSize.y, 0.4f, 1e-5f);
  EXPECT_NEAR(grid.cellSize.z, 20.2f, 1e-5f);
  EXPECT_EQ(grid.triangles[0].normal, kUp);
  EXPECT_EQ(grid.triangles[1].normal, kUp);
  EXPECT_FALSE(grid.IsBuilding());

  // Each triangle lies in many cells but is yielded once per query, and
  // again by the next query.
  ASSERT_GT(CellsListing(grid, 0), 1);
  for (int query = 0; query < 2; ++query) {
    TCollisionQuery q;
    q.Begin(grid, TVec3{-90, 3, -90}, TVec3{90, -3, 90}, 1.0f);
    int yielded[2] = {0, 0};
    while (q.NextCell()) {
      TCollisionCursor cursor = q.CellCursor();
      while (TCollisionQuery::NextTriangle(cursor)) {
        ++yielded[cursor.triangle - &grid.triangles[0]];
      }
    }
    EXPECT_EQ(yielded[0], 1);
    EXPECT_EQ(yielded[1], 1);
  }
  TCollisionPacket packet(TVec3{0, -10, 0}, TVec3{30, 5, 40}, 1.0f);
  SweepGrid(grid, packet);
  ASSERT_TRUE(packet.found);
  EXPECT_NEAR(packet.nearestDistance, 4.0f, 1e-5f);
}

TEST_F(CollisionGridTest, TriangleAcrossACellBorderIsYieldedOnce) {
  // Bounds -50..50 on x give cells 10 wide with a border at x = 0.
  TDynamicMesh mesh;
  FillMesh(mesh, {{-1, 10, 5}, {1, 10, 6}, {1, 10, 5}}, {0, 1, 2});
  TResSceneCollision grid;
  grid.BeginBuild(0, 0);
  ASSERT_TRUE(grid.AddMesh(mesh, g_identityMatrix));
  ASSERT_TRUE(grid.AddGroundQuad(98.0f));
  grid.EndBuild();
  EXPECT_EQ(CellsListing(grid, 0), 2);
  TCollisionQuery query;
  query.Begin(grid, TVec3{-5, 10, 5}, TVec3{5, 10, 5}, 1.0f);
  int yielded = 0;
  while (query.NextCell()) {
    TCollisionCursor cursor = query.CellCursor();
    while (TCollisionQuery::NextTriangle(cursor)) {
      yielded += cursor.triangle == &grid.triangles[0] ? 1 : 0;
    }
  }
  EXPECT_EQ(yielded, 1);
}

TEST_F(CollisionGridTest, MarginAndClampedCells) {
  // Bounds -11..11 on x and z and -1..51 on y from the quad and a tall
  // triangle, so cells are 2.2 x 10.4 x 2.2; a flat triangle at y = 40.55
  // lies 0.05 below the border y = 40.6 between cell rows 3 and 4.
  TDynamicMesh mesh;
  FillMesh(mesh, {{0, 0, 0}, {0, 50, 0.5f}, {0.5f, 0, 0}, {0.2f, 40.55f, 0.2f}, {0.3f, 40.55f, 0.4f}, {0.4f, 40.55f, 0.2f}},
       {0, 1, 2, 3, 4, 5});
  TResSceneCollision grid;
  grid.BeginBuild(0, 0);
  ASSERT_TRUE(grid.AddMesh(mesh, g_identityMatrix));
  ASSERT_TRUE(grid.AddGroundQuad(20.0f));
  grid.EndBuild();
  const int32 column = (5 * grid.cellsY) * grid.cellsZ + 5;  // x = 5, z = 5
  const TCollisionCell& below = grid.cells[column + 3 * grid.cellsZ];
  const TCollisionCell& above = grid.cells[column + 4 * grid.cellsZ];
  auto lists = [](const TCollisionCell& cell, int32 id) {
    for (int32 i = 0; i < cell.count; ++i) {
      if (cell.ids[i] == id) return true;
    }
    return false;
  };
  EXPECT_TRUE(lists(below, 1));
  EXPECT_TRUE(lists(above, 1));

  // A query from below the grid's minimum falls into the bottom cells (the
  // ground's; from below it is a back face); one whose start equals its end
  // still visits its whole box.
  TCollisionPacket packet(TVec3{0, 10, 0}, TVec3{3, -5, 3}, 1.0f);
  EXPECT_GT(SweepGrid(grid, packet), 0);
  EXPECT_FALSE(packet.found);
  TCollisionQuery query;
  query.Begin(grid, TVec3{0, 20, 0}, TVec3{0, 20, 0}, 3.0f);
  int cells = 0;
  while (query.NextCell()) {
    ++cells;
  }
  EXPECT_EQ(cells, 4 * 2 * 4);  // x and z -3..3 over cells of 2.2 from -11: 4 each; y 17..23: rows 1 and 2
}

TEST_F(CollisionGridTest, RefusedAdds) {
  // Outside a build.
  TResSceneCollision grid;
  g_assertFailed = 0;
  EXPECT_FALSE(grid.AddGroundQuad(10.0f));
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_TRUE(grid.vertices.IsEmpty());

  // Past the 16-bit ids: 8 meshes of 8192 triangles fill the grid exactly.
  std::vector<TVec3> points;
  std::vector<uint16> indices;
  for (int32 i = 0; i < 8192; ++i) {
    const float x = float(i % 128) - 64.0f;
    const float z = float(i / 128) - 32.0f;
    points.push_back({x, 0, z});
    points.push_back({x, 0, z + 1});
    points.push_back({x + 1, 0, z});
    for (int32 k = 0; k < 3; ++k) indices.push_back(uint16(3 * i + k));
  }
  TDynamicMesh mesh;
  FillMesh(mesh, points, indices);
  grid.BeginBuild(8192, 16384);
  for (int32 i = 0; i < 8; ++i) {
    ASSERT_TRUE(grid.AddMesh(mesh, g_identityMatrix)) << i;
  }
  EXPECT_FALSE(grid.AddMesh(mesh, g_identityMatrix));
  EXPECT_FALSE(grid.AddGroundQuad(200.0f));
  EXPECT_NE(Logged().find("would pass the grid's limit of 65536"), std::string::npos);
  grid.EndBuild();
  EXPECT_EQ(grid.trianglesBuilt, 65536);
  EXPECT_EQ(grid.triangles.Count(), 65536);
  // The last triangle of every copy lies under (63.2, 31.2); the last of all
  // has id 65535.
  TCollisionPacket packet(TVec3{0, -10, 0}, TVec3{63.2f, 5, 31.2f}, 0.1f);
  SweepGrid(grid, packet);
  EXPECT_TRUE(packet.found);

  // Indices past the mesh's used vertices are left out, not followed.
  TDynamicMesh bad;
  FillMesh(bad, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2, 0, 1, 7});
  grid.BeginBuild(0, 0);
  EXPECT_TRUE(grid.AddMesh(bad, g_identityMatrix));
  grid.EndBuild();
  EXPECT_EQ(grid.trianglesBuilt, 1);
}

TEST_F(CollisionGridTest, EmptyGridFindsNothing) {
  TResSceneCollision grid;
  TCollisionPacket unbuilt(TVec3{0, -10, 0}, TVec3{0, 5, 0}, 1.0f);
  EXPECT_EQ(SweepGrid(grid, unbuilt), 0);
  grid.BeginBuild(4, 2);
  grid.EndBuild();  // nothing added: empty bounds, zero cell size
  EXPECT_NE(Logged().find("0 verts, 0 polys, 500 cells, 0 ids"), std::string::npos);
  EXPECT_EQ(grid.cellSize, TVec3{});
  for (const TVec3& end : {TVec3{0, -10, 0}, TVec3{1e30f, 0, 0}, TVec3{0, 5, 0}}) {
    TCollisionPacket packet(end - TVec3{0, 5, 0}, TVec3{0, 5, 0}, 1.0f);
    EXPECT_EQ(SweepGrid(grid, packet), 0);
    EXPECT_FALSE(packet.found);
  }
}

// A sweep along a cell's diagonal that ends just inside the cell's corner,
// against a small triangle in that corner: the triangle is listed in that
// cell alone, and the cell's centre lies farther behind the sweep's end plane
// than sqrt(2)/2 of its side but not than its half-diagonal.
TEST_F(CollisionGridTest, SweepIntoACellCornerFindsItsTriangle) {
  const TVec3 d = TVec3{1, 1, 1} * (1.0f / std::sqrt(3.0f));
  // The cells of this grid are 20.2 x 20.4 x 20.2 with a corner at c.
  const TVec3 c{0, 39.8f, 0};
  const TVec3 p = c + TVec3{0.3f, 0.3f, 0.3f};
  const TVec3 a = TVec3{1, -1, 0} * 0.1f;
  const TVec3 b = TVec3{1, 1, -2} * 0.05f;
  TDynamicMesh mesh;
  FillMesh(mesh, {{-100, 0, -100}, {-100, 100, -99}, {-99, 0, -100}, p + a, p - b, p - a + b}, {0, 1, 2, 3, 4, 5});
  TResSceneCollision grid;
  grid.BeginBuild(0, 0);
  ASSERT_TRUE(grid.AddMesh(mesh, g_identityMatrix));
  ASSERT_TRUE(grid.AddGroundQuad(200.0f));
  grid.EndBuild();
  ASSERT_LT(Vec3Dot(grid.triangles[1].normal, d), -0.99f);  // faces the sweep
  ASSERT_EQ(CellsListing(grid, 1), 1);

  const TVec3 end = c - 0.5f * d;
  const TVec3 start = end - 10.0f * d;
  TCollisionPacket every(end - start, start, 1.5f);
  SweepEveryTriangle(grid, every);
  ASSERT_TRUE(every.found);
  TCollisionPacket culled(end - start, start, 1.5f);
  SweepGrid(grid, culled);
  EXPECT_TRUE(culled.found);
  grid.cellRadius = std::fmax(grid.cellSize.x, std::fmax(grid.cellSize.y, grid.cellSize.z)) * 0.70710678f;
  TCollisionPacket narrow(end - start, start, 1.5f);
  SweepGrid(grid, narrow);
  EXPECT_FALSE(narrow.found);  // the body would pass through
}

// Small triangles of random orientation scattered through a volume as tall
// as it is wide, so the cells are nearly cubes: the case where a sphere of
// sqrt(2)/2 of the largest side does not cover a cell's corners.
void ScatterTriangles(std::mt19937& random, int32 count, std::vector<TVec3>& points, std::vector<uint16>& indices) {
  std::uniform_real_distribution<float> across(-95.0f, 95.0f);
  std::uniform_real_distribution<float> up(2.0f, 98.0f);
  std::uniform_real_distribution<float> offset(-2.5f, 2.5f);
  for (int32 i = 0; i < count; ++i) {
    const TVec3 centre{across(random), up(random), across(random)};
    for (int32 k = 0; k < 3; ++k) {
      indices.push_back(uint16(points.size()));
      points.push_back(centre + TVec3{offset(random), offset(random), offset(random)});
    }
  }
}

TEST_F(CollisionGridTest, GridAgreesWithEveryTriangle) {
  std::mt19937 random(18);
  std::vector<TVec3> points;
  std::vector<uint16> indices;
  ScatterTriangles(random, 4000, points, indices);
  TDynamicMesh mesh;
  FillMesh(mesh, points, indices);
  TResSceneCollision grid;
  grid.BeginBuild(8192, 16384);
  ASSERT_TRUE(grid.AddMesh(mesh, g_identityMatrix));
  ASSERT_TRUE(grid.AddGroundQuad(200.0f));
  grid.EndBuild();

  std::uniform_real_distribution<float> across(-100.0f, 100.0f);
  std::uniform_real_distribution<float> up(-1.0f, 100.0f);
  std::uniform_real_distribution<float> step(-25.0f, 25.0f);
  const float radii[] = {0.0f, 0.5f, 1.0f, 1.5f};
  const float fullRadius = grid.cellRadius;
  const float narrowRadius = std::fmax(grid.cellSize.x, std::fmax(grid.cellSize.y, grid.cellSize.z)) * 0.70710678f;
  int sweeps = 0, hits = 0, narrowMisses = 0;
  for (int32 i = 0; i < 8000; ++i) {
    const TVec3 start{across(random), up(random), across(random)};
    const TVec3 movement{step(random), step(random), step(random)};
    const float radius = radii[i % 4];
    TCollisionPacket every(movement, start, radius);
    SweepEveryTriangle(grid, every);
    TCollisionPacket culled(movement, start, radius);
    SweepGrid(grid, culled);
    ++sweeps;
    hits += every.found ? 1 : 0;
    ASSERT_EQ(culled.found, every.found) << "sweep " << i;
    if (every.found) {
      ASSERT_EQ(culled.nearestDistance, every.nearestDistance) << "sweep " << i;
    }
    // The same sweep with the cell sphere of sqrt(2)/2 of the largest side.
    grid.cellRadius = narrowRadius;
    TCollisionPacket narrow(movement, start, radius);
    SweepGrid(grid, narrow);
    grid.cellRadius = fullRadius;
    if (every.found && (!narrow.found || narrow.nearestDistance > every.nearestDistance)) {
      ++narrowMisses;
    }
  }
  std::printf("collision grid: %d sweeps, %d hits; a cell sphere of sqrt(2)/2 of the largest side misses %d hits "
              "(%.3f%% of hits)\n",
              sweeps, hits, narrowMisses, hits > 0 ? 100.0 * narrowMisses / hits : 0.0);
  EXPECT_GT(hits, sweeps / 10);
}

// A built grid written as a scene's grid record and read back answers
// queries as the built one does.
TEST_F(CollisionGridTest, GridRecordReadsBackAndDamageEmptiesIt) {
  TResSceneCollision built;
  built.BeginBuild(4, 2);
  built.AddGroundQuad(200.0f);
  built.EndBuild();
  TSceneFile file;
  TSceneFileGrid& record = file.grids.AppendNew();
  record.boundsMin = built.boundsMin;
  record.boundsMax = built.boundsMax;
  record.cellSize = built.cellSize;
  record.cellsX = built.cellsX;
  record.cellsY = built.cellsY;
  record.cellsZ = built.cellsZ;
  record.vertices.Assign(built.vertices);
  for (const TCollisionTriangle& t : built.triangles) {
    TSceneFileTriangle& out = record.triangles.AppendNew();
    for (int32 k = 0; k < 3; ++k) out.index[k] = uint16(t.vertices[k] - &built.vertices[0]);
    out.normal = t.normal;
  }
  record.ids.Assign(built.ids);
  for (const TCollisionCell& cell : built.cells) record.cellCounts.Append(uint16(cell.count));
  file.grids.AppendNew();  // an empty second grid after it

  auto load = [](const TSceneFile& f, TResScene& scene) {
    TArray<uint8> bytes;
    f.WriteBytes(bytes);
    return scene.LoadFromMemory(bytes.Data() + 4, bytes.Count() - 4, "grid.sce");
  };
  TResScene scene;
  ASSERT_TRUE(load(file, scene));
  ASSERT_EQ(scene.collisionGrids.Count(), 2);
  TCollisionPacket packet(TVec3{0, -10, 0}, TVec3{30, 5, 40}, 1.0f);
  SweepGrid(scene.collisionGrids[0], packet);
  ASSERT_TRUE(packet.found);
  EXPECT_NEAR(packet.nearestDistance, 4.0f, 1e-5f);

  struct TGridDamage {
    const char* what;
    void (*damage)(TSceneFileGrid& grid);
  };
  const TGridDamage damages[] = {
      {"triangle past the vertices", [](TSceneFileGrid& g) { g.triangles[1].index[2] = 4; }},
      {"id past the triangles", [](TSceneFileGrid& g) { g.ids.Last() = 2; }},
      {"cell run past the ids", [](TSceneFileGrid& g) { g.cellCounts.Last() = uint16(g.ids.Count()); }},
      {"negative cell counts", [](TSceneFileGrid& g) { g.cellsY = -5; }},
  };
  const std::string refusal = "TResSceneCollision::Read(): \"grid.sce\": damaged collision grid";
  int refusals = 0;
  for (const TGridDamage& d : damages) {
    TSceneFile damaged = file;
    d.damage(damaged.grids[0]);
    TResScene loaded;
    ASSERT_TRUE(load(damaged, loaded)) << d.what;
    ASSERT_EQ(loaded.collisionGrids.Count(), 2) << d.what;
    const TResSceneCollision& grid = loaded.collisionGrids[0];
    EXPECT_TRUE(grid.triangles.IsEmpty() && grid.cells.IsEmpty() && grid.ids.IsEmpty()) << d.what;
    EXPECT_EQ(Occurrences(Logged(), refusal), ++refusals) << d.what;
    TCollisionPacket probe(TVec3{0, -10, 0}, TVec3{30, 5, 40}, 1.0f);
    EXPECT_EQ(SweepGrid(loaded.collisionGrids[0], probe), 0) << d.what;
  }

  // A cell count that differs from the three axes is flagged, read, and
  // not queried.
  TSceneFile mismatched = file;
  mismatched.grids[0].cellsX = 11;
  g_assertFailed = 0;
  TResScene loaded;
  ASSERT_TRUE(load(mismatched, loaded));
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(loaded.collisionGrids[0].cells.Count(), 500);
  TCollisionPacket probe(TVec3{0, -10, 0}, TVec3{30, 5, 40}, 1.0f);
  EXPECT_EQ(SweepGrid(loaded.collisionGrids[0], probe), 0);
}

}  // namespace
