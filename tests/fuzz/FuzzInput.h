#pragma once
// The input of a fuzz target as the file its loader reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes the bytes to path, replacing it; false when that fails (the input
// is then skipped).
inline bool WriteInputFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}
