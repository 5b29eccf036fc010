/*
 * Gives the boxes over a screen their shared animation, input and drawing.
 */
#include "game/ScreenBox.h"

#include "core/Matrix.h"
#include "media/Camera.h"
#include "media/Input.h"
#include "media/Renderer.h"

// The time is passed in 1/256 of a frame, so frame 2.5 becomes 640; the frame must not be
// negative, as the cast is unsigned.
void TScreenBox::SetFrame(float frame) { scene.QueueAnimation(uint32(frame * 256.0f), 1.0f); }

bool TScreenBox::Pressed(int32 action) { return TInputSystem::Instance().ActionPressed(action); }

bool TScreenBox::RenderScene(bool open) {
  TRenderer& renderer = TRenderer::Instance();
  if (!open || renderer.GetPass() == TRenderer::kPassShadow) {
    return false;
  }
  // Depth left by the screen could otherwise hide the box.
  renderer.ClearDepth();
  TCamera camera = scene.GetCamera();
  camera.farZ = 10000.0f;
  renderer.SetCamera(camera);
  scene.Render();
  return true;
}

void TScreenBox::DrawAtSpot(TQuadBatch& quads, const char* node) {
  const TSceneSpatial* spot = scene.FindNode(node);
  quads.Draw(spot != nullptr ? spot->worldMatrix : g_identityMatrix);
}
