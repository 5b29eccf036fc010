// The level frame's two passes on the real device: a box raised over a
// ground plane, drawn into the shadow map from the fixed light and then to
// the screen with the "diffuse" default material, which looks the shadow up.
// The pictures are written into the test's folder (shadow-*.png).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "media/Material.h"
#include "media/Renderer.h"
#include "media/ShadowMap.h"
#include "platform/Image.h"

namespace {

constexpr int32 kWidth = 256;
constexpr int32 kHeight = 192;

// The box floats from y = 6 to 10 over x -10..10 and z -8..8; the ground is
// the square -40..40 at y = 0.
constexpr float kBoxHalfX = 10.0f;
constexpr float kBoxHalfZ = 8.0f;
constexpr float kBoxBottom = 6.0f;
constexpr float kBoxTop = 10.0f;
constexpr uint32 kGroundColour = 0xffffffffu;
constexpr uint32 kBoxColour = 0xff3060c0u;

struct TScreenPixel {
  int32 x;
  int32 y;
  bool inside;
};

class ShadowPass : public ::testing::Test {
 protected:
  void SetUp() override {
    TRenderer& renderer = TRenderer::Instance();
    ASSERT_TRUE(renderer.Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    shadowMap = std::make_unique<TShadowMap>();
    shadowMap->Init();
    ASSERT_NE(shadowMap->GetTarget()->GetTexture(), nullptr);
    BuildScene();

    const TResSceneMaterial* diffuse = renderer.GetDefaultMaterial(TRenderer::MATERIAL_DIFFUSE);
    ASSERT_NE(diffuse, nullptr);
    material.Init(*diffuse, renderer.GetDefaultMaterialsScene());
    ASSERT_TRUE(material.effect && material.effect->HasEffect());

    // Seen from the front (-z) and above, so the shadow shows beside the box.
    camera.fov = kPi / 2.0f;
    camera.nearZ = 1.0f;
    camera.farZ = 200.0f;
    camera.matrix = g_identityMatrix;
    MatrixFromDirection({0.0f, -40.0f, 50.0f}, {0.0f, 1.0f, 0.0f}, camera.matrix);
    camera.matrix.SetRow(3, {0.0f, 40.0f, -50.0f});
  }

  void TearDown() override {
    TRenderer& renderer = TRenderer::Instance();
    renderer.DestroyBuffer(vertices);
    renderer.DestroyBuffer(indices);
    material.Release();
    renderer.SetShadowTexture(nullptr);
    shadowMap.reset();
    renderer.Shutdown();
    // Effects belong to the device that closed; the next test opens another.
    TResManager::Instance().Flush();
  }

  // One face of outward normal n around its centre, half sizes ha along a and
  // hb along b, where a x b = -n: then its corners run clockwise seen from
  // outside, which is the front.
  void Face(std::vector<TVertWithNorm>& v, std::vector<uint16>& idx, const TVec3& centre, const TVec3& n,
            const TVec3& a, const TVec3& b, float ha, float hb, uint32 colour) {
    const uint16 first = uint16(v.size());
    const TVec3 corners[4] = {centre - a * ha - b * hb, centre - a * ha + b * hb, centre + a * ha + b * hb,
                              centre + a * ha - b * hb};
    for (const TVec3& p : corners) {
      v.push_back(TVertWithNorm{p.x, p.y, p.z, n.x, n.y, n.z, colour, 0.0f, 0.0f});
    }
    for (const uint16 k : {0, 1, 2, 0, 2, 3}) {
      idx.push_back(uint16(first + k));
    }
  }

  void BuildScene() {
    std::vector<TVertWithNorm> v;
    std::vector<uint16> idx;
    const TVec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    Face(v, idx, {0, 0, 0}, y, x, z, 40.0f, 40.0f, kGroundColour);
    const float midY = (kBoxBottom + kBoxTop) / 2.0f;
    const float halfY = (kBoxTop - kBoxBottom) / 2.0f;
    Face(v, idx, {0, kBoxTop, 0}, y, x, z, kBoxHalfX, kBoxHalfZ, kBoxColour);
    Face(v, idx, {0, kBoxBottom, 0}, -y, z, x, kBoxHalfZ, kBoxHalfX, kBoxColour);
    Face(v, idx, {kBoxHalfX, midY, 0}, x, z, y, kBoxHalfZ, halfY, kBoxColour);
    Face(v, idx, {-kBoxHalfX, midY, 0}, -x, y, z, halfY, kBoxHalfZ, kBoxColour);
    Face(v, idx, {0, midY, kBoxHalfZ}, z, y, x, halfY, kBoxHalfX, kBoxColour);
    Face(v, idx, {0, midY, -kBoxHalfZ}, -z, x, y, kBoxHalfX, halfY, kBoxColour);

    TRenderer& renderer = TRenderer::Instance();
    vertices = renderer.CreateVertWithNormBuffer(int32(v.size()));
    std::memcpy(vertices->Lock().data, v.data(), v.size() * sizeof(TVertWithNorm));
    vertices->Unlock();
    indices = renderer.CreateIndexBuffer(int32(idx.size()), int32(v.size()));
    std::memcpy(indices->Lock().data, idx.data(), idx.size() * sizeof(uint16));
    indices->Unlock();
  }

  // What a level state's Render does: its own material and world, its draws.
  void DrawScene() {
    TRenderer& renderer = TRenderer::Instance();
    renderer.SetCamera(camera);
    renderer.SetMaterial(material);
    renderer.SetWorldMatrix(g_identityMatrix);
    renderer.SetVertexBuffer(vertices);
    renderer.DrawIndexed(indices);
  }

  // The level frame: the shadow pass, then the view pass.
  TArray<uint32> RenderFrame() {
    TRenderer& renderer = TRenderer::Instance();
    EXPECT_TRUE(renderer.BeginScene());
    shadowMap->Begin();
    DrawScene();
    shadowMap->End();
    DrawScene();
    renderer.EndScene();
    TArray<uint32> pixels;
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels));
    return pixels;
  }

  // Where a world point lands on the screen.
  TScreenPixel ToScreen(const TVec3& world) const {
    const TVec3 clip = camera.Project(world);
    const int32 x = int32(std::floor((clip.x + 1.0f) * 0.5f * kWidth));
    const int32 y = int32(std::floor((1.0f - clip.y) * 0.5f * kHeight));
    return {x, y, x >= 0 && x < kWidth && y >= 0 && y < kHeight && clip.z > 0.0f && clip.z < 1.0f};
  }

  static uint32 At(const TArray<uint32>& pixels, const TScreenPixel& p) { return pixels[p.y * kWidth + p.x]; }
  // Ground is grey (white vertices under white light); the box is blue.
  static bool IsGround(uint32 argb) {
    const int32 r = int32((argb >> 16) & 0xff), g = int32((argb >> 8) & 0xff), b = int32(argb & 0xff);
    return r > 0 && std::abs(r - g) <= 2 && std::abs(g - b) <= 2;
  }
  static int32 Brightness(uint32 argb) { return int32((argb >> 8) & 0xff); }

  static void SavePicture(const char* file, const uint32* pixels, int32 width, int32 height) {
    std::string error;
    EXPECT_TRUE(platform::WritePngFile(file, platform::TGpuFormat::ARGB8, width, height, pixels, &error)) << error;
  }

  std::unique_ptr<TShadowMap> shadowMap;
  TMaterial material;
  TCamera camera;
  TVertWithNormBuffer* vertices = nullptr;
  TIndexBuffer* indices = nullptr;
};

TEST_F(ShadowPass, TheBoxShadowLandsWhereTheLightMatrixSays) {
  const TArray<uint32> pixels = RenderFrame();
  SavePicture("shadow-scene.png", pixels.Data(), kWidth, kHeight);

  // Ground points on a grid, a unit clear of the shadow's edge: straight
  // below the box in shadow (ambient light only), elsewhere lit.
  int32 shadowed = 0;
  int32 lit = 0;
  for (float gx = -30.0f; gx <= 30.0f; gx += 1.0f) {
    for (float gz = -30.0f; gz <= 30.0f; gz += 1.0f) {
      const float outX = std::fabs(gx) - kBoxHalfX;
      const float outZ = std::fabs(gz) - kBoxHalfZ;
      const bool under = outX < -1.0f && outZ < -1.0f;
      const bool clear = outX > 1.0f || outZ > 1.0f;
      const TScreenPixel p = ToScreen({gx, 0.0f, gz});
      if ((!under && !clear) || !p.inside || !IsGround(At(pixels, p))) {
        continue;  // near the edge, off screen or behind the box
      }
      const int32 brightness = Brightness(At(pixels, p));
      if (under) {
        EXPECT_LE(brightness, 110) << gx << ", " << gz;
        ++shadowed;
      } else {
        EXPECT_GE(brightness, 210) << gx << ", " << gz;
        ++lit;
      }
    }
  }
  EXPECT_GT(shadowed, 20);
  EXPECT_GT(lit, 200);

  // The shadow's front and side edges, walked towards the box on the ground:
  // the first dark pixel lies within two pixels of where the box's edge
  // projects.
  const struct {
    const char* name;
    TVec3 from;
    TVec3 to;
    TVec3 edge;
  } edges[] = {
      {"front", {0, 0, -20}, {0, 0, 0}, {0, 0, -kBoxHalfZ}},
      {"side", {20, 0, -4}, {0, 0, -4}, {kBoxHalfX, 0, -4}},
  };
  for (const auto& e : edges) {
    const TScreenPixel expected = ToScreen(e.edge);
    ASSERT_TRUE(expected.inside) << e.name;
    bool found = false;
    for (float t = 0.0f; t <= 1.0f && !found; t += 0.002f) {
      const TScreenPixel p = ToScreen(Vec3Lerp(e.from, e.to, t));
      if (p.inside && IsGround(At(pixels, p)) && Brightness(At(pixels, p)) < 160) {
        found = true;
        EXPECT_LE(std::abs(p.x - expected.x), 2) << e.name;
        EXPECT_LE(std::abs(p.y - expected.y), 2) << e.name;
      }
    }
    EXPECT_TRUE(found) << e.name;
  }
}

TEST_F(ShadowPass, TheDepthPassWritesTheMapAndLeavesTheScreenAlone) {
  TRenderer& renderer = TRenderer::Instance();
  ASSERT_TRUE(renderer.BeginScene());
  renderer.SetRenderTarget(nullptr);
  renderer.Clear(TColor(0xff204060u));
  renderer.ClearDepth();
  shadowMap->Begin();
  DrawScene();
  TArray<uint32> screen;
  ASSERT_TRUE(renderer.ReadBackBuffer(screen));
  for (int32 i = 0; i < screen.Count(); ++i) {
    ASSERT_EQ(screen[i], 0xff204060u) << "pixel " << i;
  }
  shadowMap->End();
  ASSERT_TRUE(renderer.ReadBackBuffer(screen));
  // The view pass starts from transparent black; the back buffer, like
  // Direct3D's X8R8G8B8, keeps no alpha and reads opaque.
  EXPECT_EQ(screen[0], 0xff000000u);
  renderer.EndScene();

  std::vector<uint32> map(size_t(TShadowMap::kSize) * TShadowMap::kSize);
  TResTexture* target = shadowMap->GetTarget();
  ASSERT_TRUE(renderer.GetGpu()->ReadTexture(target->GetTexture()->GetHandle(), map.data(),
                                             uint32(map.size()) * 4u));
  SavePicture("shadow-map.png", map.data(), TShadowMap::kSize, TShadowMap::kSize);
  // World (x, z) lands on u = (x / 80 + 1) / 2, v = (1 - z / 96) / 2 with the
  // depth (75 - y) / 80 as grey; nothing drawn stays white.
  const struct {
    const char* name;
    float x, z;
    int32 grey;
  } cases[] = {
      {"box top", 0.0f, 0.0f, 207},             // y = 10
      {"box top, +z corner", 9.0f, 7.0f, 207},
      {"ground", 20.0f, -20.0f, 239},           // y = 0
      {"ground beside the box", -12.0f, 0.0f, 239},
      {"outside the ground", 60.0f, 60.0f, 255},
  };
  for (const auto& c : cases) {
    const int32 column = int32((c.x / 80.0f + 1.0f) * 0.5f * TShadowMap::kSize);
    const int32 row = int32((1.0f - c.z / 96.0f) * 0.5f * TShadowMap::kSize);
    const uint32 texel = map[size_t(row) * TShadowMap::kSize + size_t(column)];
    EXPECT_NEAR(int32((texel >> 16) & 0xff), c.grey, 1) << c.name;
    EXPECT_EQ(texel >> 24, 0xffu) << c.name;
  }
}

}  // namespace
