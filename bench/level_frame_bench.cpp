// The still part of a level frame on the real device (llvmpipe where the game
// measures itself): the typical page's level built as a level start builds
// it, then drawn every frame as the game draws it, the shadow map from its
// kept copy and the screen at 1024 x 768 from a camera in play, low over the
// page with the border, the terrain and the sky beyond. The page's ground,
// its border and the terrain cover most of the screen: their effects are
// most of what a software renderer pays for a frame. The time is the CPU
// time of every thread of the program, the rasterizer's included, a frame.
// Needs a display (Xvfb) or SDL_VIDEODRIVER=offscreen; without an OpenGL 3.3
// device it reports an error.
#include <benchmark/benchmark.h>

#include "bench/LevelFixture.h"
#include "media/ShadowMap.h"
#include "world/PlayerEntity.h"

namespace {

struct TLevelFrame {
  TLevelFrame() : level(1024, 768) {
    if (!level.opened || !level.HasScenes() || !level.Build()) {
      return;
    }
    shadowMap.Init();
    camera.fov = TPlayerEntity::kCameraFieldOfView;
    camera.nearZ = 0.5f;
    camera.farZ = 2000.0f;
    camera.matrix = g_identityMatrix;
    // Behind the hero near the page's right edge, looking across the page
    // past two platforms, with the border and the terrain on the right.
    MatrixFromDirection(TVec3{-0.1f, -0.25f, 1.0f}, TVec3{0.0f, 1.0f, 0.0f}, camera.matrix);
    camera.matrix.SetRow(3, TVec3{45.0f, 8.0f, -66.0f});
    ready = true;
  }

  void Frame() {
    TRenderer& renderer = TRenderer::Instance();
    if (!renderer.BeginScene()) {
      return;
    }
    shadowMap.Render([this] { level.platforms->Render(); });
    shadowMap.End();
    renderer.SetCamera(camera);
    level.platforms->Render();
    renderer.EndScene();
  }

  levelbench::TLevelFixture level;
  bool ready = false;
  TShadowMap shadowMap;
  TCamera camera;
};

void BM_LevelStillFrame(benchmark::State& state) {
  static TLevelFrame* frame = new TLevelFrame();
  if (!frame->ready) {
    state.SkipWithError(
        "no OpenGL 3.3 device (run under Xvfb or with SDL_VIDEODRIVER=offscreen), or the level could not be built");
    return;
  }
  // The shadow map keeps its still part from the third frame on.
  for (int32 i = 0; i < 3; ++i) {
    frame->Frame();
  }
  for (auto _ : state) {
    frame->Frame();
  }
  // The rasterizer finishes the last frames before the figures are read.
  TArray<uint32> pixels;
  TRenderer::Instance().ReadBackBuffer(pixels);
}
BENCHMARK(BM_LevelStillFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace
