#pragma once
// HashName: the 32-bit identifier of a name.
//
// Adler-32 over the name's bytes with both running sums starting at 0 (not 1
// as in RFC 1950). Menu items, labels, events and design kinds are compared
// by these values. constexpr, so fixed identifiers cost nothing at start-up.
#include "core/Types.h"

constexpr uint32 HashName(int32 length, const char* bytes) {
  if (bytes == nullptr) {
    return 1;
  }
  constexpr uint32 kModulus = 65521;
  uint32 a = 0;
  uint32 b = 0;
  for (int32 i = 0; i < length; ++i) {
    a = (a + static_cast<uint8>(bytes[i])) % kModulus;
    b = (b + a) % kModulus;
  }
  return b * 65536u + a;
}

// The hash of a NUL-terminated name.
constexpr uint32 HashName(const char* name) {
  if (name == nullptr) {
    return 1;
  }
  int32 length = 0;
  while (name[length] != '\0') {
    ++length;
  }
  return HashName(length, name);
}
