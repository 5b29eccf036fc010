#pragma once
// Vector views of a mesh vertex's position and normal, for code that does
// its arithmetic in TVec3 while the vertex keeps the device's flat layout.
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
