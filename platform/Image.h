#pragma once
// Image files: DDS through our own reader, PNG, BMP and the other common
// formats through stb; PNG writing. Pixels are in the device's formats
// (Gpu.h), rows top-down, levels packed one after another.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Gpu.h"

namespace platform {

struct TImage {
  int32_t width = 0;
  int32_t height = 0;
  TGpuFormat format = TGpuFormat::ARGB8;
  int32_t levelCount = 0;  // DDS files may bring a mip chain; others have 1
  std::vector<uint8_t> bytes;

  // Offset and size of a level inside `bytes`.
  uint32_t LevelOffset(int32_t level) const;
  uint32_t LevelBytes(int32_t level) const;
  int32_t LevelWidth(int32_t level) const;
  int32_t LevelHeight(int32_t level) const;
};

// Decodes a file's bytes: DDS when they start with "DDS ", else whatever stb
// reads (PNG, BMP, TGA, JPEG...). stb images become ARGB8 when they carry
// alpha, XRGB8 in colour without alpha and L8 in grey without alpha.
// False, with the reason in `error`, for anything it cannot read safely.
bool DecodeImage(const uint8_t* data, size_t size, TImage* image, std::string* error);
bool ReadImageFile(const char* path, TImage* image, std::string* error);

// Reads an image file and scales it (stb's default filter) to exactly
// width × height pixels of the format (ARGB8, XRGB8 or L8), as pixels for
// level 0.
bool ReadImageFileScaled(const char* path, TGpuFormat format, int32_t width, int32_t height,
                         std::vector<uint8_t>* pixels, std::string* error);

// Level-0 pixels of ARGB8 (RGBA), XRGB8 (RGB) or L8 (grey) as the bytes of a
// PNG file, for writers that put files in place whole or not at all.
bool EncodePng(TGpuFormat format, int32_t width, int32_t height, const void* pixels, std::vector<uint8_t>* png,
               std::string* error);

// The same as the bytes of a BMP file (24-bit, or 32-bit with alpha).
bool EncodeBmp(TGpuFormat format, int32_t width, int32_t height, const void* pixels, std::vector<uint8_t>* bmp,
               std::string* error);

// Writes level-0 pixels of ARGB8 (RGBA), XRGB8 (RGB) or L8 (grey) as PNG.
bool WritePngFile(const char* path, TGpuFormat format, int32_t width, int32_t height, const void* pixels,
                  std::string* error);

}  // namespace platform
