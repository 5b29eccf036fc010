#include "tools/pagesim/ImageFiles.h"

#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstring>
#include <string>

#include "core/Log.h"
#include "platform/Image.h"

namespace pagesim {

bool LoadRgbImage(const char* path, TImage& image, TString& error) {
  // The platform's reader refuses damaged files and absurd sizes before
  // decoding anything.
  platform::TImage decoded;
  std::string reason;
  if (!platform::ReadImageFile(path, &decoded, &reason)) {
    error = TString::Formatted("cannot read image \"%s\": %s", path, reason.c_str());
    return false;
  }
  const bool grey = decoded.format == platform::TGpuFormat::L8;
  if (!grey && decoded.format != platform::TGpuFormat::ARGB8 && decoded.format != platform::TGpuFormat::XRGB8) {
    error = TString::Formatted("cannot read image \"%s\": not a photo (compressed or float texture)", path);
    return false;
  }
  const int32 w = decoded.width, h = decoded.height;
  image.width = w;
  image.height = h;
  image.channels = 3;
  image.bytes.SetCount(w * h * 3);
  uint8* out = image.bytes.Data();
  const uint8* in = decoded.bytes.data();
  for (int32 i = 0; i < w * h; ++i) {
    if (grey) {
      out[i * 3 + 0] = out[i * 3 + 1] = out[i * 3 + 2] = in[i];
    } else {
      // Words of blue, green, red, alpha in memory.
      out[i * 3 + 0] = in[i * 4 + 2];
      out[i * 3 + 1] = in[i * 4 + 1];
      out[i * 3 + 2] = in[i * 4 + 0];
    }
  }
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

bool WriteJpeg(const char* path, int32 width, int32 height, const uint8* rgb, int32 quality) {
  if (stbi_write_jpg(path, width, height, 3, rgb, quality) == 0) {
    LogPrintf("WriteJpeg(): cannot write \"%s\".", path);
    return false;
  }
  return true;
}

bool WriteBgraPng(const char* path, int32 width, int32 height, const uint32* pixels) {
  // Those words are the platform's XRGB8 pixels; its PNG writer drops alpha.
  std::string error;
  if (!platform::WritePngFile(path, platform::TGpuFormat::XRGB8, width, height, pixels, &error)) {
    LogPrintf("WriteBgraPng(): cannot write \"%s\": %s", path, error.c_str());
    return false;
  }
  return true;
}

}  // namespace pagesim
