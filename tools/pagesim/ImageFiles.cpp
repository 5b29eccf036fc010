/*
 * Moves pictures between files and tightly packed 8-bit arrays. Loading goes through the
 * platform's reader and brings grey and colour pictures alike to three-channel RGB, the layout the
 * resizer works on. WritePng encodes into memory first and then stores the bytes with stdio, so a
 * failing disk can be explained with the system's own reason; the JPEG writer lets stb open the
 * file and can only log the path.
 */
#include "tools/pagesim/ImageFiles.h"

#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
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
  // Only now is image touched, so a failed load leaves the caller's picture as it was.
  image.width = w;
  image.height = h;
  image.channels = 3;
  image.bytes.SetCount(w * h * 3);
  uint8* out = image.bytes.Data();
  const uint8* in = decoded.bytes.data();
  for (int32 i = 0; i < w * h; ++i) {
    // Grey has one byte a pixel, spread over all three channels; the others have four, reversed
    // and stripped of the last, so 10, 20, 30, 255 becomes 30, 20, 10.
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
  // out must not be the same object as in: its size is overwritten before in's is read.
  out.width = width;
  out.height = height;
  out.channels = 3;
  out.bytes.SetCount(width * height * 3);
  if (in.width == width && in.height == height) {
    std::memcpy(out.bytes.Data(), in.bytes.Data(), size_t(width) * size_t(height) * 3);
    return;
  }
  // The zero strides tell stb that the rows follow each other without padding.
  stbir_resize_uint8(in.bytes.Data(), in.width, in.height, 0, out.bytes.Data(), width, height, 0, 3);
}

namespace {

// Writes the bytes into a new file; on failure says why (the system's
// reason: no permission, no space, no such folder).
bool WriteFileBytes(const char* path, const TArray<uint8>& bytes, TString* reason) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    // Copied at once, before another call can change errno.
    const int code = errno;
    if (reason != nullptr) {
      *reason = std::strerror(code);
    }
    return false;
  }
  const bool written = std::fwrite(bytes.Data(), 1, size_t(bytes.Count()), file) == size_t(bytes.Count());
  const int writeCode = errno;
  // fclose flushes what stdio still buffers, so a full disk may show only here. It runs after a
  // failed write too, which keeps the handle from leaking, and may change errno, hence the copy
  // above.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    if (reason != nullptr) {
      *reason = std::strerror(!written ? writeCode : errno);
    }
    return false;
  }
  return true;
}

}  // namespace

bool WritePng(const char* path, int32 width, int32 height, int32 channels, const uint8* bytes, TString* reason) {
  TArray<uint8> png;
  // Captures nothing, so it converts to the plain function pointer stb expects; the array travels
  // through context. stb may deliver the file in several pieces, each added at the old end.
  auto append = [](void* context, void* data, int size) {
    TArray<uint8>& out = *static_cast<TArray<uint8>*>(context);
    const int32 at = out.Count();
    out.SetCount(at + size);
    std::memcpy(out.Data() + at, data, size_t(size));
  };
  if (stbi_write_png_to_func(append, &png, width, height, channels, bytes, width * channels) == 0) {
    if (reason != nullptr) {
      *reason = "the picture could not be encoded";
    }
    LogPrintf("WritePng(): cannot encode \"%s\".", path);
    return false;
  }
  // Collected even when the caller passes no reason, because the log line needs it.
  TString why;
  if (!WriteFileBytes(path, png, &why)) {
    LogPrintf("WritePng(): cannot write \"%s\": %s", path, why.CStr());
    if (reason != nullptr) {
      *reason = why;
    }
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

bool WriteBgraPng(const char* path, int32 width, int32 height, const uint32* pixels, TString* reason) {
  // Those words are the platform's XRGB8 pixels; its PNG writer drops alpha.
  std::string error;
  if (!platform::WritePngFile(path, platform::TGpuFormat::XRGB8, width, height, pixels, &error)) {
    LogPrintf("WriteBgraPng(): cannot write \"%s\": %s", path, error.c_str());
    if (reason != nullptr) {
      *reason = error.c_str();
    }
    return false;
  }
  return true;
}

}  // namespace pagesim
