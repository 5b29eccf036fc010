// The part of a level frame that moves, on the real device (llvmpipe where
// the game measures itself): the hero with the jetpack, the two fairies and
// three enemies, drawn from the fixed light into the shadow map and then to
// a 1024 x 768 screen, as every level frame draws them. Argument 0 draws
// every body whole in the depth pass, 1 from its depth copy
// (TDynamicMesh::DepthCopy), as the game does. The time is the CPU time of
// every thread of the program, the rasterizer's included, a frame.
// Needs a display (Xvfb) or SDL_VIDEODRIVER=offscreen; without an OpenGL
// 3.3 device it reports an error.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/Log.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "media/SceneInstance.h"
#include "media/ShadowMap.h"
#include "world/EnemyEntity.h"
#include "world/FairyEntity.h"
#include "world/PlayerEntity.h"

namespace {

struct TMovingBodies {
  TMovingBodies() {
    OpenLogFile("/dev/null");
    SetDataFolder(TString(ZEPHRANE_BENCH_DATA_DIR) + "/");
    opened = TRenderer::Instance().Init(false, 1024, 768);
    if (!opened) {
      return;
    }
    shadowMap.Init();
    TCharacterScene::InitAll(characters.data());
    TSceneInstance& hero = characters[DESIGN_VOVUDERIR].instance;
    TMatrix at = g_identityMatrix;
    MatrixScaleKeepTranslation(at, TVec3{TPlayerEntity::kHeroScale, TPlayerEntity::kHeroScale,
                                         TPlayerEntity::kHeroScale});
    hero.QueueAnimation(0, 1.0f);
    hero.Update(at);
    TSceneInstance& jetpack = characters[DESIGN_JETPACK].instance;
    at = g_identityMatrix;
    MatrixScaleKeepTranslation(at, TVec3{TPlayerEntity::kJetpackScale, TPlayerEntity::kJetpackScale,
                                         TPlayerEntity::kJetpackScale});
    at.SetRow(3, TVec3{0.0f, 2.0f, 0.5f});
    jetpack.Update(at);
    for (int32 i = 0; i < 3; ++i) {
      TSceneInstance& enemy = enemies[size_t(i)];
      enemy.Instantiate(TResManager::Get<TResScene>("enemy.sce").Get(), "ROOT");
      TMatrix place = g_identityMatrix;
      place.SetRow(3, TVec3{-6.0f + 6.0f * float(i), 0.0f, 8.0f});
      enemy.Update(place);
    }
    camera.fov = TPlayerEntity::kCameraFieldOfView;
    camera.nearZ = 0.5f;
    camera.farZ = 2000.0f;
    camera.matrix = g_identityMatrix;
    MatrixFromDirection(TVec3{0.0f, -0.3f, 1.0f}, TVec3{0.0f, 1.0f, 0.0f}, camera.matrix);
    camera.matrix.SetRow(3, TVec3{0.0f, 4.0f, -8.0f});
  }

  void Draw() {
    characters[DESIGN_VOVUDERIR].instance.Render();
    characters[DESIGN_JETPACK].instance.Render();
    for (int32 i = 0; i < 2; ++i) {
      const int32 kind = i == 0 ? DESIGN_DERAZEDUD : DESIGN_ZADUDIRE;
      TDynamicMesh* body = characters[kind].instance.FindMesh("Body");
      if (body != nullptr) {
        TMatrix at = g_identityMatrix;
        MatrixScaleKeepTranslation(at, TVec3{TFairyEntity::kDrawScale, TFairyEntity::kDrawScale,
                                             TFairyEntity::kDrawScale});
        at.SetRow(3, TVec3{i == 0 ? -2.0f : 2.0f, 3.0f, 0.0f});
        body->Render(at);
      }
    }
    for (const TSceneInstance& enemy : enemies) {
      enemy.Render();
    }
  }

  void Frame() {
    TRenderer& renderer = TRenderer::Instance();
    if (!renderer.BeginScene()) {
      return;
    }
    shadowMap.Render([this] { Draw(); });
    shadowMap.End();
    renderer.SetCamera(camera);
    Draw();
    renderer.EndScene();
  }

  bool opened = false;
  TShadowMap shadowMap;
  std::vector<TCharacterScene> characters = std::vector<TCharacterScene>(kDesignKindCount);
  std::vector<TSceneInstance> enemies = std::vector<TSceneInstance>(3);
  TCamera camera;
};

void BM_MovingBodiesFrame(benchmark::State& state) {
  static TMovingBodies* bodies = new TMovingBodies();
  if (!bodies->opened) {
    state.SkipWithError("no OpenGL 3.3 device (run under Xvfb or with SDL_VIDEODRIVER=offscreen)");
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  renderer.depthCopies = state.range(0) != 0;
  bodies->Frame();  // the copies are made outside the timing
  for (auto _ : state) {
    bodies->Frame();
  }
  // The rasterizer finishes the last frames before the figures are read.
  TArray<uint32> pixels;
  renderer.ReadBackBuffer(pixels);
  renderer.depthCopies = true;
}
BENCHMARK(BM_MovingBodiesFrame)->ArgName("copies")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
