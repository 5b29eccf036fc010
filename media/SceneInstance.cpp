/*
 * Turns a subtree of a scene into a flat array of nodes with their own poses, then builds the
 * meshes and cameras that hang on those nodes. Update blends queued samples into the local poses,
 * multiplies these down the child links into world matrices, and from those skins the meshes and
 * aims the cameras; Render only reads the results. Nodes have to be built first, because the mesh
 * and camera steps search them.
 */
#include "media/SceneInstance.h"

#include <strings.h>

#include <utility>

#include "core/Log.h"
#include "core/Memory.h"

namespace {

bool NamesEqualIgnoringCase(const TString& a, const char* b) {
  return b != nullptr && ::strcasecmp(a.CStr(), b) == 0;
}

// True when the collected list lacks a descendant of the root: the subtree
// was cut at the node limit.
bool SubtreeWasCut(const TArray<TSceneNode*>& collected) {
  // The root is nobody's child within the list, so it is counted up front. In a whole subtree each
  // other node is the child of one collected node and the totals match; a root with three children
  // cut to three entries gives 1 + 3 = 4 linked against 3 collected.
  int32 linked = 1;  // the root
  for (const TSceneNode* node : collected) {
    for (const TSceneNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
      ++linked;
    }
  }
  return linked > collected.Count();
}

}  // namespace

void TSceneSpatial::UpdateWorldMatrix(const TMatrix& parentMatrix) {
  // Local comes first and parent second, as vectors are rows here. This matrix must be finished
  // before the loop, since the children multiply by it.
  MatrixMultiply(worldMatrix, GetLocalMatrix(), parentMatrix);
  for (TSceneSpatial* child = firstChild; child != nullptr; child = child->nextSibling) {
    child->UpdateWorldMatrix(worldMatrix);
  }
}

TMatrix TSceneSpatial::GetLocalMatrix() const {
  TMatrix local = MatrixFromQuaternion(rotation);
  MatrixScaleKeepTranslation(local, scale);
  // The position goes in after the scaling, so the scale cannot stretch it.
  local.SetRow(3, position);
  return local;
}

// Empties the lists that hold pointers before the arrays they point into, and lets go of the scene
// last, because nodes, meshes and cameras refer to its data. The last world matrix stays.
void TSceneInstance::Clear() {
  m_renderList.Clear();
  m_skinnedMeshes.Clear();
  m_cameras.Clear();
  m_meshes.Clear();
  m_nodes.Clear();
  m_queuedCount = 0;
  m_queueOverflowLogged = false;
  m_scene.Release();
}

void TSceneInstance::Instantiate(TResScene* scene, const char* rootName) {
  // The scene may be the one this instance already holds, and Clear may drop
  // its last reference: hold it across the Clear.
  TRefPtr<TResScene> held(scene);
  Clear();
  m_scene = std::move(held);
  if (!Check(scene != nullptr)) {
    LogLine("TSceneInstance::Instantiate(): No scene to instantiate.");
    return;
  }
  TSceneNode* root = scene->FindNode(rootName);
  if (!Check(root != nullptr)) {
    LogPrintf("TSceneInstance::Instantiate(): No node \"%s\" in the scene.", rootName != nullptr ? rootName : "");
    return;
  }
  // Meshes and cameras are matched against m_nodes, so this order is fixed.
  BuildNodes(root);
  BuildMeshes();
  BuildCameras();
  // BuildNodes has already posed the nodes at time 0, but cameras start with a fov of 0 and get
  // their first real one from this sample.
  QueueAnimation(0, 1.0f);
}

void TSceneInstance::BuildNodes(TSceneNode* root) {
  TArray<TSceneNode*> collected;
  root->CollectSubtree(collected);
  if (SubtreeWasCut(collected)) {
    LogPrintf("TSceneInstance::Instantiate(): \"%s\" has more than %i nodes; the rest are left out.",
              root->name.CStr(), kMaxNodes);
  }
  // Sized in one go before any link is made: growing the array later would move the nodes and
  // leave parent and child pointers dangling.
  m_nodes.SetCount(collected.Count());
  for (int32 i = 0; i < collected.Count(); ++i) {
    TSceneSpatial& node = m_nodes[i];
    node.sceneNode = collected[i];
    const TTransform pose = collected[i]->tracks.Evaluate(0);
    node.position = pose.position;
    node.scale = pose.scale;
    node.rotation = pose.rotation;
  }
  // Parents come before their children in the collected order.
  for (int32 i = 0; i < m_nodes.Count(); ++i) {
    TSceneSpatial& node = m_nodes[i];
    const TSceneNode* parentNode = node.sceneNode->parent;
    // Searching only the entries before i is enough given that order. The root's own parent lies
    // outside the subtree, so no match is found and its parent link stays null.
    for (int32 j = 0; j < i && parentNode != nullptr; ++j) {
      if (m_nodes[j].sceneNode == parentNode) {
        node.parent = &m_nodes[j];
        // Each child is pushed at the head of the list, so children collected as A, B, C are
        // linked C, B, A. World matrices do not depend on sibling order.
        node.nextSibling = node.parent->firstChild;
        node.parent->firstChild = &node;
        break;
      }
    }
  }
}

// Works in two passes: first it picks the scene meshes that some node of the subtree shows, then
// it creates one mesh for each. The index k pairs used[k] with m_meshes[k] throughout.
void TSceneInstance::BuildMeshes() {
  TArray<const TSceneMesh*> used;
  bool overflowLogged = false;
  for (const TSceneMesh& mesh : m_scene->meshes) {
    bool shown = false;
    for (const TSceneSpatial& node : m_nodes) {
      shown = shown || node.sceneNode->mesh == &mesh;
    }
    if (!shown) {
      continue;
    }
    if (!Check(used.Count() < kMaxMeshes)) {
      if (!overflowLogged) {
        LogPrintf("TSceneInstance::Instantiate(): More than %i meshes; the rest are left out.", kMaxMeshes);
        overflowLogged = true;
      }
      continue;
    }
    used.Append(&mesh);
  }

  // The full size is set before addresses of elements are handed to the skinned meshes and the
  // render list.
  m_meshes.SetCount(used.Count());
  int32 skinnedCount = 0;
  for (int32 k = 0; k < used.Count(); ++k) {
    m_meshes[k].CreateFromSceneMesh(m_scene.Get(), used[k]);
    skinnedCount += used[k]->IsSkinned() ? 1 : 0;
  }
  m_skinnedMeshes.SetCount(skinnedCount);
  int32 skinned = 0;
  for (int32 k = 0; k < used.Count(); ++k) {
    if (used[k]->IsSkinned()) {
      // A skinned mesh is bound once, however many nodes name it, and stays out of the render
      // list; Render draws it in a separate loop.
      m_skinnedMeshes[skinned++].Bind(&m_meshes[k], *this);
      continue;
    }
    for (const TSceneSpatial& node : m_nodes) {
      if (node.sceneNode->mesh == used[k]) {
        // One item per node: a mesh shared by three nodes is created once and drawn with three
        // world matrices.
        m_renderList.Append(TRenderItem{&m_meshes[k], &node});
      }
    }
  }
}

void TSceneInstance::BuildCameras() {
  for (const TSceneCamera& sceneCamera : m_scene->cameras) {
    // A camera whose node is null or outside the subtree gets no instance.
    if (FindSpatial(sceneCamera.node) == nullptr) {
      continue;
    }
    TSceneCameraInstance& instance = m_cameras.AppendNew();
    MatrixIdentity(instance.camera.matrix);
    instance.camera.fov = 0.0f;
    instance.camera.nearZ = sceneCamera.nearPlane;
    instance.camera.farZ = sceneCamera.farPlane;
    instance.sceneCamera = &sceneCamera;
  }
}

void TSceneInstance::QueueAnimation(uint32 time, float weight) {
  if (!Check(m_queuedCount < kMaxQueuedSamples)) {
    if (!m_queueOverflowLogged) {
      LogPrintf("TSceneInstance::QueueAnimation(): More than %i samples queued before an update; dropped.",
                kMaxQueuedSamples);
      m_queueOverflowLogged = true;
    }
    return;
  }
  // The count is at most 99 here, so the last sample accepted fills the final slot.
  m_queue[m_queuedCount++] = TAnimSample{time, weight};
}

void TSceneInstance::ApplySample(const TAnimSample& sample) {
  // A weight of exactly kReplaceWeight still blends.
  const bool replace = sample.weight > kReplaceWeight;
  for (TSceneSpatial& node : m_nodes) {
    const TTransform sampled = node.sceneNode->tracks.Evaluate(sample.time);
    TTransform pose = sampled;
    if (!replace) {
      // Starts from whatever the previous sample left, so the order of queueing changes the
      // result.
      const TTransform current{node.position, node.scale, node.rotation};
      pose = TTransformTracks::Blend(current, sampled, sample.weight);
    }
    node.position = pose.position;
    node.scale = pose.scale;
    node.rotation = pose.rotation;
  }
  for (TSceneCameraInstance& instance : m_cameras) {
    const TArray<TFloatKey>& keys = instance.sceneCamera->fovKeys;
    const float fov = keys.IsEmpty() ? 0.0f : SampleFloatKeys(keys, sample.time);
    float& current = instance.camera.fov;
    // Moves the fov by the weighted part of the gap: from 1.0 toward 2.0 at weight 0.25 gives
    // 1.25. A camera without keys is drawn toward 0.
    current = replace ? fov : current + (fov - current) * sample.weight;
  }
}

// The steps depend on each other: poses feed the world matrices, and skinning and cameras read
// those matrices. With nothing queued the pose stays, yet the matrices still follow the given one.
void TSceneInstance::Update(const TMatrix& worldMatrix) {
  m_worldMatrix = worldMatrix;
  for (int32 i = 0; i < m_queuedCount; ++i) {
    ApplySample(m_queue[i]);
  }
  if (!m_nodes.IsEmpty()) {
    // Node 0 is the root, and the recursion reaches the others through the child lists.
    m_nodes[0].UpdateWorldMatrix(m_worldMatrix);
  }
  for (TSkinnedMesh& skinned : m_skinnedMeshes) {
    skinned.Skin();
  }
  for (TSceneCameraInstance& camera : m_cameras) {
    AimCamera(camera);
  }
  m_queuedCount = 0;
  m_queueOverflowLogged = false;
}

void TSceneInstance::AimCamera(TSceneCameraInstance& instance) const {
  const TSceneSpatial* node = FindSpatial(instance.sceneCamera->node);
  if (node == nullptr) {
    return;
  }
  // A target outside the subtree is not found, and the camera then counts as unaimed.
  const TSceneSpatial* target =
      instance.sceneCamera->target != nullptr ? FindSpatial(instance.sceneCamera->target) : nullptr;
  TVec3 forward;
  TVec3 up;
  if (target != nullptr) {
    forward = target->GetWorldPosition() - node->GetWorldPosition();
    up = ChooseUpAxis(forward);
  } else {
    // An unaimed camera looks down its node's negative y axis, z up.
    forward = -node->worldMatrix.GetRow(1);
    up = node->worldMatrix.GetRow(2);
  }
  MatrixFromDirection(forward, up, instance.camera.matrix);
  instance.camera.matrix.SetRow(3, node->GetWorldPosition());
}

void TSceneInstance::Render() const {
  for (const TRenderItem& item : m_renderList) {
    if (item.node->visible) {
      item.mesh->Render(item.node->worldMatrix);
    }
  }
  // Skinned meshes do not look at the node's visible flag, only at whether they are usable.
  for (const TSkinnedMesh& skinned : m_skinnedMeshes) {
    if (skinned.IsUsable()) {
      skinned.mesh->Render(skinned.skinNode->worldMatrix);
    }
  }
}

TSceneSpatial* TSceneInstance::FindNode(const char* name) {
  for (TSceneSpatial& node : m_nodes) {
    if (NamesEqualIgnoringCase(node.sceneNode->name, name)) {
      return &node;
    }
  }
  return nullptr;
}

TDynamicMesh* TSceneInstance::FindMesh(const char* name) {
  for (TDynamicMesh& mesh : m_meshes) {
    // A mesh without a scene mesh has no name to compare and is passed over.
    if (mesh.sceneMesh != nullptr && NamesEqualIgnoringCase(mesh.sceneMesh->name, name)) {
      return &mesh;
    }
  }
  return nullptr;
}

const TSceneSpatial* TSceneInstance::FindSpatial(const TSceneNode* sceneNode) const {
  if (sceneNode == nullptr) {
    return nullptr;
  }
  for (const TSceneSpatial& node : m_nodes) {
    if (node.sceneNode == sceneNode) {
      return &node;
    }
  }
  return nullptr;
}

const TCamera& TSceneInstance::GetCamera() const {
  // Being static, it outlives the call, so the returned reference stays good.
  static const TCamera kNoCamera{};
  return m_cameras.IsEmpty() ? kNoCamera : m_cameras[0].camera;
}
