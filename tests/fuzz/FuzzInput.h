#pragma once
// The input of a fuzz target as the file its loader reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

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

// The file a target's loader reads each input from: "<stem>.<pid><extension>"
// in the working folder, so runs side by side never share one. Set once by
// UseFuzzInputFile, it is removed when the run ends.
inline std::string& FuzzInputPath() {
  static std::string path;
  return path;
}

inline void UseFuzzInputFile(const char* stem, const char* extension) {
  FuzzInputPath() = std::string(stem) + "." + std::to_string(::getpid()) + extension;
  std::atexit([] { std::remove(FuzzInputPath().c_str()); });
}

// Writes the input to FuzzInputPath(); false when it is over 1 MB (such
// inputs only slow the run) or the write fails, and the input is skipped.
inline bool WriteFuzzInput(const uint8_t* data, size_t size) {
  return size <= (size_t(1) << 20) && WriteInputFile(FuzzInputPath(), data, size);
}
