/*
 * Packs a DDS file as thirty-two 32-bit words followed by the caller's pixel bytes. The small
 * format functions each fill a PixelFormat, and Make copies it into the header beside the sizes.
 * Pixel data is appended as given, so the caller supplies the bytes for every mip level and face
 * that the header announces.
 */
#pragma once
// Builds DDS files in memory for tests: the 128-byte header and the pixels.
#include <cstdint>
#include <cstring>
#include <vector>

namespace ddsfile {

constexpr uint32_t kFourCC = 0x4;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kAlpha = 0x1;
constexpr uint32_t kLuminance = 0x20000;

// The first character lands in the lowest byte: "DXT1" gives 0x31545844. Going through uint8_t
// stops characters above 0x7F from sign-extending over the others.
constexpr uint32_t FourCC(const char* text) {
  return uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) | (uint32_t(uint8_t(text[2])) << 16) |
         (uint32_t(uint8_t(text[3])) << 24);
}

struct PixelFormat {
  uint32_t flags = 0;
  uint32_t fourCC = 0;
  uint32_t bits = 0;
  uint32_t r = 0, g = 0, b = 0, a = 0;
};

inline PixelFormat Argb32() { return {kRgb | kAlpha, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}; }
inline PixelFormat Xrgb32() { return {kRgb, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}; }
inline PixelFormat Abgr32() { return {kRgb | kAlpha, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}; }
inline PixelFormat Rgb24() { return {kRgb, 0, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}; }
inline PixelFormat L8() { return {kLuminance, 0, 8, 0xFF, 0, 0, 0}; }
inline PixelFormat Compressed(const char* code) { return {kFourCC, FourCC(code), 0, 0, 0, 0, 0}; }

inline std::vector<uint8_t> Make(uint32_t width, uint32_t height, const PixelFormat& pf,
                                 const std::vector<uint8_t>& pixels, uint32_t mipCount = 0, uint32_t caps2 = 0) {
  // Word i sits at byte offset 4 * i; words not set below stay zero.
  uint32_t header[32] = {};
  header[0] = 0x20534444;  // "DDS "
  // The 128 bytes less the four of the magic.
  header[1] = 124;
  header[2] = 0x1 | 0x2 | 0x4 | 0x1000 | (mipCount > 0 ? 0x20000u : 0u);
  header[3] = height;
  header[4] = width;
  header[7] = mipCount;
  header[19] = 32;
  header[20] = pf.flags;
  header[21] = pf.fourCC;
  header[22] = pf.bits;
  header[23] = pf.r;
  header[24] = pf.g;
  header[25] = pf.b;
  header[26] = pf.a;
  header[27] = 0x1000;
  header[28] = caps2;
  std::vector<uint8_t> file(sizeof(header));
  std::memcpy(file.data(), header, sizeof(header));
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

}  // namespace ddsfile
