#pragma once
// TCaptureScene: the 3D set of the command center ("captureScene.sce"): a
// monitor with the live camera picture and the page outline found in it, a
// second screen with the printable page, the captured drawing and the
// data-flow picture, a transmit button, and a spot on which the design of
// the design lab stands and turns. It animates these parts; the command
// center sets its values and calls its operations.
//
// Material parameter 0 of "Screen" and "Sketch" is {flash, mask shown, 0, 0};
// of "DataFlowScreen" and "DataFlowSketch" {flow phase, switch, 0, 0}.
#include "core/Matrix.h"
#include "core/RefCount.h"
#include "core/Types.h"
#include "media/DynamicMesh.h"
#include "media/SceneInstance.h"
#include "media/Texture.h"

class TCharacterScene;

class TCaptureScene {
 public:
  TCaptureScene() = default;
  ~TCaptureScene();
  TCaptureScene(const TCaptureScene&) = delete;
  TCaptureScene& operator=(const TCaptureScene&) = delete;

  void Load(TCharacterScene* scenes, const TRefPtr<TResTexture>& cameraTexture,
            const TRefPtr<TResTexture>& overlayTarget, const TRefPtr<TResTexture>& printPageTarget,
            const TRefPtr<TResTexture>& dataFlowTarget);
  void SetResultTexture(const TRefPtr<TResTexture>& texture);
  void SetDrawingShown(bool shown);
  void PushParams();
  // The result view: the page mask (1) or the live preview (0).
  void SetMaskShown(float shown);
  // Starts the capture flash from full brightness.
  void StartFlash();
  void Update(float dt);
  // The scene with its own camera, then the design preview when grown in.
  void Render();
  // Drops the textures the screens hold (before the renderer closes).
  void ReleaseMaterials();

  // The world matrix of the design preview for these values (what Update
  // gives the character scene).
  static TMatrix PreviewMatrix(const TMatrix& spot, float spin, int32 kind);
  // The key time of the preview's animation after designClock seconds.
  static uint32 PreviewAnimationTime(int32 kind, double designClock);

  TSceneInstance scene;
  TCharacterScene* characterScenes = nullptr;
  int32 designKind = 0;
  TDynamicMesh* screenMesh = nullptr;
  TDynamicMesh* sketchMesh = nullptr;
  TDynamicMesh* dataFlowScreenMesh = nullptr;
  TDynamicMesh* dataFlowSketchMesh = nullptr;
  TSceneSpatial* transmitButton = nullptr;
  // Shown only while the design preview is: with no design it is clutter.
  TSceneSpatial* standNode = nullptr;
  double designClock = 0.0;
  float flashTime = 1.0f;
  float spin = 1.0f;
  float previewLevel = 0.0f;
  float previewTarget = 0.0f;
  float viewParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The material of a mesh's first sub-mesh, or null.
class TMaterial;
TMaterial* FirstSubMeshMaterial(TDynamicMesh* mesh);
