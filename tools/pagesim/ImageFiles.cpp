#include "tools/pagesim/ImageFiles.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstring>

#include "core/Log.h"

namespace pagesim {

bool LoadRgbImage(const char* path, TImage& image, TString& error) {
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load(path, &w, &h, &n, 3);
  if (pixels == nullptr) {
    const char* reason = stbi_failure_reason();
    error = TString::Formatted("cannot read image \"%s\": %s", path, reason ? reason : "unknown reason");
    return false;
  }
  if (w <= 0 || h <= 0 || int64(w) * int64(h) > (int64(1) << 28) / 3) {
    stbi_image_free(pixels);
    error = TString::Formatted("cannot read image \"%s\": size %ix%i is out of range", path, w, h);
    return false;
  }
  image.width = w;
  image.height = h;
  image.channels = 3;
  image.bytes.SetCount(w * h * 3);
  std::memcpy(image.bytes.Data(), pixels, size_t(w) * size_t(h) * 3);
  stbi_image_free(pixels);
  return true;
}

void ResizeRgb(const TImage& in, int32 width, int32 height, TImage& out) {
  out.width = width;
  out.height = height;
  out.channels = 3;
  out.bytes.SetCount(width * height * 3);
  if (in.width == width && in.height == height) {
    std::memcpy(out.bytes.Data(), in.bytes.Data(), size_t(width) * size_t(height) * 3);
    return;
  }
  stbir_resize_uint8(in.bytes.Data(), in.width, in.height, 0, out.bytes.Data(), width, height, 0, 3);
}

bool WritePng(const char* path, int32 width, int32 height, int32 channels, const uint8* bytes) {
  if (stbi_write_png(path, width, height, channels, bytes, width * channels) == 0) {
    LogPrintf("WritePng(): cannot write \"%s\".", path);
    return false;
  }
  return true;
}

bool WriteBgraPng(const char* path, int32 width, int32 height, const uint32* pixels) {
  TArray<uint8> rgb;
  rgb.SetCount(width * height * 3);
  uint8* out = rgb.Data();
  for (int32 i = 0; i < width * height; ++i) {
    out[i * 3 + 0] = uint8(pixels[i] >> 16);
    out[i * 3 + 1] = uint8(pixels[i] >> 8);
    out[i * 3 + 2] = uint8(pixels[i]);
  }
  return WritePng(path, width, height, 3, out);
}

}  // namespace pagesim
