// The level's static collision: building the grid from 20 drawn platforms and
// the ground square, as every level start does, and the per-step sweeps of
// 60 bodies against it, as the collision world runs them. The 20 platforms
// are packed so densely that every cell holds a whole one: the worst case.
// The same sweeps on the grid a typical scanned level page builds give the
// figure a player meets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/LevelFixture.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "media/CollisionQuery.h"
#include "media/DynamicMesh.h"
#include "media/Renderer.h"
#include "media/SceneCollision.h"
#include "tests/support/CollisionSweep.h"
#include "world/PlayerEntity.h"

namespace {

constexpr int kPlatforms = 20;
constexpr int kBodies = 60;

// A platform's walkable top: a square of quads x quads cells, 20 units wide,
// gently domed, as the medial-axis mesher's rings give it.
void FillPlatform(TDynamicMesh& mesh, int quads) {
  const int side = quads + 1;
  mesh.CreateBuffers(1, side * side);
  TVertWithNorm* v = mesh.vertexBuffer->Elements();
  for (int i = 0; i < side; ++i) {
    for (int k = 0; k < side; ++k) {
      const float x = 20.0f * float(i) / float(quads) - 10.0f;
      const float z = 20.0f * float(k) / float(quads) - 10.0f;
      v[i * side + k] = TVertWithNorm{x, 1.0f - 0.005f * (x * x + z * z), z, 0, 1, 0, 0xffffffffu, 0, 0};
    }
  }
  mesh.vertexBuffer->SetUsedCount(side * side);
  TIndexBuffer* indices = mesh.subMeshes[0].indices;
  uint16* out = indices->Elements();
  int n = 0;
  for (int i = 0; i < quads; ++i) {
    for (int k = 0; k < quads; ++k) {
      const uint16 a = uint16(i * side + k);
      const uint16 b = uint16(a + 1);
      const uint16 c = uint16(a + side);
      const uint16 d = uint16(c + 1);
      // (p1 - p0) x (p2 - p0) up: a, b, c then b, d, c.
      for (uint16 index : {a, b, c, b, d, c}) out[n++] = index;
    }
  }
  indices->SetUsedCount(n);
}

// Where the 20 platforms stand on the page (x -60..60, z -72..72) and how high.
TMatrix PlatformPlace(int i) {
  TMatrix m = g_identityMatrix;
  m.SetRow(3, TVec3{-48.0f + 24.0f * float(i % 5), 4.0f + 2.0f * float(i % 7), -54.0f + 36.0f * float(i / 5)});
  return m;
}

struct TLevelGeometry {
  TLevelGeometry() {
    OpenLogFile("/dev/null");
    TRenderer::Instance().InitNull(800, 600);
  }
  ~TLevelGeometry() { TRenderer::Instance().Shutdown(); }
};

void BuildGrid(TResSceneCollision& grid, const std::vector<TDynamicMesh>& platforms) {
  grid.BeginBuild(8192, 16384);
  for (int i = 0; i < kPlatforms; ++i) {
    grid.AddMesh(platforms[size_t(i)], PlatformPlace(i));
  }
  grid.AddGroundQuad(200.0f);
  grid.EndBuild();
}

// Quads per platform side: 40 gives 3200 triangles a platform, 64000 in all,
// the most a grid of 16-bit ids holds with 20 of them; 63 gives 7938, of
// which only the first 8 platforms fit and the rest are refused.
void BM_BuildLevelGrid(benchmark::State& state) {
  TLevelGeometry level;
  std::vector<TDynamicMesh> platforms(kPlatforms);
  for (TDynamicMesh& mesh : platforms) FillPlatform(mesh, int(state.range(0)));
  TResSceneCollision grid;
  for (auto _ : state) {
    BuildGrid(grid, platforms);
    benchmark::DoNotOptimize(grid.ids.Data());
  }
  state.counters["triangles"] = double(grid.trianglesBuilt);
  state.counters["ids"] = double(grid.ids.Count());
}
BENCHMARK(BM_BuildLevelGrid)->Arg(40)->Arg(63)->Unit(benchmark::kMillisecond);

// 60 bodies, each swept once per 17 ms step: falling, running and standing
// on the platforms and the ground. range(0) scales the step's movement: 1 is
// a normal step, 40 a sweep long enough to cross a few cells.
void BM_SweepBodies(benchmark::State& state) {
  TLevelGeometry level;
  std::vector<TDynamicMesh> platforms(kPlatforms);
  for (TDynamicMesh& mesh : platforms) FillPlatform(mesh, 40);
  TResSceneCollision grid;
  BuildGrid(grid, platforms);
  std::mt19937 random(60);
  std::uniform_real_distribution<float> across(-1.0f, 1.0f);
  std::vector<TVec3> starts;
  std::vector<TVec3> moves;
  const float scale = float(state.range(0));
  for (int i = 0; i < kBodies; ++i) {
    const TMatrix place = PlatformPlace(i % kPlatforms);
    starts.push_back(place.GetRow(3) + TVec3{8.0f * across(random), 2.0f + across(random), 8.0f * across(random)});
    const TVec3 velocity{14.0f * across(random), -10.0f + 5.0f * across(random), 14.0f * across(random)};
    moves.push_back(velocity * (0.017f * scale));
  }
  int hits = 0;
  int64_t tested = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBodies; ++i) {
      TCollisionPacket packet(moves[size_t(i)], starts[size_t(i)], 1.5f);
      tested += collisiontest::SweepGrid(grid, packet);
      hits += packet.found ? 1 : 0;
    }
  }
  state.counters["queries"] = benchmark::Counter(double(state.iterations()) * kBodies, benchmark::Counter::kIsRate);
  state.counters["triangles/query"] = double(tested) / (double(state.iterations()) * kBodies);
  state.counters["hit share"] = double(hits) / (double(state.iterations()) * kBodies);
}
BENCHMARK(BM_SweepBodies)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);

// Where a ray straight down from high above a page pixel first meets the
// level's grid; false over nothing. Every platform maps the same page.
bool SurfaceUnder(TPlatforms& level, float px, float py, TVec3& surface) {
  const TVec3 from = level.platforms[0].PageToWorld(TVec2{px, py}, 100.0f);
  TCollisionPacket probe(TVec3{0.0f, -200.0f, 0.0f}, from, 0.0f);
  collisiontest::SweepGrid(level.collision, probe);
  surface = probe.hitPoint;
  return probe.found;
}

bool InRegionOf(const TPlatforms::TPlatform& platform, uint16 x, uint16 y) {
  return platform.region != nullptr && platform.region->ContainsPoint(x, y);
}

// On the platform's own top: inside its region and outside the regions of
// the platforms nested in it, which stand above it.
bool OnTopOf(const TPlatforms::TPlatform& platform, uint16 x, uint16 y) {
  if (!InRegionOf(platform, x, y)) return false;
  for (int32 k = 0; k < platform.childCount; ++k) {
    if (InRegionOf(*platform.children[k], x, y)) return false;
  }
  return true;
}

bool OnGround(const TPlatforms& level, uint16 x, uint16 y) {
  for (int32 k = 0; k < level.platformCount; ++k) {
    if (InRegionOf(level.platforms[k], x, y)) return false;
  }
  return true;
}

// The surface under a random page pixel on the platform's top, or for a null
// platform on the ground outside every platform; false when a few hundred
// tries found none. A platform's mesh stops a little inside its drawn
// outline, so a pixel near the edge whose ray meets the ground is tried again.
bool RandomSurface(TPlatforms& level, const TPlatforms::TPlatform* platform, std::mt19937& random,
                   TVec3& surface) {
  TOutlineRect box{0, 0, uint16(level.width - 1.0f), uint16(level.height - 1.0f)};
  if (platform != nullptr) platform->region->Bounds(box);
  std::uniform_int_distribution<int> xs(box.minX, box.maxX);
  std::uniform_int_distribution<int> ys(box.minY, box.maxY);
  for (int attempt = 0; attempt < 500; ++attempt) {
    const uint16 x = uint16(xs(random));
    const uint16 y = uint16(ys(random));
    const bool over = platform != nullptr ? OnTopOf(*platform, x, y) : OnGround(level, x, y);
    if (over && SurfaceUnder(level, float(x) + 0.5f, float(y) + 0.5f, surface) &&
        (platform == nullptr || surface.y > 0.5f)) {
      return true;
    }
  }
  return false;
}

// The same 60 bodies per step on the grid of a typical level as the game
// builds it from a scanned page: its platforms, columns, ground with pits and
// the planet's fence. Two bodies in three start over a platform's top, the
// rest over the ground, each up to a quarter unit above the surface and
// running at the hero's top speed in a random direction while it falls.
// range(0) scales the step's movement: 1 is a normal step, 100 a sweep some
// 24 units long, a cell's width, that walks a few cells of this grid.
void BM_SweepLevelBodies(benchmark::State& state) {
  levelbench::TLevelFixture& fixture = levelbench::SharedLevel();
  if (!fixture.HasScenes()) {
    state.SkipWithError("the data folder lacks \"column.sce\" or \"planet.sce\"");
    return;
  }
  if (!fixture.Build() || fixture.platforms->platformCount == 0) {
    state.SkipWithError("the typical level page built no platforms");
    return;
  }
  TPlatforms& level = *fixture.platforms;
  TResSceneCollision& grid = level.collision;
  const float radius = TPlayerEntity::kRadius;
  std::mt19937 random(60);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<TVec3> starts;
  std::vector<TVec3> moves;
  const float scale = float(state.range(0));
  for (int i = 0; i < kBodies; ++i) {
    const TPlatforms::TPlatform* platform = i % 3 == 2 ? nullptr : &level.platforms[(i - i / 3) % level.platformCount];
    TVec3 surface;
    if (!RandomSurface(level, platform, random, surface)) {
      state.SkipWithError("a body found no surface to stand over");
      return;
    }
    starts.push_back(surface + TVec3{0.0f, radius + 0.25f * unit(random), 0.0f});
    const float heading = 6.2831853f * unit(random);
    const TVec3 velocity{TPlayerEntity::kMaxSpeed * std::cos(heading), -10.0f + 10.0f * unit(random),
                         TPlayerEntity::kMaxSpeed * std::sin(heading)};
    moves.push_back(velocity * (0.017f * scale));
  }
  // How many cells the queries walk, counted once outside the timing.
  int64_t cells = 0;
  for (int i = 0; i < kBodies; ++i) {
    TCollisionQuery query;
    query.Begin(grid, starts[size_t(i)], starts[size_t(i)] + moves[size_t(i)], radius);
    while (query.NextCell()) ++cells;
  }
  int hits = 0;
  int64_t tested = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBodies; ++i) {
      TCollisionPacket packet(moves[size_t(i)], starts[size_t(i)], radius);
      tested += collisiontest::SweepGrid(grid, packet);
      hits += packet.found ? 1 : 0;
    }
  }
  const double queries = double(state.iterations()) * kBodies;
  state.counters["queries"] = benchmark::Counter(queries, benchmark::Counter::kIsRate);
  state.counters["triangles/query"] = double(tested) / queries;
  state.counters["hit share"] = double(hits) / queries;
  state.counters["cells/query"] = double(cells) / kBodies;
  state.counters["grid_triangles"] = double(grid.trianglesBuilt);
  state.counters["platforms"] = double(level.platformCount);
  state.counters["cell_x"] = double(grid.cellSize.x);
  state.counters["cell_y"] = double(grid.cellSize.y);
  state.counters["cell_z"] = double(grid.cellSize.z);
}
BENCHMARK(BM_SweepLevelBodies)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
