#include "media/ShadowMap.h"

#include "core/Color.h"
#include "media/Material.h"
#include "media/Renderer.h"

TMatrix TShadowMap::LightMatrix() {
  TMatrix m;
  m.m[0][0] = 80.0f;
  m.m[1][2] = 96.0f;
  m.m[2][1] = -80.0f;
  m.m[3][1] = 75.0f;
  m.m[3][3] = 1.0f;
  return m;
}

void TShadowMap::Init() {
  TRenderer& renderer = TRenderer::Instance();
  m_target = renderer.CreateRenderTarget(kSize, kSize, TEXFMT_A8R8G8B8);
  // A new target's pixels are undefined; white reads as "nothing nearer than
  // the farthest depth", so a receiver that samples it before the first
  // depth pass is lit everywhere.
  if (m_target->GetTexture() != nullptr) {
    renderer.ClearRenderTarget(m_target.Get(), TColor(1.0f, 1.0f, 1.0f, 1.0f));
  }
  m_light = g_identityCamera;
  m_light.matrix = LightMatrix();
}

void TShadowMap::Begin() {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetCamera(m_light);
  renderer.SetPass(TRenderer::kPassNormal);
  TMaterial depth;
  const TResSceneMaterial* description = renderer.GetDefaultMaterial(TRenderer::MATERIAL_DEPTH);
  if (description != nullptr) {
    depth.Init(*description, renderer.GetDefaultMaterialsScene());
  }
  renderer.SetMaterial(depth);
  renderer.SetPass(TRenderer::kPassShadow);
  renderer.SetFrameStates();
  renderer.SetRenderTarget(m_target.Get());
  renderer.Clear(TColor(1.0f, 1.0f, 1.0f, 1.0f));
  renderer.ClearDepth();
}

void TShadowMap::End() {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetRenderTarget(nullptr);
  // The light's view; with its identity projection this maps the world to
  // the shadow texture's clip space.
  TMatrix lightView;
  MatrixInverse(lightView, m_light.matrix);
  renderer.SetShadowLightInverse(lightView);
  renderer.SetShadowTexture(m_target.Get());
  renderer.SetPass(TRenderer::kPassNormal);
  renderer.SetFrameStates();
  renderer.SetRenderTarget(nullptr);
  renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 0.0f));
  renderer.ClearDepth();
}
