#include "media/ResImage.h"

#include <utility>

#include "core/Log.h"
#include "media/ByteReader.h"

void RegisterImageResourceKind() {
  static const bool registered = TResManager::Instance().RegisterCreator<TResImage>(TResImage::kVersion, "Image");
  (void)registered;
}

void TResImage::Load(TFileReader& reader) {
  TArray<uint8> bytes;
  reader.ReadRemaining(bytes);  // a failed read leaves no bytes: refused below
  LoadFromMemory(bytes.Data(), bytes.Count(), reader.GetFileName().CStr());
}

bool TResImage::LoadFromMemory(const uint8* bytes, int32 size, const char* fileName) {
  width = height = thirdValue = sizeInBytes = 0;
  pixels.Clear();
  TByteReader reader(bytes, size);
  int32 w = 0;
  int32 h = 0;
  int32 third = 0;
  if (!reader.ReadValue(w, "the width") || !reader.ReadValue(h, "the height") ||
      !reader.ReadValue(third, "the third value")) {
    LogPrintf("TResImage::Load: %s is not a usable image (%s)", fileName, reader.GetProblem().CStr());
    return false;
  }
  // The pixel count of two positive int32 fits 64 bits, but three bytes a
  // pixel may not: the count is compared with what the file can hold instead.
  const int32 remaining = reader.Remaining();
  if (w <= 0 || h <= 0 || int64(w) * int64(h) > int64(remaining / 3)) {
    LogPrintf("TResImage::Load: %s is not a usable image (%i x %i pixels, 3 bytes each, in a file of %i more bytes)",
              fileName, w, h, remaining);
    return false;
  }
  const int64 needed = int64(w) * int64(h) * 3;
  TArray<uint8> block;
  block.SetCount(int32(needed));
  reader.Read(block.Data(), int32(needed), "the pixels");
  width = w;
  height = h;
  thirdValue = third;
  sizeInBytes = int32(needed);
  pixels = std::move(block);
  return true;
}
