// The level build at a level start: from the region tree of a typical
// scanned page with eight platform shapes (two nested) and their markers,
// TPlatforms::Build makes the platforms, their meshes, the columns, the
// ground with its pits and the collision grid. The GPU shadow passes are left
// out: the build runs on the null device, where they record nothing worth
// timing. The player waits for this behind the laser intro; the target is
// 100 ms on one core.
#include <benchmark/benchmark.h>

#include "bench/LevelFixture.h"

namespace {

void BM_LevelBuild(benchmark::State& state) {
  levelbench::TLevelFixture& level = levelbench::SharedLevel();
  if (!level.HasScenes()) {
    state.SkipWithError("the data folder lacks \"column.sce\" or \"planet.sce\"");
    return;
  }
  for (auto _ : state) {
    const bool built = level.Build();
    benchmark::DoNotOptimize(built);
  }
  const TPlatforms& platforms = *level.platforms;
  state.counters["platforms"] = double(platforms.platformCount);
  state.counters["grid_triangles"] = double(platforms.collision.trianglesBuilt);
  state.counters["ground_vertices"] = double(platforms.groundMesh.vertexBuffer->GetUsedCount());
}
BENCHMARK(BM_LevelBuild)->Unit(benchmark::kMillisecond);

}  // namespace
