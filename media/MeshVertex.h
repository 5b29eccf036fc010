#pragma once
// Vector views of a mesh vertex's position and normal, for code that does
// its arithmetic in TVec3 while the vertex keeps the device's flat layout.
#include <algorithm>
#include <cmath>

#include "core/Vector.h"
#include "media/DeviceBuffer.h"

inline TVec3 VertPosition(const TVertWithNorm& v) { return {v.x, v.y, v.z}; }
inline TVec3 VertNormal(const TVertWithNorm& v) { return {v.nx, v.ny, v.nz}; }

inline void SetVertPosition(TVertWithNorm& v, const TVec3& p) {
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
}

inline void SetVertNormal(TVertWithNorm& v, const TVec3& n) {
  v.nx = n.x;
  v.ny = n.y;
  v.nz = n.z;
}

// The bounding sphere every mesh keeps for culling: centred on the mean of
// the positions, reaching the farthest one. No vertices give (0, 0, 0) and 0.
inline void ComputeBoundingSphere(const TVertWithNorm* vertices, int32 count, TVec3& centre, float& radius) {
  centre = TVec3{};
  radius = 0.0f;
  if (count <= 0 || vertices == nullptr) {
    return;
  }
  for (int32 i = 0; i < count; ++i) {
    centre += VertPosition(vertices[i]);
  }
  centre = centre * (1.0f / float(count));
  float radiusSq = 0.0f;
  for (int32 i = 0; i < count; ++i) {
    radiusSq = std::max(radiusSq, Vec3DistanceSq(VertPosition(vertices[i]), centre));
  }
  radius = std::sqrt(radiusSq);
}
