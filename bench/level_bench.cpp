// The level build at a level start: from the region tree of a typical
// scanned page with eight platform shapes (two nested) and their markers,
// TPlatforms::Build makes the platforms, their meshes, the columns, the
// ground with its pits and the collision grid. The GPU shadow passes are left
// out: the build runs on the null device, where they record nothing worth
// timing. The player waits for this behind the laser intro; the target is
// 100 ms on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>

#include "capture/Outliner.h"
#include "core/Log.h"
#include "core/Path.h"
#include "media/Renderer.h"
#include "tools/pagesim/LevelPage.h"
#include "world/Platforms.h"

namespace {

constexpr int32 kPage = 1024;

struct TLevelFixture {
  TLevelFixture() {
    // The build's log lines go nowhere: the figure is the build, not the
    // disk of a busy machine.
    OpenLogFile("/dev/null");
    TRenderer::Instance().InitNull(800, 600);
    pagesim::DrawLevelPage(mask, marks);
    TArray<uint8> ink;
    ink.SetCount(kPage * kPage);
    for (int32 i = 0; i < kPage * kPage; ++i) {
      ink[i] = mask[i] < 128 ? 1 : 0;
    }
    TOutliner outliner(std::span<const uint8>(ink.Data(), size_t(ink.Count())), kPage, kPage);
    outliner.CloseGaps();
    outliner.FindOutlines(root);
    static const int32 kTypes[] = {MARKER_PLATFORM_ABS, MARKER_PLATFORM_REL, MARKER_PLATFORM_RAMP_ABS};
    for (const pagesim::TLevelPageMark& m : marks) {
      TMarker& marker = markers.AppendNew();
      marker.type = kTypes[m.kind];
      marker.x = m.x;
      marker.y = m.y;
      marker.height0 = m.height0;
      marker.height1 = m.height1;
      marker.angle = m.angleDegrees * 3.14159265f / 180.0f;
    }
    maskTexture = TRefPtr<TResTexture>(new TResTexture(
        TRenderer::Instance().CreateTexture(TEXFMT_L8, TEXKIND_FILE, kPage, kPage, mask.Data())));
    platforms = std::make_unique<TPlatforms>();
    platforms->LoadPlanet("planet.sce");
  }

  TArray<uint8> mask;
  TArray<pagesim::TLevelPageMark> marks;
  TOutline root;
  TArray<TMarker> markers;
  TRefPtr<TResTexture> maskTexture;
  std::unique_ptr<TPlatforms> platforms;
};

void BM_LevelBuild(benchmark::State& state) {
  static TLevelFixture* fixture = new TLevelFixture();  // built once for every repetition
  TPlatforms& platforms = *fixture->platforms;
  // Without the generated scenes the columns and the planet's collision
  // fence would be missing from the grid, and the build would look cheaper.
  if (platforms.poleMesh == nullptr || platforms.planetScene.GetScene() == nullptr) {
    state.SkipWithError("the data folder lacks \"column.sce\" or \"planet.sce\"");
    return;
  }
  // The level's page matrix: diag(60, 1, 72).
  TMatrix page = g_identityMatrix;
  page.m[0][0] = 60.0f;
  page.m[2][2] = 72.0f;
  for (auto _ : state) {
    const bool built = platforms.Build(page, fixture->maskTexture.Get(), fixture->markers.Data(),
                                       fixture->markers.Count(), fixture->root, false);
    benchmark::DoNotOptimize(built);
  }
  state.counters["platforms"] = double(platforms.platformCount);
  state.counters["grid_triangles"] = double(platforms.collision.trianglesBuilt);
  state.counters["ground_vertices"] = double(platforms.groundMesh.vertexBuffer->GetUsedCount());
}
BENCHMARK(BM_LevelBuild)->Unit(benchmark::kMillisecond);

}  // namespace
