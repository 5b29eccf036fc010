#pragma once
// TShadowMap: the depth pass of the level frames. The scene is drawn first
// from a fixed light looking straight down into a 1024 x 1024 target, then to
// the screen, where every effect that declares "ShadowLightMatrixInv" and
// "Sampler_ShadowTexture" receives the light's matrix and that target.
//
//   shadowMap.Init();                 // once
//   // per level frame, inside BeginScene / EndScene:
//   shadowMap.Begin();  state.Render();   // pass 4: depth from the light
//   shadowMap.End();    state.Render();   // pass 0: the screen, with shadows
//
// Between Begin and End the renderer ignores material and camera changes, so
// everything is drawn with the "depth" default material from the light. From
// the first End on the renderer hands the matrix and the target to every
// effect that asks for them, in every later frame. Game thread only.
#include "core/Matrix.h"
#include "core/RefCount.h"
#include "media/Camera.h"
#include "media/Texture.h"

class TShadowMap {
 public:
  static constexpr int32 kSize = 1024;

  // The light's camera-to-world matrix. With the identity projection the
  // pass covers world x -80..80 and z -96..96 (+z at the top of the target),
  // seen from height 75 downwards: depth 0 at y = 75, depth 1 at y = -5.
  static TMatrix LightMatrix();

  // Makes the target and the light.
  void Init();
  // Switches the renderer into the depth pass: light camera, the "depth"
  // material, pass 4, the frame's render states, the target cleared to
  // opaque white (farthest) and its depth cleared.
  void Begin();
  // Back to the screen: hands the light's world-to-clip matrix and the
  // target to the renderer, pass 0, the frame's render states, and the back
  // buffer cleared to transparent black with its depth.
  void End();

  const TCamera& GetLight() const { return m_light; }
  TResTexture* GetTarget() const { return m_target.Get(); }

 private:
  TCamera m_light;
  TRefPtr<TResTexture> m_target;
};
