/*
 * Writes generated files so that a rebuild with unchanged content leaves them untouched. Text and
 * textures are both turned into one block of bytes and handed to WriteBytes, which compares them
 * with the file on disk before writing. New content goes to a neighbouring ".part" file that is
 * then renamed over the target, so a reader meets the old file or the new one.
 */
#include "tools/DataFiles.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace databuild {

namespace fs = std::filesystem;

bool WriteBytes(const fs::path& path, const void* bytes, size_t size) {
  {
    // The inner scope closes this stream before the rename, since Windows can refuse to replace a
    // file that is still open.
    std::ifstream old(path, std::ios::binary);
    const std::string held((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (old.is_open() && held.size() == size && std::memcmp(held.data(), bytes, size) == 0) {
      return true;
    }
  }
  const fs::path temporary = path.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
    if (!out.good()) {
      std::fprintf(stderr, "build-data: could not write %s\n", path.string().c_str());
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    std::fprintf(stderr, "build-data: could not write %s: %s\n", path.string().c_str(), error.message().c_str());
    return false;
  }
  return true;
}

// The 128-byte header (magic and DDS_HEADER with its pixel format), then the
// pixels.
bool WriteDds(const fs::path& path, int32 width, int32 height, const std::vector<uint32>& argb) {
  enum : uint32 {
    kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
    kAlphaPixels = 0x1, kRgb = 0x40, kTexture = 0x1000
  };
  // 32 words of 4 bytes make the 128 bytes; words not set below stay zero.
  uint32 header[32] = {};
  header[0] = 0x20534444u;  // "DDS "
  header[1] = 124;          // header size
  header[2] = kCaps | kHeight | kWidth | kPitch | kPixelFormat;
  header[3] = uint32(height);
  header[4] = uint32(width);
  // Bytes per row: a width of 64 gives 256.
  header[5] = uint32(width) * 4;  // pitch
  header[19] = 32;                // pixel format size
  header[20] = kRgb | kAlphaPixels;
  header[22] = 32;  // bits per pixel
  header[23] = 0x00ff0000u;
  header[24] = 0x0000ff00u;
  header[25] = 0x000000ffu;
  header[26] = 0xff000000u;
  header[27] = kTexture;
  std::vector<uint8> bytes(sizeof(header) + argb.size() * 4);
  std::memcpy(bytes.data(), header, sizeof(header));
  std::memcpy(bytes.data() + sizeof(header), argb.data(), argb.size() * 4);
  return WriteBytes(path, bytes.data(), bytes.size());
}

bool WriteText(const fs::path& path, const std::string& text) {
  return WriteBytes(path, text.data(), text.size());
}

}  // namespace databuild
