/*
 * Fades the screen through a single black quad whose vertex alpha follows the fade value. Init
 * must build the quad before Update can recolour it.
 */
#include "game/Fader.h"

#include <algorithm>

#include "core/Color.h"
#include "media/Renderer.h"

TMaterial TFader::DefaultQuadMaterial() {
  TMaterial material;
  const TRenderer& renderer = TRenderer::Instance();
  const TResSceneMaterial* source = renderer.GetDefaultMaterial(TRenderer::MATERIAL_DIFFUSE_QUAD_ALPHA);
  if (source != nullptr) {
    material.Init(*source, renderer.GetDefaultMaterialsScene());
  }
  return material;
}

void TFader::Init(float fadeSpeed, float value) {
  quad.Init(1, 1);
  const TMaterial material = DefaultQuadMaterial();
  quad.Begin();
  const int32 entry = quad.AddEntry(material);
  // Opposite corners at 1 and -1 span the whole of clip space.
  quad.AddQuad(entry, TVec3{1.0f, 1.0f, 0.0f}, TVec3{-1.0f, -1.0f, 0.0f}, TVec2{0.0f, 0.0f}, TVec2{1.0f, 1.0f},
               value == 1.0f ? 0xff000000u : 0x00000000u);
  quad.End();
  current = value;
  target = value;
  speed = fadeSpeed;
}

void TFader::Update(float step) {
  const float before = current;
  if (target > current) {
    // Clamping lands exactly on the target: from 0.8 toward 1 at speed 4, a 0.1 s step gives 1,
    // not 1.2. Later updates then leave the quad alone.
    current = std::min(current + speed * step, target);
  } else if (target < current) {
    current = std::max(current - speed * step, target);
  }
  if (current != before) {
    quad.Lock();
    quad.SetQuadColour(0, 0, TColor(0.0f, 0.0f, 0.0f, current).ToARGB());
    quad.Unlock();
  }
}
