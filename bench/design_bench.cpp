// A whole design build as the design lab runs it after a scan: the drawing
// inside the hero's frame inflated, the page mask taken as the body's
// texture, the body skinned to the hero's skeleton and the character bound,
// on the null device with the shipped character scene. Also the start-up
// skinning of the hero's default body.
#include <benchmark/benchmark.h>

#include <vector>

#include "capture/CharacterScene.h"
#include "core/Log.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "tests/capture/MaskDrawing.h"

namespace {

// A stick figure filling the hero's frame, as players draw one.
TTestMask DrawHero() {
  TTestMask drawing;
  const float cx = 512.0f, cy = 500.0f, size = 150.0f;
  drawing.Disc(cx, cy - 1.6f * size, 0.55f * size);
  drawing.Stroke(cx, cy - 1.0f * size, cx, cy + 0.6f * size, 0.9f * size);
  drawing.Stroke(cx, cy - 0.7f * size, cx - 1.2f * size, cy - 0.1f * size, 0.3f * size);
  drawing.Stroke(cx, cy - 0.7f * size, cx + 1.2f * size, cy - 0.3f * size, 0.3f * size);
  drawing.Stroke(cx, cy + 0.5f * size, cx - 0.6f * size, cy + 1.8f * size, 0.35f * size);
  drawing.Stroke(cx, cy + 0.5f * size, cx + 0.6f * size, cy + 1.8f * size, 0.35f * size);
  drawing.Disc(cx - 0.2f * size, cy - 1.7f * size, 0.08f * size, 0);
  drawing.Disc(cx + 0.2f * size, cy - 1.7f * size, 0.08f * size, 0);
  return drawing;
}

struct TDesignBench {
  TDesignBench() {
    OpenLogFile("/dev/null");
    TRenderer::Instance().InitNull(1024, 768);
    SetDataFolder(TString(ZEPHRANE_BENCH_DATA_DIR) + "/");
  }
  ~TDesignBench() {
    TResManager::Instance().Flush();
    TRenderer::Instance().Shutdown();
    SetDataFolder("");
    CloseLogFile();
  }
};

void BM_DesignBuildHero(benchmark::State& state) {
  TDesignBench bench;
  const std::vector<uint8> mask = DrawHero().PageMask();
  TTexture* texture = TRenderer::Instance().CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, 1024, 1024, mask.data());
  bool ok = true;
  int32 vertices = 0;
  {
    TCharacterScene hero;
    hero.Init("Vovuderir", "character-hero.sce");
    for (auto _ : state) {
      ok = hero.BuildFromMask(*texture, std::span<const uint8>(mask.data(), mask.size())) && ok;
    }
    vertices = hero.bodyMesh != nullptr ? hero.bodyMesh->vertices.Count() : 0;
  }
  TRenderer::Instance().DestroyTexture(texture);
  if (!ok) {
    state.SkipWithError("design build failed");
  }
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_DesignBuildHero)->Unit(benchmark::kMillisecond);

void BM_DefaultBodiesAtStartUp(benchmark::State& state) {
  TDesignBench bench;
  for (auto _ : state) {
    std::vector<TCharacterScene> characters(kDesignKindCount);
    TCharacterScene::InitAll(characters.data());
    state.PauseTiming();
    characters.clear();
    TResManager::Instance().Flush();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DefaultBodiesAtStartUp)->Unit(benchmark::kMillisecond);

}  // namespace
