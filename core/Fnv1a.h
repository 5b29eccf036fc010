#pragma once
// FNV-1a, 64 bits: a fingerprint of bytes that can be folded on as more come
// (start from kFnv1aStart). Not for security; two different inputs rarely
// share one.
#include "core/Types.h"

constexpr uint64 kFnv1aStart = 0xcbf29ce484222325ull;

inline uint64 FoldFnv1a(uint64 hash, const void* bytes, int32 count) {
  const uint8* p = static_cast<const uint8*>(bytes);
  for (int32 i = 0; i < count; ++i) {
    hash = (hash ^ p[i]) * 0x100000001b3ull;
  }
  return hash;
}
