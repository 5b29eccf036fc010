// Fuzz target: image files are outside bytes. Whatever they hold, decoding
// either fails with a reason or yields pixels that match the stated size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::TImage image;
  std::string error;
  if (platform::DecodeImage(data, size, &image, &error)) {
    if (image.bytes.size() != image.LevelOffset(image.levelCount)) {
      std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
