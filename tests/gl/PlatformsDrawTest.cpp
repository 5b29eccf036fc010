// A level page built and drawn on software GL with the shipped planet,
// column and shadow-pass data: the ground shadow of a raised platform is
// darker under it than away from it, and pictures of the level from the
// intro camera and from above, and of both shadow targets, are saved under
// the build folder (build-test/platforms/*.png) for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Path.h"
#include "media/Renderer.h"
#include "media/ShadowMap.h"
#include "media/Texture.h"
#include "platform/Image.h"
#include "world/Platforms.h"

namespace {

constexpr int32 kWidth = 640;
constexpr int32 kHeight = 480;
constexpr int32 kPage = 1024;

struct TShape {
  float cx, cy, rx, ry;
};

// A traced outline of an ellipse: counter-clockwise on the page image.
TOutline Ellipse(const TShape& s) {
  TOutline node;
  const int n = 180;
  for (int i = 0; i < n; ++i) {
    const float a = -2.0f * std::numbers::pi_v<float> * float(i) / float(n);
    node.points.Append(PackPoint(uint32(std::lround(s.cx + s.rx * std::cos(a))),
                                 uint32(std::lround(s.cy + s.ry * std::sin(a)))));
  }
  return node;
}

// Ink rings where the shapes' outlines run, as a player's pen would draw them.
void DrawRing(std::vector<uint8>& mask, const TShape& s) {
  for (int y = 0; y < kPage; ++y) {
    for (int x = 0; x < kPage; ++x) {
      const float dx = (float(x) - s.cx) / s.rx;
      const float dy = (float(y) - s.cy) / s.ry;
      const float d = (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(s.rx, s.ry);
      if (d > -7.0f && d <= 0.0f) {
        mask[size_t(y) * kPage + size_t(x)] = 0;
      }
    }
  }
}

TMarker Marker(int32 type, const TShape& s, int32 h0, int32 h1 = 1, float angle = 0.0f) {
  TMarker m;
  m.type = type;
  m.x = s.cx / kPage;
  m.y = s.cy / kPage;
  m.height0 = h0;
  m.height1 = h1;
  m.angle = angle;
  return m;
}

class PlatformsDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    SetDataFolder(TString((std::string(ZEPHRANE_BUILD_DIR) + "/bin/Data/").c_str()));
    g_assertFailed = 0;
    std::filesystem::create_directories(m_pictures);
  }

  void TearDown() override {
    platforms.reset();
    shadowMap.reset();
    mask = nullptr;
    SetDataFolder("");
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
  }

  // A typical page: a big low platform with a raised one nested in it, a
  // floating slab, a ramp, a marker that found no drawing and an elevator.
  void BuildLevel() {
    std::vector<uint8>& pixels = maskPixels;
    pixels.assign(size_t(kPage) * kPage, 255);
    const TShape shapes[] = {{300, 620, 220, 230}, {300, 620, 90, 90}, {740, 330, 170, 140}, {740, 780, 150, 120}};
    for (const TShape& s : shapes) {
      DrawRing(pixels, s);
    }
    // A doodle on the floating slab: the drawing shows on the platform tops.
    for (int i = -80; i <= 80; ++i) {
      for (int w = -4; w <= 4; ++w) {
        pixels[size_t(330 + i / 2 + w) * kPage + size_t(740 + i)] = 0;
        pixels[size_t(330 - i / 2 + w) * kPage + size_t(740 + i)] = 0;
      }
    }
    TRenderer& renderer = TRenderer::Instance();
    mask = TRefPtr<TResTexture>(new TResTexture(
        renderer.CreateTexture(TEXFMT_L8, TEXKIND_FILE, kPage, kPage, pixels.data())));

    TOutline big = Ellipse(shapes[0]);
    big.children.Append(Ellipse(shapes[1]));
    root.children.Append(std::move(big));
    root.children.Append(Ellipse(shapes[2]));
    root.children.Append(Ellipse(shapes[3]));

    const TShape unplaced{180, 150, 1, 1};
    const TShape elevator{560, 560, 1, 1};
    markers = {Marker(MARKER_PLATFORM_ABS, TShape{200, 620, 0, 0}, 1),
               Marker(MARKER_PLATFORM_REL, shapes[1], 1),
               Marker(MARKER_PLATFORM_ABS, shapes[2], 3),
               Marker(MARKER_PLATFORM_RAMP_ABS, shapes[3], 0, 2, 0.0f),
               Marker(MARKER_PLATFORM_ABS, unplaced, 1),
               Marker(MARKER_ELEVATOR, elevator, 0, 3)};
    TMatrix page = g_identityMatrix;
    page.m[0][0] = 60.0f;
    page.m[2][2] = 72.0f;
    platforms = std::make_unique<TPlatforms>();
    platforms->LoadPlanet("planet.sce");
    ASSERT_EQ(g_assertFailed, 0) << "the planet scene lacks a material";
    ASSERT_TRUE(platforms->Build(page, mask.Get(), markers.data(), int32(markers.size()), root, false));
    ASSERT_EQ(platforms->platformCount, 4);
    ASSERT_EQ(platforms->columnCount, 5);
    shadowMap = std::make_unique<TShadowMap>();
    shadowMap->Init();
  }

  std::vector<uint32> ReadTarget(TResTexture* target) {
    std::vector<uint32> pixels(size_t(target->GetWidth()) * size_t(target->GetHeight()));
    EXPECT_TRUE(TRenderer::Instance().GetGpu()->ReadTexture(target->GetTexture()->GetHandle(), pixels.data(),
                                                            uint32(pixels.size()) * 4u));
    return pixels;
  }

  void Save(const char* name, const uint32* pixels, int32 width, int32 height) {
    std::string error;
    const std::string path = (m_pictures / name).string();
    EXPECT_TRUE(platform::WritePngFile(path.c_str(), platform::TGpuFormat::XRGB8, width, height, pixels, &error))
        << error;
  }

  // Draws the level from a camera as a level frame does (the shadow-map pass
  // first, with whatever castsOnly draws there and nowhere else).
  TArray<uint32> Draw(const TCamera& camera, const std::function<void()>& castsOnly = nullptr) {
    TRenderer& renderer = TRenderer::Instance();
    TArray<uint32> pixels;
    EXPECT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    shadowMap->Begin();
    platforms->Render();
    if (castsOnly) {
      castsOnly();
    }
    shadowMap->End();
    renderer.Clear(TColor(0.55f, 0.72f, 0.92f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(camera);
    platforms->Render();
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels));
    renderer.EndScene();
    return pixels;
  }

  // Draws the level and saves the picture.
  void Shoot(const char* name, const TCamera& camera) {
    const TArray<uint32> pixels = Draw(camera);
    // The page, the border and the terrain fill most of every view.
    int32 sky = 0;
    for (uint32 p : pixels) {
      sky += (p & 0xFFFFFFu) == (pixels[0] & 0xFFFFFFu);
    }
    EXPECT_LT(sky, pixels.Count() / 3) << name;


    Save(name, pixels.Data(), kWidth, kHeight);
  }

  // Target texel under a world point: u = (x / 90 + 1) / 2, v = (1 - z / 90) / 2.
  static uint32 At(const std::vector<uint32>& target, const TVec3& world) {
    const int32 x = int32((world.x / 90.0f + 1.0f) * 0.5f * 256.0f);
    const int32 y = int32((1.0f - world.z / 90.0f) * 0.5f * 256.0f);
    return target[size_t(y) * 256 + size_t(x)];
  }
  static int32 Grey(uint32 argb) { return int32((argb >> 16) & 0xffu); }

  TOutline root;
  std::vector<TMarker> markers;
  std::vector<uint8> maskPixels;
  TRefPtr<TResTexture> mask;
  std::unique_ptr<TPlatforms> platforms;
  std::unique_ptr<TShadowMap> shadowMap;

 private:
  std::filesystem::path m_pictures = std::filesystem::path(ZEPHRANE_BUILD_DIR) / "platforms";
};

// The ground and the pits read the page's paper and the ground shadow with
// one look-up: the ground's page holds, for every texel of the mask, the
// mask's own value in red and the ground shadow filtered at the same world
// point in green.
TEST_F(PlatformsDraw, TheGroundPageHoldsThePaperAndTheGroundShadowOfEachTexel) {
  BuildLevel();
  TResTexture* page = platforms->groundPageTarget.Get();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetWidth(), kPage);
  ASSERT_EQ(page->GetHeight(), kPage);
  for (int32 sub = 0; sub < 2; ++sub) {
    EXPECT_EQ(platforms->groundMesh.subMeshes[sub].material.textures[1].texture.Get(), page) << "sub-mesh " << sub;
  }
  const std::vector<uint32> combined = ReadTarget(page);
  const std::vector<uint32> ground = ReadTarget(platforms->groundShadowTarget.Get());
  // The ground shadow's grey, filtered as a linear sampler does, at a world
  // point: texel centres at (i + 0.5) / 256, clamped at the edges.
  const auto shadowAt = [&ground](float worldX, float worldZ) {
    const float s = (worldX / 90.0f + 1.0f) * 0.5f * 256.0f - 0.5f;
    const float t = (1.0f - worldZ / 90.0f) * 0.5f * 256.0f - 0.5f;
    const int32 x0 = int32(std::floor(s));
    const int32 y0 = int32(std::floor(t));
    const float fx = s - float(x0);
    const float fy = t - float(y0);
    const auto grey = [&ground](int32 x, int32 y) {
      x = std::clamp(x, 0, 255);
      y = std::clamp(y, 0, 255);
      return float(Grey(ground[size_t(y) * 256 + size_t(x)]));
    };
    const float top = grey(x0, y0) + (grey(x0 + 1, y0) - grey(x0, y0)) * fx;
    const float bottom = grey(x0, y0 + 1) + (grey(x0 + 1, y0 + 1) - grey(x0, y0 + 1)) * fx;
    return top + (bottom - top) * fy;
  };
  int32 inked = 0;
  int32 shaded = 0;
  for (int32 y = 3; y < kPage; y += 29) {
    for (int32 x = 5; x < kPage; x += 31) {
      const uint32 texel = combined[size_t(y) * kPage + size_t(x)];
      const int32 paper = int32((texel >> 16) & 0xffu);
      const int32 shade = int32((texel >> 8) & 0xffu);
      const uint8 expectedPaper = maskPixels[size_t(y) * kPage + size_t(x)];
      ASSERT_EQ(paper, int32(expectedPaper)) << "texel " << x << ", " << y;
      // The page matrix scales the page's -1..1 to 60 units across and 72
      // deep, page row 0 at the far (+z) edge.
      const float u = (float(x) + 0.5f) / float(kPage);
      const float v = (float(y) + 0.5f) / float(kPage);
      const float expectedShade = shadowAt((u - 0.5f) * 2.0f * 60.0f, (v - 0.5f) * -2.0f * 72.0f);
      ASSERT_NEAR(float(shade), expectedShade, 2.0f) << "texel " << x << ", " << y;
      inked += expectedPaper == 0;
      shaded += expectedShade < 200.0f;
    }
  }
  // The samples met both the drawing and the shadow of a platform.
  EXPECT_GT(inked, 0);
  EXPECT_GT(shaded, 0);
}

// The level's shadow map falls on the page's ground straight below what
// casts it: a pedestal hanging over open ground, drawn only into the shadow
// map, darkens the ground under it and nowhere beside it, on a page whose
// matrix scales x and z differently.
TEST_F(PlatformsDraw, TheGroundIsInTheShadowOfWhatHangsStraightAboveIt) {
  BuildLevel();
  ASSERT_NE(platforms->baseMesh, nullptr);
  // Open page, away from the platforms, the pits and the markers, and off
  // both of the page's axes, so that a turned or mirrored axis misses it.
  const TVec3 spot{-15.0f, 0.0f, 30.0f};
  // Twice the pedestal's size: 3.6 units from its axis to its sides.
  TMatrix caster = g_identityMatrix;
  for (int32 k = 0; k < 3; ++k) {
    caster.m[k][k] = 2.0f;
  }
  caster.SetRow(3, TVec3{spot.x, 6.0f, spot.z});

  // Straight down from high above the spot.
  TCamera above;
  MatrixIdentity(above.matrix);
  MatrixFromDirection(TVec3{0.0f, -1.0f, 0.0f}, TVec3{0.0f, 0.0f, 1.0f}, above.matrix);
  above.matrix.SetRow(3, TVec3{spot.x, 40.0f, spot.z});
  above.fov = 1.0f;
  above.nearZ = 1.0f;
  above.farZ = 2000.0f;
  const TArray<uint32> pixels = Draw(above, [&] { platforms->baseMesh->Render(caster); });
  Save("ground-sunlight.png", pixels.Data(), kWidth, kHeight);

  TMatrix view;
  ASSERT_TRUE(MatrixInverse(view, above.matrix));
  const TMatrix viewProjection = view * above.GetProjection();
  // The red of the ground at a world offset from the spot.
  const auto redAt = [&](float dx, float dz) {
    const TVec3 clip = Vec3TransformCoord(TVec3{spot.x + dx, -0.1f, spot.z + dz}, viewProjection);
    const int32 x = int32((clip.x + 1.0f) * 0.5f * float(kWidth));
    const int32 y = int32((1.0f - clip.y) * 0.5f * float(kHeight));
    EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << dx << ", " << dz;
    return int32((pixels[std::clamp(y, 0, kHeight - 1) * kWidth + std::clamp(x, 0, kWidth - 1)] >> 16) & 0xffu);
  };
  // In the sun the ground takes 0.5 + 0.5 * 0.802 of its colour, in shadow
  // 0.5 of it.
  const int32 lit = redAt(8.0f, 8.0f);
  EXPECT_GT(lit, 150);
  const struct {
    float dx, dz;
    bool shadowed;
  } cases[] = {{0.0f, 0.0f, true},    {2.5f, 0.0f, true},   {-2.5f, 0.0f, true}, {0.0f, 2.5f, true},
               {0.0f, -2.5f, true},   {5.5f, 0.0f, false},  {-5.5f, 0.0f, false}, {0.0f, 5.5f, false},
               {0.0f, -5.5f, false}};
  for (const auto& c : cases) {
    const int32 red = redAt(c.dx, c.dz);
    if (c.shadowed) {
      EXPECT_NEAR(float(red), float(lit) * 0.5f / 0.901f, 6.0f) << "at " << c.dx << ", " << c.dz;
    } else {
      EXPECT_NEAR(red, lit, 4) << "at " << c.dx << ", " << c.dz;
    }
  }
}

// One renderer lifetime for the whole level: resources the manager keeps
// would otherwise outlive the device they were made on.
TEST_F(PlatformsDraw, TheGroundShadowIsDarkUnderARaisedPlatformAndTheLevelLooksRight) {
  BuildLevel();
  const std::vector<uint32> ground = ReadTarget(platforms->groundShadowTarget.Get());
  const std::vector<uint32> onPlatforms = ReadTarget(platforms->platformShadowTarget.Get());
  Save("ground-shadow.png", ground.data(), 256, 256);
  Save("platform-shadow.png", onPlatforms.data(), 256, 256);

  // The floating slab (3 units up) and open page well away from everything.
  const TVec3 under = platforms->platforms[2].attach;
  const TVec3 away = platforms->MarkerToWorld(Marker(MARKER_PLATFORM_ABS, TShape{560, 80, 0, 0}, 0), 0.0f);
  EXPECT_LT(Grey(At(ground, under)) + 60, Grey(At(ground, away)))
      << Grey(At(ground, under)) << " under, " << Grey(At(ground, away)) << " away";
  EXPECT_GE(Grey(At(ground, away)), 250);
  // Off the page the targets stay white.
  EXPECT_GE(Grey(ground[0]), 250);
  EXPECT_GE(Grey(onPlatforms[0]), 250);

  // The intro camera of the planet scene, far plane 2000.
  platforms->planetScene.Update(platforms->planetMatrix);
  TCamera intro = platforms->planetScene.GetCamera();
  ASSERT_NE(intro.fov, 0.0f) << "the planet scene has no camera";
  intro.farZ = 2000.0f;
  for (int32 r = 0; r < 3; ++r) {
    TVec3 axis = intro.matrix.GetRow(r);
    intro.matrix.SetRow(r, Vec3Normalize(axis));
  }
  Shoot("level-intro.png", intro);

  // A closer view over the nested platforms, from the front left.
  TCamera close;
  MatrixIdentity(close.matrix);
  const TVec3 eye{-70.0f, 55.0f, -95.0f};
  const TVec3 look{5.0f, 0.0f, -5.0f};
  MatrixFromDirection(look - eye, TVec3{0.0f, 1.0f, 0.0f}, close.matrix);
  close.matrix.SetRow(3, eye);
  close.fov = 1.6f;
  close.nearZ = 1.0f;
  close.farZ = 2000.0f;
  Shoot("level-close.png", close);

  // Halfway through the laser intro's rise, the platforms sag.
  for (int32 i = 0; i < platforms->platformCount; ++i) {
    platforms->platforms[i].SetRaise(-6.0f);
  }
  Shoot("level-rising.png", close);
  for (int32 i = 0; i < platforms->platformCount; ++i) {
    platforms->platforms[i].SetRaise(0.0f);
  }
}

}  // namespace
