/*
 * Carries the pose of a scene instance into a dynamic mesh's vertex buffer. Bind looks up the
 * nodes and sizes one pair of matrices per bone; each Skin call then builds those matrices from
 * the nodes' current world matrices and runs SkinVertices over the locked buffer. Bind keeps
 * pointers to the nodes, not copies of their matrices, so the nodes must outlive the binding and
 * have their world matrices up to date before Skin runs.
 */
#include "media/SkinnedMesh.h"

#include "core/Memory.h"
#include "media/DynamicMesh.h"
#include "media/MeshVertex.h"
#include "media/SceneInstance.h"

namespace {

// The point (p, 1) × m divided by w; an affine bone matrix gives w = 1, but
// the division keeps a projective matrix meaning what it says.
inline void AddTransformedPoint(const TVec3& p, const TMatrix& m, float weight, TVec3& sum) {
  const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  const float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  const float scale = weight / w;
  sum.x += x * scale;
  sum.y += y * scale;
  sum.z += z * scale;
}

// Row 3 holds the translation because points are row vectors. Clearing it lets normals go through
// AddTransformedPoint, which adds that row to whatever it transforms.
TMatrix WithoutTranslation(const TMatrix& m) {
  TMatrix r = m;
  r.m[3][0] = 0.0f;
  r.m[3][1] = 0.0f;
  r.m[3][2] = 0.0f;
  return r;
}

}  // namespace

void SkinVertices(const TSkinVertex* skinVertices, int32 skinVertexCount, const TMatrix* boneMatrices,
                  const TMatrix* boneRotations, int32 boneCount, TVertWithNorm* out, int32 outCapacity) {
  if (!Check(skinVertexCount <= outCapacity)) {
    skinVertexCount = outCapacity;
  }
  for (int32 v = 0; v < skinVertexCount; ++v) {
    const TSkinVertex& skin = skinVertices[v];
    TVec3 p;
    TVec3 n;
    for (const TSkinInfluence& influence : skin.influences) {
      if (influence.bone < 0) {
        break;
      }
      if (!Check(influence.bone < boneCount)) {
        // The weights left are not rescaled: if weights 0.75 and 0.25 lose the second, the vertex
        // lands at 0.75 of the first bone's position, drawn towards the skin node's origin.
        continue;
      }
      AddTransformedPoint(influence.position, boneMatrices[influence.bone], influence.weight, p);
      AddTransformedPoint(influence.normal, boneRotations[influence.bone], influence.weight, n);
    }
    SetVertPosition(out[v], p);
    SetVertNormal(out[v], n);
  }
}

void ComputeBoneMatrices(const TMatrix& boneWorld, const TMatrix& skinInverse, const TMatrix& skinRotationInverse,
                         TMatrix& boneMatrix, TMatrix& boneRotation) {
  // The bone's world comes first, taking a point from bone space to world space and then into the
  // skin node's space. With unrotated nodes at x = 5 (bone) and x = 3 (skin node), a point at x =
  // 1 in the bone goes to 6, then to 3.
  MatrixMultiply(boneMatrix, boneWorld, skinInverse);
  MatrixMultiply(boneRotation, WithoutTranslation(boneWorld), skinRotationInverse);
}

bool TSkinnedMesh::Bind(TDynamicMesh* dynamicMesh, const TSceneInstance& instance) {
  mesh = dynamicMesh;
  skin = dynamicMesh != nullptr ? dynamicMesh->sceneMesh : nullptr;
  skinNode = nullptr;
  m_usable = false;
  if (!Check(skin != nullptr)) {
    bones.Clear();
    return false;
  }
  const int32 boneCount = skin->bones.Count();
  bones.SetCount(boneCount);
  boneMatrices.SetCount(boneCount);
  boneRotations.SetCount(boneCount);
  skinNode = instance.FindSpatial(skin->skinNode);
  bool found = skinNode != nullptr;
  for (int32 i = 0; i < boneCount; ++i) {
    bones[i] = instance.FindSpatial(skin->bones[i]);
    // One missing node is enough to make the whole mesh unusable, since Skin dereferences every
    // entry of bones without testing it.
    found = found && bones[i] != nullptr;
  }
  m_usable = Check(found);
  return m_usable;
}

void TSkinnedMesh::Skin() {
  if (!m_usable || mesh == nullptr || mesh->vertexBuffer == nullptr) {
    return;
  }
  const TMatrix& world = skinNode->worldMatrix;
  TMatrix worldInverse;
  TMatrix rotationInverse;
  // Both inverses depend on the skin node alone, so they are computed once here and shared by all
  // bones.
  if (!Check(MatrixInverse(worldInverse, world) && MatrixInverse(rotationInverse, WithoutTranslation(world)))) {
    return;  // a collapsed skin node has no space to express the vertices in
  }
  const int32 boneCount = bones.Count();
  for (int32 i = 0; i < boneCount; ++i) {
    ComputeBoneMatrices(bones[i]->worldMatrix, worldInverse, rotationInverse, boneMatrices[i], boneRotations[i]);
  }
  TVertWithNormBuffer* buffer = mesh->vertexBuffer;
  const TLockedBytes locked = buffer->Lock();
  if (locked.data != nullptr) {
    // The capacity is the number of whole vertices in the locked bytes, so a skin with more
    // vertices than the buffer is cut short instead of writing past its end.
    SkinVertices(skin->skinVertices.Data(), skin->skinVertices.Count(), boneMatrices.Data(), boneRotations.Data(),
                 boneCount, static_cast<TVertWithNorm*>(locked.data),
                 locked.bytes / int32(sizeof(TVertWithNorm)));
  }
  buffer->Unlock();
}
