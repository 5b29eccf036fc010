// The shadow pass on the null device: what Begin and End switch, which
// target receives the draws, and what the renderer hands out afterwards.
#include <cstring>
#include <functional>
#include <vector>

#include "core/Matrix.h"
#include "media/DebugDraw.h"
#include "media/ShadowMap.h"
#include "media/NullRenderer.h"

namespace nulltest {
namespace {

class ShadowMap : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    shadowMap.Init();
    ASSERT_NE(shadowMap.GetTarget(), nullptr);
    ASSERT_NE(shadowMap.GetTarget()->GetTexture(), nullptr);
  }

  void TearDown() override {
    // The renderer keeps the map for later frames; drop it with the test.
    TRenderer::Instance().SetShadowTexture(nullptr);
    NullRendererTest::TearDown();
  }

  // Every pixel of the map, or of the back buffer, is this ARGB word.
  static bool AllPixels(const std::vector<uint8_t>& bytes, uint32 argb) {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      uint32 pixel = 0;
      std::memcpy(&pixel, bytes.data() + i, 4);
      if (pixel != argb) {
        return false;
      }
    }
    return true;
  }
  std::vector<uint8_t> MapBytes() const {
    return *gpu->TextureBytes(shadowMap.GetTarget()->GetTexture()->GetHandle());
  }
  std::vector<uint8_t> ScreenBytes() const {
    TArray<uint32> pixels;
    EXPECT_TRUE(TRenderer::Instance().ReadBackBuffer(pixels));
    std::vector<uint8_t> bytes(size_t(pixels.Count()) * 4u);
    std::memcpy(bytes.data(), pixels.Data(), bytes.size());
    return bytes;
  }

  TShadowMap shadowMap;
};

TEST_F(ShadowMap, InitMakesAWhite1024SquareTargetAndTheFixedLight) {
  TResTexture* target = shadowMap.GetTarget();
  EXPECT_EQ(target->GetWidth(), 1024);
  EXPECT_EQ(target->GetHeight(), 1024);
  EXPECT_EQ(target->GetFormat(), int32(TEXFMT_A8R8G8B8));
  EXPECT_TRUE(AllPixels(MapBytes(), 0xffffffffu));
  EXPECT_EQ(TRenderer::Instance().GetRenderTarget(), nullptr);

  const TCamera& light = shadowMap.GetLight();
  EXPECT_EQ(light.fov, 0.0f);
  EXPECT_EQ(light.nearZ, 0.0f);
  EXPECT_EQ(light.farZ, 0.0f);
  const float rows[4][4] = {{80, 0, 0, 0}, {0, 0, 96, 0}, {0, -80, 0, 0}, {0, 75, 0, 1}};
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      EXPECT_EQ(light.matrix.m[r][c], rows[r][c]) << r << "," << c;
    }
  }
}

TEST_F(ShadowMap, BeginDrawsEverythingIntoTheMapWithTheDepthMaterialFromTheLight) {
  TRenderer& renderer = TRenderer::Instance();
  ASSERT_TRUE(renderer.BeginScene());
  renderer.Clear(TColor(0xff102030u));
  gpu->SetRenderStates(platform::TGpuRenderStates{false, false, platform::TGpuCompare::Always,
                                                  platform::TGpuCull::None});
  shadowMap.Begin();
  EXPECT_EQ(renderer.GetPass(), TRenderer::kPassShadow);
  EXPECT_EQ(renderer.GetRenderTarget(), shadowMap.GetTarget());
  EXPECT_EQ(gpu->RenderTarget(), shadowMap.GetTarget()->GetTexture()->GetHandle());
  EXPECT_EQ(gpu->Viewport()[2], 1024);
  EXPECT_EQ(renderer.GetCameraMatrix(), shadowMap.GetLight().matrix);
  EXPECT_EQ(renderer.GetProjectionMatrix(), g_identityMatrix);
  EXPECT_TRUE(gpu->RenderStates().zWrite);
  EXPECT_EQ(gpu->RenderStates().zFunc, platform::TGpuCompare::LessEqual);
  EXPECT_EQ(gpu->RenderStates().cull, platform::TGpuCull::CCW);
  const TMaterial& depth = renderer.GetCurrentMaterial();
  ASSERT_TRUE(depth.effect);
  EXPECT_TRUE(depth.effect->GetName() == "depth.fx");
  EXPECT_TRUE(AllPixels(MapBytes(), 0xffffffffu));

  // A scene instance or debug drawing sets its own camera and material: the
  // pass keeps the light and the depth material.
  TCamera other = g_screenCamera;
  renderer.SetCamera(other);
  DebugBegin();
  EXPECT_EQ(renderer.GetCameraMatrix(), shadowMap.GetLight().matrix);
  EXPECT_EQ(renderer.GetCurrentMaterial().effect.Get(), depth.effect.Get());
  renderer.DrawLine({0, 0, 0}, {1, 1, 1});
  ASSERT_FALSE(gpu->Draws().empty());
  EXPECT_EQ(gpu->Draws().back().target, shadowMap.GetTarget()->GetTexture()->GetHandle());

  // The screen is not touched by the pass.
  EXPECT_TRUE(AllPixels(ScreenBytes(), 0xff102030u));

  shadowMap.End();
  EXPECT_EQ(renderer.GetPass(), TRenderer::kPassNormal);
  EXPECT_EQ(renderer.GetRenderTarget(), nullptr);
  EXPECT_EQ(gpu->RenderTarget(), 0u);
  EXPECT_EQ(gpu->Viewport()[2], 1024);
  EXPECT_EQ(gpu->Viewport()[3], 768);
  // The screen pass starts from transparent black, whatever was there.
  EXPECT_TRUE(AllPixels(ScreenBytes(), 0x00000000u));
  renderer.SetCamera(other);
  EXPECT_EQ(renderer.GetCameraMatrix(), other.matrix);
  renderer.EndScene();
}

TEST_F(ShadowMap, EndHandsTheMapAndTheLightMatrixToTheRenderer) {
  TRenderer& renderer = TRenderer::Instance();
  EXPECT_EQ(renderer.GetShadowTexture(), nullptr);
  ASSERT_TRUE(renderer.BeginScene());
  shadowMap.Begin();
  EXPECT_EQ(renderer.GetShadowTexture(), nullptr);  // only from the first End on
  shadowMap.End();
  renderer.EndScene();
  EXPECT_EQ(renderer.GetShadowTexture(), shadowMap.GetTarget());

  // World points to the map's clip space: x / 80, z / 96, depth (75 - y) / 80.
  const TMatrix& toMap = renderer.GetShadowLightInverse();
  const struct {
    TVec3 world;
    TVec3 clip;
  } cases[] = {
      {{0, 75, 0}, {0, 0, 0}},
      {{80, -5, 96}, {1, 1, 1}},
      {{-40, 35, -48}, {-0.5f, -0.5f, 0.5f}},
      {{20, 0, 24}, {0.25f, 0.25f, 0.9375f}},
  };
  for (const auto& c : cases) {
    const TVec4 clip = Vec3Transform(c.world, toMap);
    EXPECT_NEAR(clip.x, c.clip.x, 1e-6f);
    EXPECT_NEAR(clip.y, c.clip.y, 1e-6f);
    EXPECT_NEAR(clip.z, c.clip.z, 1e-6f);
    EXPECT_FLOAT_EQ(clip.w, 1.0f);
  }
}

// Two one-triangle meshes: one stands still (drawn as TStaticDraws), the
// other moves; a level frame's depth pass draws both.
class ShadowMapKeep : public ShadowMap {
 protected:
  void SetUp() override {
    ShadowMap::SetUp();
    TRenderer& renderer = TRenderer::Instance();
    for (int32 i = 0; i < 2; ++i) {
      vertices[i] = renderer.CreateVertWithNormBuffer(3);
      indices[i] = renderer.CreateIndexBuffer(3, 3);
      uint16* index = static_cast<uint16*>(indices[i]->Lock().data);
      index[0] = 0;
      index[1] = 1;
      index[2] = 2;
      indices[i]->Unlock();
    }
  }

  void TearDown() override {
    TRenderer& renderer = TRenderer::Instance();
    for (int32 i = 0; i < 2; ++i) {
      renderer.DestroyBuffer(vertices[i]);
      renderer.DestroyBuffer(indices[i]);
    }
    ShadowMap::TearDown();
  }

  void DrawMesh(int32 which, const TMatrix& world) {
    TRenderer& renderer = TRenderer::Instance();
    renderer.SetWorldMatrix(world);
    renderer.SetVertexBuffer(vertices[which]);
    renderer.DrawIndexed(indices[which]);
  }

  // One frame; how often each mesh was drawn into the map.
  struct TDrawn {
    int32 still = 0;
    int32 moving = 0;
  };
  TDrawn Frame() {
    TRenderer& renderer = TRenderer::Instance();
    EXPECT_TRUE(renderer.BeginScene());
    gpu->ClearDraws();
    shadowMap.Render([this] {
      {
        const TStaticDraws still;
        DrawMesh(kStill, stillPlace);
      }
      DrawMesh(kMoving, g_identityMatrix);
    });
    TDrawn drawn;
    const platform::TGpuHandle map = shadowMap.GetTarget()->GetTexture()->GetHandle();
    for (const platform::TNullDraw& draw : gpu->Draws()) {
      EXPECT_EQ(draw.target, map);
      drawn.still += draw.vertexBuffer == vertices[kStill]->GetHandle() ? 1 : 0;
      drawn.moving += draw.vertexBuffer == vertices[kMoving]->GetHandle() ? 1 : 0;
    }
    shadowMap.End();
    EXPECT_EQ(renderer.GetShadowLayer(), TRenderer::TShadowLayer::All);
    renderer.EndScene();
    return drawn;
  }

  static constexpr int32 kStill = 0;
  static constexpr int32 kMoving = 1;
  TVertWithNormBuffer* vertices[2] = {};
  TIndexBuffer* indices[2] = {};
  TMatrix stillPlace = g_identityMatrix;
};

TEST_F(ShadowMapKeep, WhatStandsStillIsKeptOnceStableAndDrawnAgainWhenItChanges) {
  // Each change of the still mesh: its buffer rewritten, moved, a new mesh.
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"rewritten", [this] { vertices[kStill]->Unlock(); }},
      {"moved", [this] { stillPlace.m[3][0] += 1.0f; }},
      {"fewer indices", [this] { indices[kStill]->SetUsedCount(0); }},
  };
  // First frame: nothing kept yet, all drawn; the second finds the still
  // part unchanged and keeps it; from the third on only what moves.
  EXPECT_EQ(Frame().still, 1);
  EXPECT_EQ(shadowMap.GetKeptBuilds(), 0);
  EXPECT_EQ(Frame().still, 1);
  EXPECT_EQ(shadowMap.GetKeptBuilds(), 1);
  for (int32 i = 0; i < 3; ++i) {
    const TDrawn drawn = Frame();
    EXPECT_EQ(drawn.still, 0);
    EXPECT_EQ(drawn.moving, 1);
  }
  int32 builds = 1;
  for (const auto& c : changes) {
    c.change();
    // Over the kept copy, found stale, then all again.
    const TDrawn changed = Frame();
    EXPECT_EQ(changed.still, 1) << c.name;
    EXPECT_EQ(changed.moving, 2) << c.name;
    EXPECT_EQ(shadowMap.GetKeptBuilds(), builds) << c.name;
    Frame();
    EXPECT_EQ(shadowMap.GetKeptBuilds(), ++builds) << c.name;
    EXPECT_EQ(Frame().still, 0) << c.name;
  }
  // Without keeping, every frame draws everything.
  shadowMap.keepStatic = false;
  EXPECT_EQ(Frame().still, 1);
  EXPECT_EQ(Frame().moving, 1);
}

TEST_F(ShadowMapKeep, TheLayersHoldBackDrawsAndTheStaticLayerItsClears) {
  TRenderer& renderer = TRenderer::Instance();
  ASSERT_TRUE(renderer.BeginScene());
  shadowMap.Begin();
  const struct {
    TRenderer::TShadowLayer layer;
    int32 still;
    int32 moving;
    bool clears;
  } cases[] = {
      {TRenderer::TShadowLayer::All, 1, 1, true},
      {TRenderer::TShadowLayer::Static, 1, 0, false},
      {TRenderer::TShadowLayer::Moving, 0, 1, true},
  };
  const platform::TGpuHandle map = shadowMap.GetTarget()->GetTexture()->GetHandle();
  for (const auto& c : cases) {
    renderer.SetShadowLayer(c.layer);
    gpu->ClearDraws();
    {
      const TStaticDraws still;
      DrawMesh(kStill, g_identityMatrix);
    }
    {
      const TStaticDraws notStill(false);
      DrawMesh(kMoving, g_identityMatrix);
    }
    ASSERT_EQ(gpu->Draws().size(), size_t(c.still + c.moving)) << int32(c.layer);
    // A clear inside the pass reaches the map unless the layer draws the
    // still part alone (it starts from a clear of its own).
    std::vector<uint8_t> black(gpu->TextureBytes(map)->size(), 0);
    ASSERT_TRUE(gpu->WriteTexture(map, 0, black.data(), uint32(black.size())));
    renderer.Clear(TColor(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(AllPixels(MapBytes(), 0xffffffffu), c.clears) << int32(c.layer);
  }
  // Outside the depth pass every layer draws everything.
  shadowMap.End();
  renderer.SetShadowLayer(TRenderer::TShadowLayer::Static);
  gpu->ClearDraws();
  DrawMesh(kMoving, g_identityMatrix);
  EXPECT_EQ(gpu->Draws().size(), 1u);
  renderer.SetShadowLayer(TRenderer::TShadowLayer::All);
  renderer.EndScene();
}

}  // namespace
}  // namespace nulltest
