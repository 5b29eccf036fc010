#pragma once
// TResScene: one loaded scene file (".sce") with its materials, meshes, node
// hierarchy with keyframe tracks, cameras and collision grids.
//
// Records live by value in arrays that are sized once, before their records
// are read, and never resized, so the pointers records keep to each other
// stay valid for the life of the scene. Once loaded a scene is read-only,
// except for the skin data that skinning attaches to meshes.
//
// A scene file is outside bytes: the loader checks every count against the
// bytes that remain and every index against its section, refuses parent
// cycles, and refuses a damaged file whole (an empty scene and one log line
// naming the file and the fault) rather than keep half of it.
#include <cfloat>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/NamedArray.h"
#include "core/Resource.h"
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/SceneCollision.h"
#include "media/TransformTracks.h"
#include "media/DeviceBuffer.h"

class TByteReader;
struct TSceneNode;

struct TStringPair {
  TString first;   // the effect's sampler name
  TString second;  // the texture file, relative to the scene
};

struct TSceneMaterialParameter {
  TString name;
  float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A material as the scene file describes it; TMaterial is built from it.
class TResSceneMaterial {
 public:
  virtual ~TResSceneMaterial() = default;

  // Reads one material record; false (the reader failed and says why) when
  // the record does not fit in the bytes left.
  virtual bool Read(TByteReader& reader);

  TString name;
  TString effect;  // effect resource name, from the data folder's root
  TArray<TStringPair> textures;
  TArray<TSceneMaterialParameter> parameters;
};

// Per-vertex skin influences, attached by skinning (four bones at most; a
// negative bone index ends the list).
struct TSkinInfluence {
  int32 bone = -1;
  float weight = 0.0f;
  TVec3 position;
  TVec3 normal;
};

struct TSkinVertex {
  TSkinInfluence influences[4];
};

struct TSceneSubMesh {
  TResSceneMaterial* material = nullptr;
  TArray<uint16> indices;  // a triangle list into the mesh's vertices
};

enum : int32 { SCENE_MESH_NO_RENDER = 1 };

struct TSceneMesh {
  TString name;
  int32 flags = 0;  // SCENE_MESH_NO_RENDER when a sub-mesh uses "norender"
  TArray<TVertWithNorm> vertices;
  TArray<TSceneSubMesh> subMeshes;

  // Skin data: empty after loading, filled by skinning.
  TSceneNode* skinNode = nullptr;
  TArray<TSceneNode*> bones;
  TArray<TSkinVertex> skinVertices;
  bool IsSkinned() const { return bones.Count() > 0; }

  TVec3 boxMin{FLT_MAX, FLT_MAX, FLT_MAX};
  TVec3 boxMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  TVec3 sphereCentre;
  float sphereRadius = 0.0f;
};

struct TSceneNode {
  TString name;
  TTransformTracks tracks;
  TSceneMesh* mesh = nullptr;
  TSceneNode* parent = nullptr;      // null for a root
  TSceneNode* firstChild = nullptr;  // children in reverse file order
  TSceneNode* nextSibling = nullptr;

  // Appends this node and its descendants, depth first, parent before
  // children, children in the order of the child list. The list holds at
  // most kMaxSubtreeNodes: a node beyond that sets the check flag and is
  // left out with its descendants.
  void CollectSubtree(TArray<TSceneNode*>& list);

  // The node's matrix in the scene at a time: its local transform (rotation,
  // then scale along the parent's axes, then translation) times the world
  // matrix of its parent, up to the root.
  TMatrix GetWorldMatrix(uint32 time) const;
  // The local matrix alone.
  TMatrix GetLocalMatrix(uint32 time) const;

  static constexpr int32 kMaxSubtreeNodes = 1000;
};

struct TSceneCamera {
  TString name;
  TSceneNode* node = nullptr;    // places the camera; never null in a loaded scene
  TSceneNode* target = nullptr;  // the node it looks at, or null
  float nearPlane = 0.0f;
  float farPlane = 0.0f;
  TArray<TFloatKey> fovKeys;
};

class TResScene : public TResBase {
 public:
  TResScene() = default;
  ~TResScene() override = default;

  // Reads the rest of the file (after the version word) and builds the
  // scene; a damaged file leaves the scene empty and logs why.
  void Load(TFileReader& reader) override;
  void Unload() override {}

  // Builds the scene from the bytes of a file that follow the version word.
  // name is used in log lines. False when the bytes were refused (the scene
  // is then empty).
  bool LoadFromMemory(const uint8* bytes, int32 size, const char* name);

  // Exact, case-sensitive look-ups; null when absent. A later record with a
  // name already used hides the earlier one.
  TSceneNode* FindNode(const char* name) const;
  TSceneMesh* FindMesh(const char* name) const;
  TResSceneMaterial* FindMaterial(const char* name) const;
  TSceneCamera* FindCamera(const char* name) const;

  // Empties the scene.
  void Clear();

  TArray<TResSceneMaterial> materials;
  TArray<TSceneMesh> meshes;
  TArray<TSceneNode> nodes;
  TArray<TSceneCamera> cameras;
  TNamedArray<TSceneNode*> nodeNames;
  TNamedArray<TResSceneMaterial*> materialNames;
  TNamedArray<TSceneMesh*> meshNames;
  TNamedArray<TSceneCamera*> cameraNames;
  TArray<TResSceneCollision> collisionGrids;

  // The version word of scene files.
  static constexpr int32 kVersion = 4;
};

// Registers the scene and effect resource kinds with the resource manager
// (once; later calls do nothing). The renderer does it when it opens.
void RegisterSceneResourceKinds();
