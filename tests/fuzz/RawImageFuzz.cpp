// libFuzzer target: the bytes after a raw image's version word, read the way
// TResImage::Load reads them. A refused file must leave an empty image; an
// accepted one a pixel block exactly as large as its sizes say, inside the
// input.
#include <cstddef>
#include <cstdint>

#include "core/Log.h"
#include "media/ResImage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CloseLogFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) {
    return 0;
  }
  TResImage image;
  const bool accepted = image.LoadFromMemory(data, int32(size), "fuzz.img");
  if (accepted) {
    const int64 bytes = int64(image.width) * int64(image.height) * 3;
    if (image.width <= 0 || image.height <= 0 || bytes != image.sizeInBytes || image.pixels.Count() != bytes ||
        bytes + 12 > int64(size)) {
      __builtin_trap();
    }
    // Every byte of the block is readable.
    uint32_t sum = 0;
    for (int32 i = 0; i < image.pixels.Count(); ++i) {
      sum += image.pixels[i];
    }
    (void)sum;
  } else if (image.width != 0 || image.height != 0 || image.sizeInBytes != 0 || image.pixels.Count() != 0) {
    __builtin_trap();
  }
  return 0;
}
