#pragma once
// TBodyFile: the contents of a character body mesh file ("Body-<name>.msh"),
// little-endian: the magic 'B', 'O', 'D', 0; version 1; the vertex count and
// 36-byte vertices; the reference-point count (one per vertex) and float3
// points; the index count and 16-bit indices of a triangle list.
//
// A body file is the player's saved work read back at start-up: outside
// bytes. Parse checks everything before the caller replaces a live body.
#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/DeviceBuffer.h"

// The contents of a body mesh file.
struct TBodyFile {
  static constexpr char kMagic[4] = {'B', 'O', 'D', 0};
  static constexpr int32 kVersion = 1;
  static constexpr int32 kMaxVertices = 65535;

  TArray<TVertWithNorm> vertices;
  TArray<TVec3> referencePoints;  // one per vertex
  TArray<uint16> indices;         // a triangle list

  // The file's bytes.
  void Write(TArray<uint8>& out) const;
  // Reads and checks a whole file: magic, version, 0 < vertex count <= 65535,
  // one reference point per vertex, a triangle list whose indices lie below
  // the vertex count, finite numbers and exactly the bytes the counts
  // announce. False with the fault in problem; this record is then empty.
  bool Parse(const uint8* bytes, int32 size, TString& problem);
};

