#pragma once
// TSceneInstance: the live, drawable copy of a subtree of a scene resource.
// Every visible object owns one. The owner's frame:
//   instance.Instantiate(scene, "BipedRoot");      // once
//   instance.QueueAnimation(frame * 256, 1.0f);     // one or more samples
//   instance.Update(worldMatrix);                   // once a frame
//   instance.Render();                              // in each render pass
//
// A sample of weight above 0.99 sets the pose; a lower weight moves the pose
// left by earlier samples (and earlier frames) toward the sampled one, so a
// sample of weight 1 followed by one of weight w cross-fades by w, and small
// weights frame after frame ease into an animation.
//
// The instance's records point into its own arrays (node links, render
// list, skinned-mesh bones), and so may pointers that FindNode and FindMesh
// hand out: the arrays are sized once per Instantiate, so all of them stay
// valid until the next Instantiate or Clear.
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/RefCount.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Camera.h"
#include "media/DynamicMesh.h"
#include "media/Scene.h"
#include "media/SkinnedMesh.h"

// One node of an instance.
class TSceneSpatial {
 public:
  virtual ~TSceneSpatial() = default;

  // This node's world matrix (local × parent) and, down the child lists,
  // that of every descendant.
  void UpdateWorldMatrix(const TMatrix& parentMatrix);
  // The local transform as a matrix: rotation, then scale along the parent's
  // axes, then translation.
  TMatrix GetLocalMatrix() const;
  // The translation row of the world matrix.
  TVec3 GetWorldPosition() const { return worldMatrix.GetRow(3); }

  const TSceneNode* sceneNode = nullptr;
  TSceneSpatial* parent = nullptr;
  TSceneSpatial* firstChild = nullptr;
  TSceneSpatial* nextSibling = nullptr;
  TVec3 position;
  TVec3 scale{1.0f, 1.0f, 1.0f};
  TQuat rotation;
  TMatrix worldMatrix = g_identityMatrix;
  // Cleared to hide this node's mesh; its children keep their own flags.
  bool visible = true;
};

// A camera of the instance: where it is, as a TCamera, and the scene camera
// it comes from.
struct TSceneCameraInstance {
  TCamera camera;
  const TSceneCamera* sceneCamera = nullptr;
};

struct TAnimSample {
  uint32 time = 0;  // 1/256 frame
  float weight = 0.0f;
};

class TSceneInstance {
 public:
  static constexpr int32 kMaxQueuedSamples = 100;
  static constexpr int32 kMaxNodes = TSceneNode::kMaxSubtreeNodes;
  static constexpr int32 kMaxMeshes = 500;
  // Weights above this set the pose outright; compared in single precision.
  static constexpr float kReplaceWeight = 0.99f;

  TSceneInstance() = default;
  ~TSceneInstance() = default;
  TSceneInstance(const TSceneInstance&) = delete;
  TSceneInstance& operator=(const TSceneInstance&) = delete;
  // Moves keep every inner pointer valid: they point into array storage,
  // which moves along.
  TSceneInstance(TSceneInstance&&) noexcept = default;
  TSceneInstance& operator=(TSceneInstance&&) noexcept = default;

  // Rebuilds the instance from the subtree below the node of that name
  // (exact, case-sensitive). An unknown name sets the check flag and leaves
  // an instance that only holds the scene: it draws nothing and finds
  // nothing. Afterwards one sample (time 0, weight 1) waits, so the first
  // update shows the pose at time 0.
  void Instantiate(TResScene* scene, const char* rootName);
  // Drops the scene and empties every array and the queue.
  void Clear();

  // Queues a sample for the next update; at most 100 wait between two
  // updates, and further ones are dropped (one log line, check flag).
  void QueueAnimation(uint32 time, float weight);
  // Applies the queued samples in order, recomputes the world matrices from
  // the given one, skins, aims the cameras and empties the queue.
  void Update(const TMatrix& worldMatrix);
  // Draws the visible nodes' meshes and the skinned meshes with the
  // renderer's current camera and pass, culling each against the frustum.
  void Render() const;

  // The first node (or mesh) whose name equals the name ignoring letter
  // case; null when none.
  TSceneSpatial* FindNode(const char* name);
  TDynamicMesh* FindMesh(const char* name);
  // The first node that copies the scene node; null when none.
  const TSceneSpatial* FindSpatial(const TSceneNode* sceneNode) const;
  // The first camera; a shared camera whose fields are all zero when the
  // instance has none.
  const TCamera& GetCamera() const;

  const TMatrix& GetWorldMatrix() const { return m_worldMatrix; }
  TResScene* GetScene() const { return m_scene.Get(); }
  TArray<TSceneSpatial>& GetNodes() { return m_nodes; }
  const TArray<TSceneSpatial>& GetNodes() const { return m_nodes; }
  // The arrays as built; callers change elements (visible flags, materials)
  // but never resize them.
  TArray<TDynamicMesh>& GetMeshes() { return m_meshes; }
  const TArray<TSkinnedMesh>& GetSkinnedMeshes() const { return m_skinnedMeshes; }
  const TArray<TSceneCameraInstance>& GetCameras() const { return m_cameras; }
  int32 GetQueuedCount() const { return m_queuedCount; }

 private:
  struct TRenderItem {
    const TDynamicMesh* mesh = nullptr;
    const TSceneSpatial* node = nullptr;
  };

  void BuildNodes(TSceneNode* root);
  void BuildMeshes();
  void BuildCameras();
  void ApplySample(const TAnimSample& sample);
  void AimCamera(TSceneCameraInstance& camera) const;

  TMatrix m_worldMatrix = g_identityMatrix;
  TRefPtr<TResScene> m_scene;
  TArray<TDynamicMesh> m_meshes;
  TArray<TSceneSpatial> m_nodes;
  TArray<TSkinnedMesh> m_skinnedMeshes;
  TArray<TSceneCameraInstance> m_cameras;
  TArray<TRenderItem> m_renderList;
  TAnimSample m_queue[kMaxQueuedSamples];
  int32 m_queuedCount = 0;
  bool m_queueOverflowLogged = false;
};
