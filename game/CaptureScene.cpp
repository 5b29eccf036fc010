/*
 * Runs the capture scene: it binds textures to the scene's meshes, plays a flash and fades a
 * turning character preview in and out. Load comes first, since it finds the meshes and nodes that
 * the other methods write to; a null one is skipped. Values shared by the screen and sketch meshes
 * live in viewParams and reach both through PushParams, while the data flow meshes are written
 * directly. Each frame Update advances the timers and poses the current design's character, which
 * Render then draws after the scene.
 */
#include "game/CaptureScene.h"

#include <algorithm>
#include <cmath>

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "media/Material.h"
#include "media/Renderer.h"
#include "media/Scene.h"

namespace {

// A slot at or beyond the material's textureCount is ignored without a log line.
void SetSlot(TDynamicMesh* mesh, int32 slot, const TRefPtr<TResTexture>& texture) {
  TMaterial* material = FirstSubMeshMaterial(mesh);
  if (material != nullptr && slot < material->textureCount) {
    material->textures[slot].texture = texture;
  }
}

void SetParam(TDynamicMesh* mesh, int32 component, float value) {
  TMaterial* material = FirstSubMeshMaterial(mesh);
  if (material != nullptr && material->parameterCount > 0) {
    material->parameters[0].value[component] = value;
  }
}

void AddParam(TDynamicMesh* mesh, int32 component, float value) {
  TMaterial* material = FirstSubMeshMaterial(mesh);
  if (material != nullptr && material->parameterCount > 0) {
    // The phase wraps so that it keeps its precision over a long session.
    material->parameters[0].value[component] = std::fmod(material->parameters[0].value[component] + value, 1000.0f);
  }
}

}  // namespace

// Null for a null mesh or one without submeshes, which turns the setters above into no-ops. The
// result points into the mesh's own subMeshes.
TMaterial* FirstSubMeshMaterial(TDynamicMesh* mesh) {
  if (mesh == nullptr || mesh->subMeshes.Count() == 0) {
    return nullptr;
  }
  return &mesh->subMeshes[0].material;
}

TCaptureScene::~TCaptureScene() { scene.Clear(); }

void TCaptureScene::Load(TCharacterScene* scenes, const TRefPtr<TResTexture>& cameraTexture,
                         const TRefPtr<TResTexture>& overlayTarget, const TRefPtr<TResTexture>& printPageTarget,
                         const TRefPtr<TResTexture>& dataFlowTarget) {
  characterScenes = scenes;
  scene.Instantiate(TResManager::Get<TResScene>("captureScene.sce").Get(), "ROOT");
  scene.Update(g_identityMatrix);
  screenMesh = scene.FindMesh("Screen");
  sketchMesh = scene.FindMesh("Sketch");
  dataFlowScreenMesh = scene.FindMesh("DataFlowScreen");
  dataFlowSketchMesh = scene.FindMesh("DataFlowSketch");
  transmitButton = scene.FindNode("TransmitRedButton");
  standNode = scene.FindNode("StandNode");
  SetSlot(screenMesh, 0, cameraTexture);
  SetSlot(screenMesh, 1, overlayTarget);
  // Slot 0 of the sketch is left to SetResultTexture.
  SetSlot(sketchMesh, 1, printPageTarget);
  SetSlot(sketchMesh, 2, dataFlowTarget);
  designKind = 0;
  designClock = 0.0;
  // At 1 both timers are finished: the flash yields 1 - 1 = 0, and the spin is one whole turn,
  // which looks like none.
  flashTime = 1.0f;
  spin = 1.0f;
  previewLevel = 0.0f;
  previewTarget = 0.0f;
  // Update changes this visibility only while the level moves; level and target start equal, so
  // the node is hidden here.
  if (standNode != nullptr) {
    standNode->visible = false;
  }
  std::fill(std::begin(viewParams), std::end(viewParams), 0.0f);
  PushParams();
}

void TCaptureScene::SetResultTexture(const TRefPtr<TResTexture>& texture) { SetSlot(sketchMesh, 0, texture); }

void TCaptureScene::SetDrawingShown(bool shown) {
  if (transmitButton != nullptr) {
    transmitButton->visible = shown;
  }
  // The parameter is inverted: 0 while the drawing is shown, 1 while it is hidden.
  SetParam(dataFlowSketchMesh, 1, shown ? 0.0f : 1.0f);
}

// Overwrites parameter 0 of both meshes with viewParams, so a lasting change has to be made in
// viewParams.
void TCaptureScene::PushParams() {
  for (TDynamicMesh* mesh : {screenMesh, sketchMesh}) {
    TMaterial* material = FirstSubMeshMaterial(mesh);
    if (material != nullptr && material->parameterCount > 0) {
      std::copy(std::begin(viewParams), std::end(viewParams), material->parameters[0].value);
    }
  }
}

void TCaptureScene::SetMaskShown(float shown) {
  viewParams[1] = shown;
  SetParam(dataFlowScreenMesh, 1, shown);
  PushParams();
}

void TCaptureScene::StartFlash() {
  // Negative marks a flash not yet updated: the next Update sets it to 0 without adding dt, so a
  // long frame cannot swallow the start.
  flashTime = -1.0f;
  viewParams[0] = 1.0f;
  PushParams();
}

void TCaptureScene::ReleaseMaterials() {
  // Missing meshes are allowed: a scene without them has nothing to drop.
  for (TDynamicMesh* mesh : {screenMesh, sketchMesh}) {
    if (TMaterial* material = FirstSubMeshMaterial(mesh)) {
      material->Release();
    }
  }
}

TMatrix TCaptureScene::PreviewMatrix(const TMatrix& spot, float spinValue, int32 kind) {
  TMatrix m = spot;
  MatrixScaleKeepTranslation(m, {3.0f, 3.0f, 3.0f});
  const TVec3 translation = spot.GetRow(3);
  const float yaw = spinValue * 6.2831853f;
  const float c = std::cos(yaw);
  const float s = std::sin(yaw);
  TMatrix rotation = g_identityMatrix;
  rotation.m[0][0] = c;
  rotation.m[0][2] = -s;
  rotation.m[2][0] = s;
  rotation.m[2][2] = c;
  // The product turns the translation row as well, so both branches below write it anew from the
  // spot.
  m = m * rotation;
  if (kind >= 0 && kind < kDesignKindCount) {
    const TDesignKind& design = g_designKinds[kind];
    m.SetRow(3, translation + design.previewOffset);
    MatrixScaleKeepTranslation(m, {design.previewScale, design.previewScale, design.previewScale});
  } else {
    m.SetRow(3, translation);
  }
  return m;
}

// One loop per unit of clock, in whole frames of 256 time units; the last frame itself is never
// reached. Frames 10 to 30 at clock 1.25: n = 25, 25 % 20 = 5, so frame 15, time 3840. An empty
// range holds its first frame, at least 0.
uint32 TCaptureScene::PreviewAnimationTime(int32 kind, double clock) {
  if (kind < 0 || kind >= kDesignKindCount) {
    return 0;
  }
  const int32 first = g_designKinds[kind].firstFrame;
  const int32 last = g_designKinds[kind].lastFrame;
  if (first >= last) {
    return static_cast<uint32>(std::max(first, 0)) * 256u;
  }
  const int64 n = static_cast<int64>(double(last - first) * clock);
  return static_cast<uint32>(first * 256 + (n % (last - first)) * 256);
}

void TCaptureScene::Update(float dt) {
  if (flashTime < 0.0f) {
    flashTime = 0.0f;
    viewParams[0] = 1.0f;
  } else {
    flashTime = std::min(flashTime + 2.0f * dt, 1.0f);
    // The cubic fades slowly at first: halfway, at 0.5, the value is still 0.875.
    viewParams[0] = 1.0f - flashTime * flashTime * flashTime;
  }
  PushParams();

  if (previewLevel != previewTarget) {
    // min and max make the level land exactly on the target, which ends this branch.
    previewLevel = previewLevel < previewTarget ? std::min(previewLevel + dt, previewTarget)
                                                : std::max(previewLevel - dt, previewTarget);
    scene.QueueAnimation(static_cast<uint32>(SmoothStep(0.0f, 1.0f, previewLevel) * 256.0f), 1.0f);
    scene.Update(g_identityMatrix);
    if (standNode != nullptr) {
      standNode->visible = previewLevel >= 0.01f;
    }
  }

  AddParam(dataFlowSketchMesh, 0, 3.0f * dt);
  AddParam(dataFlowScreenMesh, 0, 3.0f * dt);

  if (spin < 1.0f) {
    spin = std::min(spin + 0.5f * dt, 1.0f);
  }

  // Below the threshold the clock stands still too, so the animation resumes where it stopped.
  // Render tests the same conditions.
  if (previewLevel < 0.01f || characterScenes == nullptr || designKind < 0 || designKind >= kDesignKindCount) {
    return;
  }
  designClock += dt;
  const TSceneSpatial* spot = scene.FindNode("CharacterSpot");
  const TMatrix m = PreviewMatrix(spot != nullptr ? spot->worldMatrix : g_identityMatrix, spin, designKind);
  TSceneInstance& character = characterScenes[designKind].instance;
  character.QueueAnimation(PreviewAnimationTime(designKind, designClock), 1.0f);
  character.Update(m);
}

void TCaptureScene::Render() {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetCamera(scene.GetCamera());
  scene.Render();
  if (previewLevel >= 0.01f && characterScenes != nullptr && designKind >= 0 && designKind < kDesignKindCount) {
    characterScenes[designKind].instance.Render();
  }
}
