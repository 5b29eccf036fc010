/*
 * Blends bone influences into vertex positions and normals using arrays alone, with no scene node
 * or device buffer to look up. The caller first fills one matrix pair per bone with
 * ComputeBoneMatrices, then passes both arrays to SkinVertices, which indexes them by the same
 * bone number.
 */
#include "media/Skinning.h"

#include "core/Memory.h"
#include "media/MeshVertex.h"

namespace {

// The point (p, 1) × m divided by w; an affine bone matrix gives w = 1, but
// the division keeps a projective matrix meaning what it says.
inline void AddTransformedPoint(const TVec3& p, const TMatrix& m, float weight, TVec3& sum) {
  const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  const float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  // Weight and divide by w are folded into one factor: weight 0.5 with w = 2 gives 0.25, so x = 8
  // adds 2 to the sum.
  const float scale = weight / w;
  sum.x += x * scale;
  sum.y += y * scale;
  sum.z += z * scale;
}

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
        // A negative index ends the list, so used influences must be packed at the front; one
        // placed after it is ignored.
        break;
      }
      if (!Check(influence.bone < boneCount)) {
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
  MatrixMultiply(boneMatrix, boneWorld, skinInverse);
  // Both factors are free of translation, so the product is too, and a normal is turned without
  // being shifted by the bone's position.
  MatrixMultiply(boneRotation, WithoutTranslation(boneWorld), skinRotationInverse);
}
