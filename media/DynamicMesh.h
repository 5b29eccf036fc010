#pragma once
// TDynamicMesh: a drawable mesh on device buffers: one vertex buffer of
// TVertWithNorm and, per sub-mesh, a material with a 16-bit index buffer, and
// a bounding sphere in the mesh's own space against which drawing culls.
//
// Scene instances copy one from every scene mesh they use (skinning then
// rewrites its vertex buffer every update). Code that builds geometry at run
// time makes buffers of fixed room and refills them:
//   mesh.CreateBuffers(1, 4096);
//   lock the vertex and index buffers;
//   if (!mesh.CheckCapacity(verts, indices, "Ground")) stop;
//   write, set the used counts (and the index buffers' vertex counts);
//   mesh.ComputeBounds(vertices, verts); unlock; mesh.LogUsage("Ground");
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/DeviceBuffer.h"
#include "media/Material.h"

class TResScene;
struct TSceneMesh;

class TDynamicMesh {
 public:
  struct TSubMesh {
    TMaterial material;
    TIndexBuffer* indices = nullptr;
  };

  // The index room of every sub-mesh that CreateBuffers makes.
  static constexpr int32 kIndexRoom = 0x6000;
  static constexpr float kDefaultRadius = 100.0f;

  TDynamicMesh() = default;
  // Gives the buffers back to the renderer.
  ~TDynamicMesh();
  TDynamicMesh(const TDynamicMesh&) = delete;
  TDynamicMesh& operator=(const TDynamicMesh&) = delete;
  // Moves take the buffers along; the source is left empty.
  TDynamicMesh(TDynamicMesh&& other) noexcept;
  TDynamicMesh& operator=(TDynamicMesh&& other) noexcept;

  // Copies a scene mesh's vertices and each sub-mesh's indices into new
  // buffers, builds the sub-meshes' materials (textures named relative to the
  // scene) and takes the sphere the file gives. The scene is not referenced:
  // whoever owns this mesh holds the scene.
  void CreateFromSceneMesh(const TResScene* scene, const TSceneMesh* mesh);
  // Empty buffers of fixed room: a vertex buffer of vertexRoom and
  // subMeshCount sub-meshes with default materials and kIndexRoom indices,
  // every used count and vertex count 0.
  void CreateBuffers(int32 subMeshCount, int32 vertexRoom);
  // True when the vertex buffer holds verticesNeeded and the first sub-mesh's
  // index buffer indicesNeeded. Otherwise logs the shortfall, unlocks every
  // locked buffer, sets every used count to 0 (the mesh draws nothing until
  // refilled) and returns false.
  bool CheckCapacity(int32 verticesNeeded, int32 indicesNeeded, const char* name);
  // The sphere around the first count vertices: their mean and the greatest
  // distance from it. No vertices give an empty sphere (origin, radius 0).
  void ComputeBounds(const TVertWithNorm* vertices, int32 count);
  // Logs "%s: %i of %i verts, %i of %i tris".
  void LogUsage(const char* name) const;
  // Draws every sub-mesh with its material at the world matrix, unless the
  // mesh is a no-render one or its sphere (radius scaled by the length of the
  // matrix's x axis) lies outside the renderer's view frustum. A scene mesh
  // of many triangles that moves (drawn outside TStaticDraws) is drawn into
  // the shadow map from its depth copy.
  void Render(const TMatrix& world) const;
  // True when Render would draw at this world matrix (the frustum test alone).
  bool IsVisible(const TMatrix& world) const;
  // Becomes a coarser copy of source, for drawing it where it looks small:
  // the vertices that share a cube of cellSize (and the main direction of
  // their normals, and a square of texture space as fine as the cubes) become
  // the first of them, and the triangles that lose a corner that way go.
  // Materials and sphere are the source's.
  void CreateCoarseCopy(const TDynamicMesh& source, float cellSize);

  // The depth pass draws what moves every frame, and a drawn body has far
  // more triangles than the shadow map has texels under it: there it draws
  // every sub-mesh's triangles in one list over its own vertices (so that
  // skinning moves them too), with the vertices of one part of the body that
  // share a cube of about kDepthCopyCell world units made the first of them.
  // Half a texel of the map (160 world units over 1024) or less: a shadow's
  // edge moves by a texel at most. Meshes of fewer triangles than
  // kDepthCopyMinTriangles are drawn whole.
  static constexpr float kDepthCopyCell = 0.08f;
  static constexpr int32 kDepthCopyMinTriangles = 256;
  // The depth copy's triangles at the world scale `scale`, made again when
  // the sub-meshes' triangles or the cube size changed; null when the mesh
  // is drawn whole in the depth pass.
  const TIndexBuffer* DepthCopy(float scale) const;

  // Gives every buffer back and drops the sub-meshes.
  void Release();

  TVec3 sphereCentre;
  float sphereRadius = kDefaultRadius;
  const TSceneMesh* sceneMesh = nullptr;
  const TResScene* scene = nullptr;
  TVertWithNormBuffer* vertexBuffer = nullptr;
  TArray<TSubMesh> subMeshes;

 private:
  // The depth copy is made on its first draw; the cube size (in the mesh's
  // own units, a power of two) and the sub-meshes' index contents it was
  // made from.
  mutable TIndexBuffer* m_depthCopy = nullptr;
  mutable float m_depthCopyCell = 0.0f;
  mutable uint64 m_depthCopyStamp = 0;
};
