#pragma once
// TResImage: an uncompressed 24-bit picture kept in system memory and never
// uploaded to the device (the boss stage's puzzle fax, "BossPuzzle.img").
// A resource of kind "Image", whose files start with version word 1:
//
//   int32 version = 1; int32 width; int32 height; int32 third value (kept, unused)
//   uint8 pixels[width * height * 3]     -- one block, no row padding
//
// Users read width, height and the pixel block directly. A file whose sizes
// are not positive, or that is shorter than its sizes promise, is refused with
// a log line and leaves an empty image (no pixels, sizes 0).
#include "core/Array.h"
#include "core/Resource.h"
#include "core/Types.h"

class TResImage : public TResBase {
 public:
  static constexpr int32 kVersion = 1;

  TResImage() = default;
  ~TResImage() override = default;

  void Load(TFileReader& reader) override;
  void Unload() override {}

  // The same from bytes that follow the version word; false when refused.
  bool LoadFromMemory(const uint8* bytes, int32 size, const char* fileName);

  int32 width = 0;
  int32 height = 0;
  int32 thirdValue = 0;
  int32 sizeInBytes = 0;  // width × height × 3
  TArray<uint8> pixels;
};

// Registers the "Image" kind with the resource manager (once; later calls do
// nothing).
void RegisterImageResourceKind();
