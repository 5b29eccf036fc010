#pragma once
// TBodyFile: the contents of a character body mesh file ("Body-<name>.msh"),
// little-endian: the magic 'B', 'O', 'D', 0; version 1; the vertex count and
// 36-byte vertices; the reference-point count (one per vertex) and float3
// points; the index count and 16-bit indices of a triangle list. Files saved
// since the body texture is bound to its mesh end with the texture's stamp:
// 'T', 'E', 'X', 0; the texture file's byte count (int32); a 64-bit FNV-1a
// hash of its bytes. A mesh and a texture from two different saves then no
// longer pass for a pair. Files without the stamp (written before it) read as
// they always did.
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

  static constexpr char kStampTag[4] = {'T', 'E', 'X', 0};

  // What identifies the body texture file saved with a mesh.
  struct TTextureStamp {
    int32 size = 0;
    uint64 hash = 0;
    bool operator==(const TTextureStamp&) const = default;
  };
  // The stamp of a texture file's bytes.
  static TTextureStamp StampOf(const uint8* bytes, int32 size);

  TArray<TVertWithNorm> vertices;
  TArray<TVec3> referencePoints;  // one per vertex
  TArray<uint16> indices;         // a triangle list
  bool hasTextureStamp = false;   // false for files written before the stamp
  TTextureStamp textureStamp;

  // The file's bytes.
  void Write(TArray<uint8>& out) const;
  // Reads and checks a whole file: magic, version, 0 < vertex count <= 65535,
  // one reference point per vertex, a triangle list whose indices lie below
  // the vertex count, finite numbers and exactly the bytes the counts
  // announce, then nothing or a whole texture stamp. False with the fault in
  // problem; this record is then empty.
  bool Parse(const uint8* bytes, int32 size, TString& problem);
};

