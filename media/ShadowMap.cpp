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
  m_kept = renderer.CreateRenderTarget(kSize, kSize, TEXFMT_A8R8G8B8);
  m_keptValid = false;
  m_lastMoving.MarkUnknown();
  m_light = g_identityCamera;
  m_light.matrix = LightMatrix();
}

void TShadowMap::Begin() {
  // Everything is drawn over everything: no part of it is known to move.
  m_lastMoving.MarkUnknown();
  EnterPass();
  TRenderer& renderer = TRenderer::Instance();
  renderer.Clear(TColor(1.0f, 1.0f, 1.0f, 1.0f));
  renderer.ClearDepth();
}

void TShadowMap::Render(const std::function<void()>& drawScene) {
  TRenderer& renderer = TRenderer::Instance();
  if (!keepStatic) {
    Begin();
    drawScene();
    return;
  }
  EnterPass();
  // The map's grey grows with the depth, so keeping the smallest grey of a
  // pixel is keeping its nearest surface: the kept copy needs no depth of
  // its own, and what moves is drawn over it without one.
  platform::TGpu* gpu = renderer.GetGpu();
  const platform::TGpuRenderStates depthTested = gpu != nullptr ? gpu->RenderStates() : platform::TGpuRenderStates();
  platform::TGpuRenderStates nearestWins = depthTested;
  nearestWins.zEnable = false;
  nearestWins.zWrite = false;
  nearestWins.blendEnable = true;
  nearestWins.srcBlend = platform::TGpuBlend::One;
  nearestWins.destBlend = platform::TGpuBlend::One;
  nearestWins.blendOp = platform::TGpuBlendOp::Min;
  if (gpu != nullptr) {
    gpu->SetRenderStates(nearestWins);
  }
  if (!DrawOverKept(drawScene)) {
    renderer.SetShadowLayer(TRenderer::TShadowLayer::All);
    renderer.Clear(TColor(1.0f, 1.0f, 1.0f, 1.0f));
    renderer.SetShadowLayer(TRenderer::TShadowLayer::Static);
    drawScene();
    const uint64 signature = renderer.GetStaticSignature();
    // Kept only once it stood still for a frame: a platform rising (or any
    // static mesh rewritten every frame) would otherwise cost a copy a frame.
    m_keptValid = false;
    if (signature == m_lastSignature && renderer.KeepRenderTarget(m_kept.Get())) {
      m_keptValid = true;
      m_keptSignature = signature;
      m_keptResets = renderer.GetResetCount();
      ++m_keptBuilds;
    }
    m_lastSignature = signature;
    DrawMoving(drawScene);
    renderer.SetShadowLayer(TRenderer::TShadowLayer::All);
  }
  if (gpu != nullptr) {
    gpu->SetRenderStates(depthTested);
  }
}

bool TShadowMap::DrawOverKept(const std::function<void()>& drawScene) {
  TRenderer& renderer = TRenderer::Instance();
  // The target holds the kept copy with the last frame's moving bodies over
  // it, so only the parts they touched need to be put back.
  const bool restored = m_keptValid && m_keptResets == renderer.GetResetCount() &&
                        ((m_lastMoving.IsKnown() && renderer.RestoreRenderTargetParts(m_kept.Get(), m_lastMoving)) ||
                         renderer.RestoreRenderTarget(m_kept.Get()));
  if (!restored) {
    m_keptValid = false;
    return false;
  }
  DrawMoving(drawScene);
  const uint64 signature = renderer.GetStaticSignature();
  renderer.SetShadowLayer(TRenderer::TShadowLayer::All);
  if (signature == m_keptSignature) {
    m_lastSignature = signature;
    return true;
  }
  // Changed since it was kept; drawn whole this frame, kept once it stands
  // still for another.
  m_keptValid = false;
  return false;
}

void TShadowMap::DrawMoving(const std::function<void()>& drawScene) {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetShadowLayer(TRenderer::TShadowLayer::Moving);
  renderer.BeginMovingParts();
  drawScene();
  m_lastMoving = renderer.GetMovingParts();
}

void TShadowMap::EnterPass() {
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
  renderer.SetShadowLayer(TRenderer::TShadowLayer::All);
  renderer.SetFrameStates();
  renderer.SetRenderTarget(m_target.Get());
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
