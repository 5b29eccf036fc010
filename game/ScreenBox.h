#pragma once
// TScreenBox: what the 3D boxes that open over a screen share (the dialog
// box, the incoming-fax box): a scene seen by its own camera and animated by
// frame, drawn over whatever the screen drew, with text quads placed at the
// scene's spots, and input read as presses in the current snapshot.
#include "core/Types.h"
#include "media/QuadBatch.h"
#include "media/SceneInstance.h"

class TScreenBox {
 public:
  TSceneInstance scene;

 protected:
  TScreenBox() = default;
  ~TScreenBox() = default;
  TScreenBox(const TScreenBox&) = delete;
  TScreenBox& operator=(const TScreenBox&) = delete;

  // Shows the scene at that frame with full weight.
  void SetFrame(float frame);
  // The action was pressed in this snapshot: non-zero now, zero before.
  static bool Pressed(int32 action);
  // Draws the scene over the screen with the box's camera, on a cleared
  // depth buffer; false, and nothing drawn, while the box is closed or in the
  // shadow pass (the box casts no shadow).
  bool RenderScene(bool open);
  // Draws quads in the space of the scene's node of that name (the world's
  // when the scene has none).
  void DrawAtSpot(TQuadBatch& quads, const char* node);
};
