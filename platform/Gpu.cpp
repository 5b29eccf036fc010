/*
 * Size arithmetic shared by code that stores or uploads pixels and vertices: bytes per pixel and
 * per mip level, the length and sides of a mip chain, and vertex strides. The functions hold no
 * state.
 */
#include "platform/Gpu.h"

namespace platform {

int32_t GpuBytesPerPixel(TGpuFormat format) {
  switch (format) {
    case TGpuFormat::ARGB8:
    case TGpuFormat::XRGB8:
    case TGpuFormat::RG16F:
      return 4;
    case TGpuFormat::L8:
      return 1;
    case TGpuFormat::DXT1:
    case TGpuFormat::DXT5:
      // Block formats have no whole byte count per pixel, so 0 marks them and GpuLevelBytes sizes
      // them by blocks instead.
      return 0;
  }
  return 0;
}

uint32_t GpuLevelBytes(TGpuFormat format, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) {
    return 0;
  }
  if (format == TGpuFormat::DXT1 || format == TGpuFormat::DXT5) {
    // Blocks of 4 × 4 pixels: 8 bytes in DXT1, 16 in DXT5.
    const uint32_t blocks = static_cast<uint32_t>((width + 3) / 4) * static_cast<uint32_t>((height + 3) / 4);
    return blocks * (format == TGpuFormat::DXT1 ? 8u : 16u);
  }
  return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) *
         static_cast<uint32_t>(GpuBytesPerPixel(format));
}

int32_t GpuFullMipCount(int32_t width, int32_t height) {
  int32_t levels = 1;
  // Each side stops at 1 while the other goes on halving: 8 × 2 gives 4 × 1, 2 × 1, 1 × 1, so 4
  // levels.
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}

int32_t GpuLevelSize(int32_t size, int32_t level) {
  const int32_t value = size >> level;
  return value > 0 ? value : 1;
}

int32_t GpuVertexStride(TGpuVertexFormat format) {
  switch (format) {
    case TGpuVertexFormat::XYZ:
      return 12;
    case TGpuVertexFormat::XYZ_DIFFUSE_TEX1:
      return 24;
    case TGpuVertexFormat::XYZ_NORMAL_DIFFUSE_TEX1:
      return 36;
  }
  return 0;
}

}  // namespace platform
