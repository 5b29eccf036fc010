#pragma once
// Skinning on the processor: each vertex of a skinned mesh follows up to four
// bones of the scene instance it belongs to. TSkinnedMesh ties a scene mesh's
// skin data (Scene.h) to the instance's nodes and its dynamic mesh, and
// rewrites that mesh's vertex buffer on every update; the loop itself is a
// free function so benchmarks and tests can run it on plain arrays.
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Types.h"
#include "media/DeviceBuffer.h"
#include "media/Scene.h"

class TDynamicMesh;
class TSceneInstance;
class TSceneSpatial;

class TSkinnedMesh {
 public:
  // Finds the instance's nodes of the skin node and of every bone of the
  // mesh's skin, and sizes the matrix arrays. A node missing from the
  // instance sets the check flag and marks the mesh unusable: it is then
  // neither skinned nor drawn. False in that case.
  bool Bind(TDynamicMesh* dynamicMesh, const TSceneInstance& instance);
  // Writes the skinned positions and normals, in the skin node's space, into
  // the dynamic mesh's vertex buffer. Allocates nothing.
  void Skin();
  bool IsUsable() const { return m_usable; }

  TDynamicMesh* mesh = nullptr;
  const TSceneMesh* skin = nullptr;
  const TSceneSpatial* skinNode = nullptr;
  TArray<const TSceneSpatial*> bones;
  TArray<TMatrix> boneMatrices;
  TArray<TMatrix> boneRotations;

 private:
  bool m_usable = false;
};

// Writes the skinned position and normal of every skin vertex into out:
// p = sum of (influence position × bone matrix, divided by w) × weight and
// n = sum of (influence normal × bone rotation matrix) × weight over the
// vertex's influences, at most four, ending at the first negative bone index.
// Normals are not renormalised, colours and texture coordinates are left as
// they are. An influence naming a bone past boneCount is skipped, and a skin
// vertex at or past outCapacity is not written (both set the check flag).
void SkinVertices(const TSkinVertex* skinVertices, int32 skinVertexCount, const TMatrix* boneMatrices,
                  const TMatrix* boneRotations, int32 boneCount, TVertWithNorm* out, int32 outCapacity);

// The two matrices of one bone for skinning: bone world × inverse skin-node
// world, and the same product of the two rotations alone (translations
// removed), given the inverses of the skin node's world and rotation.
void ComputeBoneMatrices(const TMatrix& boneWorld, const TMatrix& skinInverse, const TMatrix& skinRotationInverse,
                         TMatrix& boneMatrix, TMatrix& boneRotation);
