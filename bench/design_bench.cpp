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
  drawing.StickFigure(512.0f, 500.0f, 150.0f);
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
