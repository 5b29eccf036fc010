#pragma once
// The processor side of skinning: each vertex of a skinned mesh follows up to
// four bones. Kept apart from the device buffers so that the scene instance,
// the benchmarks and the tests share one loop.
#include "core/Matrix.h"
#include "core/Types.h"
#include "media/Scene.h"
#include "media/DeviceBuffer.h"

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
