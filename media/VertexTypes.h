#pragma once
// The two vertex records of the game's meshes and quads, laid out as the
// files and the device buffers hold them.
#include "core/Types.h"
#include "core/Vector.h"

// 24 bytes: position, ARGB colour, texture coordinate. Quads and fonts.
struct TVert {
  TVec3 position;
  uint32 color = 0;
  float u = 0.0f;
  float v = 0.0f;
};
static_assert(sizeof(TVert) == 24, "TVert is 24 bytes");

// 36 bytes: position, normal, ARGB colour, texture coordinate. Scene meshes,
// dynamic meshes, particles, the level's ground and platforms.
struct TVertWithNorm {
  TVec3 position;
  TVec3 normal;
  uint32 color = 0;
  float u = 0.0f;
  float v = 0.0f;
};
static_assert(sizeof(TVertWithNorm) == 36, "TVertWithNorm is 36 bytes");
