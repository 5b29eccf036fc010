// A level on the real device: two drawn platforms and a marker file, the
// laser intro's frames (from space, the cut, the rise) and the frame after
// it with the HUD, each drawn as the game draws a level frame: first into the
// shadow map from the fixed light, then to the screen. The pictures are
// written into the test's folder (level-*.png) to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../world/LevelPage.h"
#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/ShadowMap.h"
#include "media/Sound.h"
#include "platform/Image.h"
#include "platform/Window.h"
#include "support/ScratchFolder.h"
#include "world/Level.h"
#include "world/PlayerEntity.h"
#include "world/Task.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kWidth = 400;
constexpr int32 kHeight = 300;
constexpr int32 kPage = 512;

const char* const kMarkers = R"(<level>
  <marker type="PLATFORM_ABS" pos="0.3 0.45" height0="1"/>
  <marker type="PLATFORM_ABS" pos="0.68 0.55" height0="2"/>
  <marker type="STAR" pos="0.3 0.45" height0="1"/>
  <marker type="STAR" pos="0.68 0.55" height0="2"/>
  <marker type="BUTTERFLY" pos="0.5 0.8"/>
  <marker type="PLAYER" pos="0.5 0.9" angle="90"/>
</level>)";

struct TRegion {
  float x, y;
  int halfX, halfY;
};
const TRegion kRegions[] = {{0.3f, 0.45f, 60, 45}, {0.68f, 0.55f, 70, 55}};

// The page mask: paper with the regions' outlines drawn in ink 4 pixels wide.
std::vector<uint8> DrawnMask() {
  std::vector<uint8> mask(kPage * kPage, 255);
  for (const TRegion& r : kRegions) {
    const int cx = int(r.x * kPage);
    const int cy = int(r.y * kPage);
    for (int y = cy - r.halfY - 2; y <= cy + r.halfY + 2; ++y) {
      for (int x = cx - r.halfX - 2; x <= cx + r.halfX + 2; ++x) {
        const bool inside = std::abs(x - cx) < r.halfX - 1 && std::abs(y - cy) < r.halfY - 1;
        if (!inside && x >= 0 && y >= 0 && x < kPage && y < kPage) {
          mask[y * kPage + x] = 0;
        }
      }
    }
  }
  return mask;
}

class LevelFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path built = fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data";
    ASSERT_TRUE(fs::exists(built / "spaceLaser.sce")) << "the data builder has not run";
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
      fs::create_symlink(entry.path(), m_data.Folder() / entry.path().filename());
    }
    m_data.Write("frameLevel.xml", kMarkers);
    SetDataFolder(TString(m_data.Path().c_str()));
    TRenderer& renderer = TRenderer::Instance();
    ASSERT_TRUE(renderer.Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    TSoundManager::Instance().Init(nullptr, true);
    shadowMap = std::make_unique<TShadowMap>();
    shadowMap->Init();

    task.level = "frameLevel.xml";
    task.LoadMarkers();
    const std::vector<uint8> mask = DrawnMask();
    maskTexture = new TResTexture(renderer.CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, kPage, kPage, mask.data()));
    std::vector<TOutline> tops;
    for (const TRegion& r : kRegions) {
      tops.push_back(leveltest::RectAround(r.x, r.y, r.halfX, r.halfY));
    }
    root = leveltest::Tree(std::move(tops));
    level = std::make_unique<TLevel>();
    level->task = &task;
  }

  void TearDown() override {
    level.reset();
    maskTexture = nullptr;
    shadowMap.reset();
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  // One level frame: the shadow pass, then the screen.
  TArray<uint32> RenderFrame() {
    TRenderer& renderer = TRenderer::Instance();
    TArray<uint32> pixels;
    EXPECT_TRUE(renderer.BeginScene());
    shadowMap->Begin();
    level->Render();
    shadowMap->End();
    level->Render();
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels));
    renderer.EndScene();
    return pixels;
  }

  // A shadow map's pixels (depth from the light, white where nothing is):
  // the level's own, or another.
  std::vector<uint32> ShadowPixels(const TShadowMap* of = nullptr) {
    std::vector<uint32> map(TShadowMap::kSize * TShadowMap::kSize);
    TTexture* target = (of != nullptr ? of : shadowMap.get())->GetTarget()->GetTexture();
    EXPECT_TRUE(TRenderer::Instance().GetGpu()->ReadTexture(target->GetHandle(), map.data(),
                                                            uint32(map.size() * 4u)));
    return map;
  }

  // Written opaque, as the screen shows them (the frame starts from
  // transparent black).
  static void Save(const char* file, const uint32* pixels, int32 width, int32 height) {
    std::vector<uint32> opaque(pixels, pixels + size_t(width) * size_t(height));
    for (uint32& p : opaque) {
      p |= 0xff000000u;
    }
    std::string error;
    EXPECT_TRUE(platform::WritePngFile(file, platform::TGpuFormat::ARGB8, width, height, opaque.data(), &error))
        << error;
  }

  // Starts the level and skips its intro: every platform comes to rest and
  // the player appears.
  void StartPastTheIntro() {
    ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), maskTexture.Get(), root));
    ticks = level->clock.start;
    frameClock.Start(ticks);
    level->laserRunning = false;
    Advance(0.5f);
    ASSERT_TRUE(level->IsPlayerSpawned());
  }

  // Whether the pixel of the HUD's first health icon, at (80, 40) from the
  // lower left of the 800 x 600 screen, or that place mirrored top to
  // bottom, shows a red heart.
  static bool RedHeartAt(const TArray<uint32>& pixels, bool mirrored = false) {
    const int32 hx = 80 * kWidth / 800;
    const int32 hy = kHeight - 40 * kHeight / 600;
    const uint32 heart = pixels[(mirrored ? kHeight - 1 - hy : hy) * kWidth + hx];
    return int32((heart >> 16) & 0xff) > int32(heart & 0xff) + 60;
  }

  void Advance(float seconds) {
    for (float t = 0.0f; t < seconds; t += 1.0f / 30.0f) {
      ticks += 33;
      frameClock.Advance(ticks);
      level->Update(frameClock, true);
    }
  }

  static int32 Brightness(uint32 argb) { return int32((argb >> 16) & 0xff) + int32((argb >> 8) & 0xff) + int32(argb & 0xff); }


  std::unique_ptr<TShadowMap> shadowMap;
  TTask task;
  TRefPtr<TResTexture> maskTexture;
  TOutline root;
  std::unique_ptr<TLevel> level;
  TFrameClock frameClock;
  uint32 ticks = 0;

 private:
  testfiles::ScratchFolder m_data;
};

TEST_F(LevelFrame, TheIntroFromSpaceToTheRaisedLevelWithItsHud) {
  ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), maskTexture.Get(), root));
  ASSERT_TRUE(level->laserRunning);
  ticks = level->clock.start;
  frameClock.Start(ticks);

  // From space: the planet under the stars, the beam on its way down.
  Advance(3.0f);
  ASSERT_EQ(level->laser.GetPhase(), TPlatformLaser::kPhaseSpaceView);
  TArray<uint32> pixels = RenderFrame();
  Save("level-space.png", pixels.Data(), kWidth, kHeight);
  int32 lit = 0;
  for (int32 i = 0; i < pixels.Count(); ++i) {
    lit += Brightness(pixels[i]) > 60 ? 1 : 0;
  }
  EXPECT_GT(lit, pixels.Count() / 10) << "the planet fills a good part of the view";

  // The cut: the beam traces the first platform's outline.
  Advance(1.5f);
  while (level->laser.GetPhase() != TPlatformLaser::kPhaseCut) {
    Advance(0.03f);
  }
  Advance(0.3f);
  pixels = RenderFrame();
  Save("level-cut.png", pixels.Data(), kWidth, kHeight);
  const TCamera introCamera = level->laser.GetCamera();
  const TVec3 clip = introCamera.Project(level->laser.GetBeamPoint());
  const int32 bx = int32((clip.x + 1.0f) * 0.5f * kWidth);
  const int32 by = int32((1.0f - clip.y) * 0.5f * kHeight);
  ASSERT_TRUE(bx >= 2 && by >= 2 && bx < kWidth - 2 && by < kHeight - 2) << "the intro camera sees the beam";
  int32 brightest = 0;
  for (int32 dy = -2; dy <= 2; ++dy) {
    for (int32 dx = -2; dx <= 2; ++dx) {
      brightest = std::max(brightest, Brightness(pixels[(by + dy) * kWidth + bx + dx]));
    }
  }
  EXPECT_GT(brightest, 600) << "the beam glows where it meets the page";

  // The rise, with the platform in the shadow map.
  while (level->laser.GetPhase() != TPlatformLaser::kPhaseHeat) {
    Advance(0.03f);
  }
  Advance(0.8f);
  pixels = RenderFrame();
  Save("level-rise.png", pixels.Data(), kWidth, kHeight);
  const std::vector<uint32> map = ShadowPixels();
  Save("level-shadow-map.png", map.data(), TShadowMap::kSize, TShadowMap::kSize);
  int32 covered = 0;
  for (const uint32 p : map) {
    covered += (p & 0xff) < 250 ? 1 : 0;
  }
  EXPECT_GT(covered, 1000) << "the page and platforms are drawn from the light";

  // The intro ends; the HUD shows over the level (seen here from the intro's
  // camera, as no player entity moves the world camera yet).
  Advance(30.0f);
  ASSERT_FALSE(level->laser.IsRunning());
  ASSERT_TRUE(level->hud.visible);
  level->world.cameraMatrix = introCamera.matrix;
  level->world.cameraFieldOfView = introCamera.fov;
  pixels = RenderFrame();
  Save("level-play.png", pixels.Data(), kWidth, kHeight);
  EXPECT_TRUE(RedHeartAt(pixels)) << "a red heart";
}

// The depth pass drawn from the kept copy of what stands still gives the
// same shadow map and screen as the full pass: at rest after the intro, with
// a platform being raised, back at rest, and after the level starts again.
// The kept copy is made again after each change that leaves things still.
struct TFramePixels {
  TArray<uint32> screen;
  std::vector<uint32> map;
};

TEST_F(LevelFrame, KeepingWhatStandsStillChangesNoPixel) {
  ASSERT_NO_FATAL_FAILURE(StartPastTheIntro());
  ASSERT_GT(level->platforms.platformCount, 0);

  auto frame = [this](bool keep) {
    TRenderer& renderer = TRenderer::Instance();
    TFramePixels pixels;
    EXPECT_TRUE(renderer.BeginScene());
    if (keep) {
      shadowMap->Render([this] { level->Render(); });
    } else {
      shadowMap->Begin();
      level->Render();
    }
    shadowMap->End();
    level->Render();
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels.screen));
    renderer.EndScene();
    pixels.map = ShadowPixels();
    return pixels;
  };
  auto expectSame = [](const TFramePixels& full, const TFramePixels& kept, const char* when) {
    int32 screenDiffers = 0;
    for (int32 i = 0; i < full.screen.Count(); ++i) {
      screenDiffers += full.screen[i] != kept.screen[i] ? 1 : 0;
    }
    int32 mapDiffers = 0;
    for (size_t i = 0; i < full.map.size(); ++i) {
      mapDiffers += full.map[i] != kept.map[i] ? 1 : 0;
    }
    EXPECT_EQ(screenDiffers, 0) << when;
    EXPECT_EQ(mapDiffers, 0) << when;
  };
  // Two frames to find the still part stable and keep it, the third is
  // drawn over the kept copy.
  auto keptFrame = [&frame]() {
    frame(true);
    frame(true);
    return frame(true);
  };

  const int32 builds = shadowMap->GetKeptBuilds();
  TFramePixels full = frame(false);
  Save("level-kept-full.png", full.screen.Data(), kWidth, kHeight);
  expectSame(full, keptFrame(), "at rest");
  EXPECT_EQ(shadowMap->GetKeptBuilds(), builds + 1);
  EXPECT_TRUE(shadowMap->HasKeptStatic());

  // A platform on its way up moves: the kept copy goes stale at once.
  TPlatforms::TPlatform& platform = level->platforms.platforms[0];
  platform.SetRaise(-3.0f);
  full = frame(false);
  expectSame(full, frame(true), "rising, the frame it starts");
  expectSame(full, keptFrame(), "rising");
  EXPECT_EQ(shadowMap->GetKeptBuilds(), builds + 2);

  // At rest again (with the raise's sag): drawn still again, kept anew.
  platform.SetRaise(0.0f);
  full = frame(false);
  expectSame(full, keptFrame(), "back at rest");
  EXPECT_EQ(shadowMap->GetKeptBuilds(), builds + 3);

  // A new start builds the level again: kept anew once it stands still.
  ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), maskTexture.Get(), root));
  level->laserRunning = false;
  Advance(0.5f);
  full = frame(false);
  expectSame(full, keptFrame(), "after a new start");
  EXPECT_EQ(shadowMap->GetKeptBuilds(), builds + 4);
  Save("level-kept-again.png", full.screen.Data(), kWidth, kHeight);
}

// Over the kept copy a frame puts back only the parts the last frame's moving
// bodies touched: while the hero, the stars and the butterfly move, the map
// is every frame the one a whole depth pass draws, with no shadow left
// behind where a body was.
TEST_F(LevelFrame, MovingBodiesLeaveNoShadowBehindOverTheKeptCopy) {
  ASSERT_NO_FATAL_FAILURE(StartPastTheIntro());
  TShadowMap whole;
  whole.Init();
  TRenderer& renderer = TRenderer::Instance();
  const auto mapOf = [this, &renderer](TShadowMap& map, bool keep) {
    EXPECT_TRUE(renderer.BeginScene());
    if (keep) {
      map.Render([&] { level->Render(); });
    } else {
      map.Begin();
      level->Render();
    }
    map.End();
    renderer.EndScene();
    return ShadowPixels(&map);
  };
  mapOf(*shadowMap, true);
  mapOf(*shadowMap, true);
  ASSERT_TRUE(shadowMap->HasKeptStatic());

  auto* hero = static_cast<TPlayerEntity*>(level->world.FindPlayer());
  ASSERT_NE(hero, nullptr);
  std::vector<uint32> last = mapOf(whole, false);
  int32 movedFrames = 0;
  for (int32 frame = 0; frame < 8; ++frame) {
    // The hero is carried a few steps one way, then back.
    hero->body.position.x += frame < 4 ? 1.5f : -1.5f;
    Advance(0.1f);
    const std::vector<uint32> kept = mapOf(*shadowMap, true);
    const std::vector<uint32> full = mapOf(whole, false);
    int32 differs = 0;
    int32 moved = 0;
    for (size_t i = 0; i < full.size(); ++i) {
      differs += kept[i] != full[i] ? 1 : 0;
      moved += full[i] != last[i] ? 1 : 0;
    }
    EXPECT_EQ(differs, 0) << "frame " << frame;
    movedFrames += moved > 0 ? 1 : 0;
    last = full;
  }
  EXPECT_EQ(movedFrames, 8) << "the bodies stood still";
  EXPECT_TRUE(shadowMap->HasKeptStatic());
}

// The hero and the two fairies, drawn bodies of thousands of triangles, move
// every frame, and the depth pass draws them from coarse copies. Their
// shadows keep their place and shape within a texel or so of the map, the
// few texels where the copy's edge falls otherwise are a small part of the
// bodies' shadow, and the screen changes at a few pixels of it.
TEST_F(LevelFrame, MovingBodiesCastTheSameShadowFromTheirDepthCopies) {
  std::vector<TCharacterScene> characters(kDesignKindCount);
  TCharacterScene::InitAll(characters.data());
  level->characterScenes = characters.data();
  task.cumulativeDesignMask = (1 << DESIGN_DERAZEDUD) | (1 << DESIGN_ZADUDIRE);
  ASSERT_NO_FATAL_FAILURE(StartPastTheIntro());
  Advance(1.0f);  // the fairies fly up beside the hero
  // Looking down at the hero, so that the bodies and their shadows fill the
  // view.
  const TEntity* hero = level->world.FindPlayer();
  ASSERT_NE(hero, nullptr);
  const TVec3 at = hero->GetPosition();
  level->world.cameraMatrix = g_identityMatrix;
  MatrixFromDirection(TVec3{0.0f, -1.0f, 1.0f}, TVec3{0.0f, 1.0f, 0.0f}, level->world.cameraMatrix);
  level->world.cameraMatrix.SetRow(3, at + TVec3{0.0f, 9.0f, -9.0f});
  level->world.cameraFieldOfView = 1.0f;

  TRenderer& renderer = TRenderer::Instance();
  auto frame = [&](bool copies, TRenderer::TShadowLayer layer) {
    renderer.depthCopies = copies;
    TFramePixels pixels;
    EXPECT_TRUE(renderer.BeginScene());
    shadowMap->Begin();
    renderer.SetShadowLayer(layer);
    level->Render();
    renderer.SetShadowLayer(TRenderer::TShadowLayer::All);
    shadowMap->End();
    level->Render();
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels.screen));
    renderer.EndScene();
    pixels.map = ShadowPixels();
    renderer.depthCopies = true;
    return pixels;
  };
  const TFramePixels still = frame(false, TRenderer::TShadowLayer::Static);
  const TFramePixels whole = frame(false, TRenderer::TShadowLayer::All);
  const TFramePixels copied = frame(true, TRenderer::TShadowLayer::All);
  Save("level-bodies-whole.png", whole.screen.Data(), kWidth, kHeight);
  Save("level-bodies-copied.png", copied.screen.Data(), kWidth, kHeight);

  // The map's greys are depths in 255 steps over 80 world units: a copy's
  // corner is never more than a step off.
  int32 bodies = 0;
  int32 mapDiffers = 0;
  for (size_t i = 0; i < whole.map.size(); ++i) {
    bodies += whole.map[i] != still.map[i] ? 1 : 0;
    mapDiffers += std::abs(int32(whole.map[i] & 0xff) - int32(copied.map[i] & 0xff)) > 1 ? 1 : 0;
  }
  int32 screenDiffers = 0;
  for (int32 i = 0; i < whole.screen.Count(); ++i) {
    screenDiffers += whole.screen[i] != copied.screen[i] ? 1 : 0;
  }
  EXPECT_GT(bodies, 150) << "the three bodies cast shadows";
  EXPECT_LE(mapDiffers * 20, bodies) << "texels where the copies' shadows differ";
  EXPECT_LE(screenDiffers * 400, whole.screen.Count()) << "pixels of the frame that differ";
}

}  // namespace

// A window of another size than the back buffer (a full screen of another
// resolution) draws the frame off-screen and copies it over in Present; a
// window of the same size is drawn straight into. The two give the same
// level frame, the right way up: the HUD's hearts at the lower left.
TEST_F(LevelFrame, TheOffScreenBackBufferDrawsTheSameFrameTheRightWayUp) {
  ASSERT_NO_FATAL_FAILURE(StartPastTheIntro());
  ASSERT_TRUE(level->hud.visible);
  const TCamera introCamera = level->laser.GetCamera();
  level->world.cameraMatrix = introCamera.matrix;
  level->world.cameraFieldOfView = introCamera.fov;
  platform::TGpu* gpu = TRenderer::Instance().GetGpu();

  ASSERT_TRUE(gpu->DrawsToWindow()) << "a window of the back buffer's size is drawn into";
  const TArray<uint32> onWindow = RenderFrame();
  platform::ToggleFullScreen();
  RenderFrame();  // its Present finds the window's new size
  ASSERT_FALSE(gpu->DrawsToWindow()) << "a full screen of another size is drawn off-screen";
  const TArray<uint32> offScreen = RenderFrame();
  Save("level-off-screen.png", offScreen.Data(), kWidth, kHeight);

  ASSERT_EQ(offScreen.Count(), onWindow.Count());
  int32 differ = 0;
  for (int32 i = 0; i < onWindow.Count(); ++i) {
    for (int32 shift = 0; shift < 24; shift += 8) {
      const int32 a = int32((onWindow[i] >> shift) & 0xff);
      const int32 b = int32((offScreen[i] >> shift) & 0xff);
      if (std::abs(a - b) > 2) {
        ++differ;
        break;
      }
    }
  }
  EXPECT_LE(differ, onWindow.Count() / 1000) << "pixels that differ between the two paths";
  for (const TArray<uint32>* pixels : {&onWindow, &offScreen}) {
    EXPECT_TRUE(RedHeartAt(*pixels)) << "a red heart at the lower left";
    EXPECT_FALSE(RedHeartAt(*pixels, true)) << "no heart at the upper left";
  }
}
