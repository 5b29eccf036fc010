// The enemy and the elevator drawn on software GL from the shipped scenes,
// as their entities place them, saved under the build folder
// (build-test/life/*.png) for a person to look at: the enemy close up at two
// moments of its spin, and an elevator at rest below, halfway up and at the
// top beside a resting one; the two fairies beside a hero, and the flowers,
// trees and statue with the shipped characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/FrameClock.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "platform/Image.h"
#include "world/DecorEntity.h"
#include "world/ElevatorEntity.h"
#include "world/EnemyEntity.h"
#include "world/EntityWorld.h"
#include "world/FairyEntity.h"

namespace {

constexpr int32 kWidth = 640;
constexpr int32 kHeight = 480;

class LifeDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    SetDataFolder(TString((std::string(ZEPHRANE_BUILD_DIR) + "/bin/Data/").c_str()));
    g_assertFailed = 0;
    std::filesystem::create_directories(m_pictures);
    worldClock.Start(0);
    frame.Start(0);
  }

  void TearDown() override {
    world.reset();
    SetDataFolder("");
    TRenderer::Instance().Shutdown();
    // Effects belong to the device that closed; the next test opens another.
    TResManager::Instance().Flush();
  }

  void StepUntil(double seconds) {
    while (double(worldClock.elapsed) / 1000.0 < seconds) {
      frame.elapsed = worldClock.elapsed + 1;
      world->Advance(frame);
    }
  }

  static TCamera LookAt(const TVec3& eye, const TVec3& at, float fov) {
    TCamera camera;
    MatrixIdentity(camera.matrix);
    MatrixFromDirection(at - eye, TVec3{0.0f, 1.0f, 0.0f}, camera.matrix);
    camera.matrix.SetRow(3, eye);
    camera.fov = fov;
    camera.nearZ = 0.5f;
    camera.farZ = 2000.0f;
    return camera;
  }

  // Draws the world's entities and saves the picture; returns how many
  // pixels are not sky.
  int32 Shoot(const char* name, const TCamera& camera, int32* crimson = nullptr) {
    TRenderer& renderer = TRenderer::Instance();
    EXPECT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.55f, 0.72f, 0.92f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(camera);
    world->Render();
    TArray<uint32> pixels;
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels));
    renderer.EndScene();
    int32 drawn = 0;
    for (uint32 p : pixels) {
      drawn += (p & 0xFFFFFFu) != (pixels[0] & 0xFFFFFFu);
      const int32 r = int32((p >> 16) & 0xFF);
      const int32 g = int32((p >> 8) & 0xFF);
      const int32 b = int32(p & 0xFF);
      if (crimson != nullptr && r > 90 && r > 2 * g && r > 2 * b) {
        ++*crimson;
      }
    }
    std::string error;
    const std::string path = (m_pictures / name).string();
    EXPECT_TRUE(platform::WritePngFile(path.c_str(), platform::TGpuFormat::XRGB8, kWidth, kHeight, pixels.Data(),
                                       &error))
        << error;
    return drawn;
  }

  TFrameClock worldClock;
  TFrameClock frame;
  std::unique_ptr<TEntityWorld> world = std::make_unique<TEntityWorld>(&worldClock, nullptr);

 private:
  std::filesystem::path m_pictures = std::filesystem::path(ZEPHRANE_BUILD_DIR) / "life";
};

// Something of the player's class standing still, for the fairies to hover
// beside.
class TStandingHero : public TEntity {
 public:
  TStandingHero(TEntityWorld* world, const TVec3& at) : TEntity(world, &g_playerEntityType), position(at) {}
  TVec3 GetPosition() const override { return position; }
  TVec3 position;
};

const TEntityType kNoButterfly = {"NoButterfly"};

TEST_F(LifeDraw, EnemyAndElevatorsLookRight) {
  new TEnemyEntity(world.get(), TVec3{0.0f, 0.0f, 0.0f}, 4.0f);
  StepUntil(0.05);
  int32 crimson = 0;
  EXPECT_GT(Shoot("enemy-close.png", LookAt({0.0f, 2.6f, -5.5f}, {0.0f, 1.0f, 0.0f}, 1.0f), &crimson), 20000);
  EXPECT_GT(crimson, 3000) << "the enemy's red top is missing";
  StepUntil(0.2);
  EXPECT_GT(Shoot("enemy-spun.png", LookAt({3.0f, 3.5f, -4.5f}, {0.0f, 0.9f, 0.0f}, 1.0f)), 20000);
  world->DeleteAll();

  // Two lifts 16 units apart in height (a period of eight seconds) and one
  // whose heights are equal, at rest.
  new TElevatorEntity(world.get(), TVec3{-10.0f, 16.0f, 0.0f}, TVec3{-10.0f, 0.0f, 0.0f});
  new TElevatorEntity(world.get(), TVec3{10.0f, 8.0f, 0.0f}, TVec3{10.0f, 8.0f, 0.0f});
  new TEnemyEntity(world.get(), TVec3{10.0f, 9.0f, 0.0f}, 4.0f);
  const TCamera view = LookAt({0.0f, 22.0f, -48.0f}, {0.0f, 6.0f, 0.0f}, 1.1f);
  StepUntil(1.0);
  EXPECT_GT(Shoot("elevator-bottom.png", view), 15000);
  StepUntil(3.0);
  EXPECT_GT(Shoot("elevator-rising.png", view), 15000);
  StepUntil(5.0);
  EXPECT_GT(Shoot("elevator-top.png", view), 20000);
  EXPECT_EQ(g_assertFailed, 0);
}

TEST_F(LifeDraw, FairiesAndDecorLookRight) {
  TCharacterScene characters[kDesignKindCount];
  TCharacterScene::InitAll(characters);

  auto* hero = new TStandingHero(world.get(), TVec3{0.0f, 1.5f, 0.0f});
  auto* attacker = new TFairyEntity(world.get(), true, hero, characters, &kNoButterfly);
  auto* collector = new TFairyEntity(world.get(), false, hero, characters, &kNoButterfly);
  StepUntil(2.5);
  EXPECT_TRUE(attacker->IsHovering());
  EXPECT_TRUE(collector->IsHovering());
  EXPECT_GT(Shoot("fairies.png", LookAt({0.0f, 6.0f, -9.0f}, {0.0f, 4.0f, 0.0f}, 1.2f)), 3000);
  world->DeleteAll();

  new TDecorEntity(world.get(), DESIGN_FLOWER, characters, -1.0f);
  // Fifteen flowers a couple of units tall, seen from across the page.
  EXPECT_GT(Shoot("flowers.png", LookAt({0.0f, 60.0f, -110.0f}, {0.0f, 0.0f, 0.0f}, 1.2f)), 150);
  world->DeleteAll();

  new TDecorEntity(world.get(), DESIGN_TREE, characters, -1.0f);
  EXPECT_GT(Shoot("trees.png", LookAt({0.0f, 250.0f, -330.0f}, {0.0f, 0.0f, 0.0f}, 1.4f)), 3000);
  world->DeleteAll();

  new TDecorEntity(world.get(), DESIGN_STATUE, characters, 0.5f);
  // The statue stands far out beyond the page.
  EXPECT_GT(Shoot("statue.png", LookAt({0.0f, 80.0f, 0.0f}, {243.0f, 20.0f, 550.0f}, 1.0f)), 1000);
  world->DeleteAll();
  EXPECT_EQ(g_assertFailed, 0);
}

}  // namespace
