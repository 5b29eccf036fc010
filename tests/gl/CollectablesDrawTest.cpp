// The star and the butterfly drawn on the real device at the frames the game
// plays, and the hero as the player entity animates and places it, seen
// through the player's own follow camera. The pictures are written into the
// test's folder (collectable-*.png, hero-*.png) for a person to look at; the
// checks are what a player would notice first: something is drawn, the
// loops close, the wings beat, the camera sees the hero's back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "capture/CharacterScene.h"
#include "core/FrameClock.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/SceneCollision.h"
#include "media/SceneInstance.h"
#include "platform/Image.h"
#include "support/LevelGrid.h"
#include "world/EntityWorld.h"
#include "world/LevelStatus.h"
#include "world/PlayerEntity.h"

namespace {

constexpr int32 kSize = 192;

class CollectablesDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().Init(false, kSize, kSize)) << "no OpenGL 3.3 device";
    SetDataFolder(TString(ZEPHRANE_BUILD_DIR) + "/bin/Data/");
  }

  void TearDown() override {
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  static TCamera Looking(const TVec3& eye, const TVec3& target) {
    TCamera camera;
    camera.fov = 60.0f * kPi / 180.0f;
    camera.nearZ = 0.5f;
    camera.farZ = 1000.0f;
    camera.matrix = g_identityMatrix;
    MatrixFromDirection(target - eye, {0.0f, 1.0f, 0.0f}, camera.matrix);
    camera.matrix.SetRow(3, eye);
    return camera;
  }

  template <typename TDraw>
  TArray<uint32> Picture(const TCamera& camera, const std::string& file, TDraw draw) {
    TRenderer& renderer = TRenderer::Instance();
    EXPECT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.55f, 0.7f, 0.85f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(camera);
    draw();
    renderer.EndScene();
    TArray<uint32> pixels;
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels));
    std::string error;
    EXPECT_TRUE(platform::WritePngFile(file.c_str(), platform::TGpuFormat::ARGB8, kSize, kSize, pixels.Data(), &error))
        << error;
    return pixels;
  }

  TArray<uint32> DrawScene(const char* sceneFile, float frame, const TMatrix& placement, const TCamera& camera,
                           const std::string& file) {
    TRefPtr<TResScene> scene = TResManager::Get<TResScene>(sceneFile);
    EXPECT_TRUE(scene);
    TSceneInstance instance;
    instance.Instantiate(scene.Get(), "ROOT");
    instance.QueueAnimation(uint32(frame * 256.0f), 1.0f);
    instance.Update(placement);
    return Picture(camera, file, [&instance] { instance.Render(); });
  }

  static bool IsBackground(uint32 argb) {
    const int32 r = int32((argb >> 16) & 0xff), g = int32((argb >> 8) & 0xff), b = int32(argb & 0xff);
    return std::abs(r - 140) < 4 && std::abs(g - 178) < 4 && std::abs(b - 217) < 4;
  }
  static int32 Covered(const TArray<uint32>& pixels) {
    int32 count = 0;
    for (int32 i = 0; i < pixels.Count(); ++i) {
      count += IsBackground(pixels[i]) ? 0 : 1;
    }
    return count;
  }
  static int32 Differing(const TArray<uint32>& a, const TArray<uint32>& b) {
    int32 count = 0;
    for (int32 i = 0; i < a.Count(); ++i) {
      count += a[i] != b[i] ? 1 : 0;
    }
    return count;
  }
  // Mostly yellow: red and green high, blue low.
  static int32 Golden(const TArray<uint32>& pixels) {
    int32 count = 0;
    for (int32 i = 0; i < pixels.Count(); ++i) {
      const int32 r = int32((pixels[i] >> 16) & 0xff), g = int32((pixels[i] >> 8) & 0xff), b = int32(pixels[i] & 0xff);
      count += r > 90 && g > 60 && b < r / 2 ? 1 : 0;
    }
    return count;
  }
};

TEST_F(CollectablesDraw, StarIsAGoldenStarThatPulses) {
  const TCamera front = Looking({0.0f, 1.0f, -8.0f}, {0.0f, 0.0f, 0.0f});
  std::vector<TArray<uint32>> frames;
  for (const int32 frame : {0, 8, 15, 23, 30}) {
    frames.push_back(DrawScene("object-star.sce", float(frame), g_identityMatrix, front,
                               "collectable-star-" + std::to_string(frame) + ".png"));
    EXPECT_GT(Golden(frames.back()), kSize * kSize / 12) << frame;
  }
  EXPECT_GT(Covered(frames[2]), Covered(frames[0])) << "swollen at frame 15";
  EXPECT_EQ(Differing(frames[0], frames[4]), 0) << "frame 30 is frame 0";
  // Seen edge-on from the side it is still a solid star, not a sheet.
  const TArray<uint32> side = DrawScene("object-star.sce", 0.0f, g_identityMatrix, Looking({8.0f, 1.0f, 0.0f}, {}),
                                        "collectable-star-side.png");
  EXPECT_GT(Golden(side), kSize * kSize / 60);
}

TEST_F(CollectablesDraw, ButterflyBeatsItsWings) {
  const TCamera behind = Looking({0.0f, 2.5f, -5.0f}, {0.0f, 0.0f, 0.0f});
  std::vector<TArray<uint32>> frames;
  for (const int32 frame : {0, 8, 15, 23, 30}) {
    frames.push_back(DrawScene("butterfly.sce", float(frame), g_identityMatrix, behind,
                               "collectable-butterfly-" + std::to_string(frame) + ".png"));
    EXPECT_GT(Covered(frames.back()), kSize * kSize / 100) << frame;
  }
  EXPECT_GT(Covered(frames[2]), 2 * Covered(frames[0])) << "wings spread wide at the down stroke";
  EXPECT_EQ(Differing(frames[0], frames[4]), 0) << "frame 30 is frame 0";
  const TArray<uint32> above = DrawScene("butterfly.sce", 15.0f, g_identityMatrix, Looking({0.0f, 6.0f, -0.5f}, {}),
                                         "collectable-butterfly-top.png");
  EXPECT_GT(Covered(above), kSize * kSize / 20);
}

// The hero walking away from its camera: the player entity places the
// drawn character with its front along the facing, and the follow camera
// behind it sees its back, centred.
TEST_F(CollectablesDraw, HeroSeenFromItsFollowCamera) {
  TCharacterScene hero;
  hero.Init(g_designKinds[DESIGN_VOVUDERIR].displayName, g_designKinds[DESIGN_VOVUDERIR].sceneFile);
  TFrameClock clock;
  clock.Start(0);
  TEntityWorld world(&clock, &TInputSystem::Instance());
  TResSceneCollision grid;
  leveltest::BuildGrid(grid, {}, 200.0f);
  world.GetCollision().SetStaticGeometry(&grid);
  TLevelStatus status;
  TPlayerEntity* player = new TPlayerEntity(&world, {0, 0, 0}, 0.7f, &hero.instance, nullptr, &status, false);
  TInputSystem::Instance().actions[4] = 1.0f;
  for (int32 i = 0; i < 40; ++i) {
    clock.previous = clock.elapsed;
    clock.elapsed += 17;
    clock.step = 0.017f;
    world.StepOnce();
  }
  TInputSystem::Instance().actions[4] = 0.0f;
  TCamera camera;
  camera.matrix = world.cameraMatrix;
  camera.fov = world.cameraFieldOfView;
  camera.nearZ = 0.5f;
  camera.farZ = 2000.0f;
  const TArray<uint32> pixels = Picture(camera, "hero-follow.png", [&world] { world.Render(); });
  EXPECT_GT(Covered(pixels), 40) << "a small figure 22 units away under a wide view";
  // Centred left to right.
  int32 left = kSize, right = -1;
  for (int32 y = 0; y < kSize; ++y) {
    for (int32 x = 0; x < kSize; ++x) {
      if (!IsBackground(pixels[y * kSize + x])) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  EXPECT_NEAR((left + right) / 2, kSize / 2, kSize / 8);
  EXPECT_GT(player->moveAmount, 0.9f);
  world.DeleteAll();
}

}  // namespace
