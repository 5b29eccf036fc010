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
// or, keeping what cannot move between frames:
//   shadowMap.Render([&] { state.Render(); });  shadowMap.End();  state.Render();
//
// Between Begin and End the renderer ignores material and camera changes, so
// everything is drawn with the "depth" default material from the light. From
// the first End on the renderer hands the matrix and the target to every
// effect that asks for them, in every later frame. Game thread only.
#include <functional>

#include "core/Matrix.h"
#include "core/RefCount.h"
#include "media/Camera.h"
#include "media/TargetParts.h"
#include "media/Texture.h"

class TShadowMap {
 public:
  static constexpr int32 kSize = 1024;

  // The light's camera-to-world matrix. With the identity projection the
  // pass covers world x -80..80 and z -96..96 (+z at the top of the target),
  // seen from height 75 downwards: depth 0 at y = 75, depth 1 at y = -5.
  static TMatrix LightMatrix();

  // Makes the target, its kept copy and the light.
  void Init();
  // Switches the renderer into the depth pass: light camera, the "depth"
  // material, pass 4, the frame's render states, the target cleared to
  // opaque white (farthest) and its depth cleared.
  void Begin();
  // Begin and the depth pass of drawScene, with the same result as Begin
  // and drawScene, but what does not move (the draws marked TStaticDraws)
  // comes from a kept copy of the target when the static signature says it
  // is still what they would draw: then only what moves is drawn over it.
  // A static part that stands still for two frames running is kept.
  // drawScene runs once on most frames, twice or three times when the
  // static part changed. Each pixel keeps its nearest surface by keeping
  // its smallest grey (blended by minimum) rather than by the depth test,
  // so the copy holds colour alone. Of the kept copy only the rectangles the
  // last frame's moving draws touched are put back (TRenderer's moving
  // parts), or all of it when one of them could not be bounded. Follow with
  // End.
  void Render(const std::function<void()>& drawScene);
  // Back to the screen: hands the light's world-to-clip matrix and the
  // target to the renderer, pass 0, the frame's render states, and the back
  // buffer cleared to transparent black with its depth.
  void End();

  const TCamera& GetLight() const { return m_light; }
  TResTexture* GetTarget() const { return m_target.Get(); }
  // How often the static part was drawn and kept, and whether the copy is
  // good for the next frame.
  int32 GetKeptBuilds() const { return m_keptBuilds; }
  bool HasKeptStatic() const { return m_keptValid; }

  // Off: Render draws everything every frame, as Begin and drawScene would.
  bool keepStatic = true;

 private:
  // Begin without the clears.
  void EnterPass();
  // Whether the kept copy still holds the static part; when so it is in the
  // target and only what moves has been drawn over it.
  bool DrawOverKept(const std::function<void()>& drawScene);
  // The Moving layer of drawScene, keeping the parts of the target it
  // touched for the next frame's restore.
  void DrawMoving(const std::function<void()>& drawScene);

  TCamera m_light;
  TRefPtr<TResTexture> m_target;
  TRefPtr<TResTexture> m_kept;
  bool m_keptValid = false;
  uint64 m_keptSignature = 0;
  int32 m_keptResets = 0;
  int32 m_keptBuilds = 0;
  // The static signature of the last frame drawn.
  uint64 m_lastSignature = 0;
  // What the last frame's moving bodies touched over the kept copy.
  TTargetParts m_lastMoving;
};
