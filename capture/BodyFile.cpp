/*
 * Turns a character body mesh into a flat run of bytes and back. Write emits the fields in one
 * fixed order and Parse reads them in the same order, so a change to one has to be matched in the
 * other. Parse gathers everything in a separate record and moves it into the object only after the
 * last check. StampOf computes the value that ties a mesh to the bytes of its texture.
 */
#include "capture/BodyFile.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/Fnv1a.h"
#include "media/ByteReader.h"
#include "media/ByteWriter.h"

namespace {

bool IsFinite(const TVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Nothing is checked here, so the record must already keep the rules Parse enforces or it cannot
// be read back. The stamp has to stay last, because Parse recognises it by the number of bytes
// left over.
void TBodyFile::Write(TArray<uint8>& out) const {
  out.Clear();
  TByteWriter writer(out);
  writer.Bytes(kMagic, 4);
  writer.Value(kVersion);
  writer.Array(vertices);
  writer.Array(referencePoints);
  writer.Array(indices);
  if (hasTextureStamp) {
    writer.Bytes(kStampTag, 4);
    writer.Value(textureStamp.size);
    writer.Value(textureStamp.hash);
  }
}

TBodyFile::TTextureStamp TBodyFile::StampOf(const uint8* bytes, int32 size) {
  TTextureStamp stamp;
  stamp.size = size;
  stamp.hash = FoldFnv1a(kFnv1aStart, bytes, size);
  return stamp;
}

// The old contents go first and the new ones gather in a local record, so every early return
// leaves this object empty.
bool TBodyFile::Parse(const uint8* bytes, int32 size, TString& problem) {
  vertices.Clear();
  referencePoints.Clear();
  indices.Clear();
  hasTextureStamp = false;
  textureStamp = TTextureStamp();
  TBodyFile read;
  TByteReader reader(bytes, size);
  char magic[4] = {};
  int32 version = 0;
  const auto fail = [&](const TString& why) {
    problem = why;
    return false;
  };
  if (!reader.Read(magic, 4, "the magic") || !reader.ReadValue(version, "the version")) {
    return fail(reader.GetProblem());
  }
  if (std::memcmp(magic, kMagic, 4) != 0) {
    return fail("not a body file (wrong magic)");
  }
  if (version != kVersion) {
    return fail(TString::Formatted("version %i, only %i is read", version, kVersion));
  }
  // Every count is checked against the bytes that remain before anything is
  // sized by it.
  if (!reader.ReadArray(read.vertices, "the vertex count", "the vertices") ||
      !reader.ReadArray(read.referencePoints, "the reference point count", "the reference points") ||
      !reader.ReadArray(read.indices, "the index count", "the indices")) {
    return fail(reader.GetProblem());
  }
  const int32 nv = read.vertices.Count();
  // The upper limit keeps each vertex within reach of a 16-bit index: with 65535 vertices the
  // highest index is 65534.
  if (nv <= 0 || nv > kMaxVertices) {
    return fail(TString::Formatted("%i vertices (1 to %i are allowed)", nv, kMaxVertices));
  }
  if (read.referencePoints.Count() != nv) {
    return fail(TString::Formatted("%i reference points for %i vertices", read.referencePoints.Count(), nv));
  }
  if (read.indices.IsEmpty() || read.indices.Count() % 3 != 0) {
    return fail(TString::Formatted("%i indices do not make a triangle list", read.indices.Count()));
  }
  constexpr int32 kStampBytes = 4 + 4 + 8;
  // With exactly 16 bytes left the three reads below cannot run short, so their results go
  // unchecked. No bytes left means a file without a stamp, and any other remainder, say 15, is
  // refused.
  if (reader.Remaining() == kStampBytes) {
    char tag[4] = {};
    reader.Read(tag, 4, "the texture stamp");
    reader.ReadValue(read.textureStamp.size, "the texture size");
    reader.ReadValue(read.textureStamp.hash, "the texture hash");
    if (std::memcmp(tag, kStampTag, 4) != 0 || read.textureStamp.size <= 0) {
      return fail("the bytes after the indices are no texture stamp");
    }
    read.hasTextureStamp = true;
  } else if (reader.Remaining() != 0) {
    return fail(TString::Formatted("%i bytes after the indices", reader.Remaining()));
  }
  for (const uint16 index : read.indices) {
    if (index >= nv) {
      return fail(TString::Formatted("index %i is not below the vertex count %i", int32(index), nv));
    }
  }
  for (int32 v = 0; v < nv; ++v) {
    const TVertWithNorm& vertex = read.vertices[v];
    const bool finite = IsFinite(TVec3{vertex.x, vertex.y, vertex.z}) &&
                        IsFinite(TVec3{vertex.nx, vertex.ny, vertex.nz}) && std::isfinite(vertex.u) &&
                        std::isfinite(vertex.v) && IsFinite(read.referencePoints[v]);
    if (!finite) {
      return fail(TString::Formatted("vertex %i holds a number that is not finite", v));
    }
  }
  *this = std::move(read);
  return true;
}

