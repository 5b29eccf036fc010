// A level page built and drawn on software GL with the shipped planet,
// column and shadow-pass data: the ground shadow of a raised platform is
// darker under it than away from it, and pictures of the level from the
// intro camera and from above, and of both shadow targets, are saved under
// the build folder (build-test/platforms/*.png) for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
    std::vector<uint8> pixels(size_t(kPage) * kPage, 255);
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
  // first) and saves the picture.
  void Shoot(const char* name, const TCamera& camera) {
    TRenderer& renderer = TRenderer::Instance();
    ASSERT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    shadowMap->Begin();
    platforms->Render();
    shadowMap->End();
    renderer.Clear(TColor(0.55f, 0.72f, 0.92f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(camera);
    platforms->Render();
    TArray<uint32> pixels;
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels));
    renderer.EndScene();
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
  TRefPtr<TResTexture> mask;
  std::unique_ptr<TPlatforms> platforms;
  std::unique_ptr<TShadowMap> shadowMap;

 private:
  std::filesystem::path m_pictures = std::filesystem::path(ZEPHRANE_BUILD_DIR) / "platforms";
};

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
