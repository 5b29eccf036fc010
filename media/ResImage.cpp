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
  // Checked in 64 bits: sizes from a damaged file may overflow the product.
  const int64 needed = int64(w) * int64(h) * 3;
  if (w <= 0 || h <= 0 || needed > int64(reader.Remaining())) {
    LogPrintf("TResImage::Load: %s is not a usable image (%i x %i pixels need %lli bytes, the file holds %i)",
              fileName, w, h, static_cast<long long>(needed), reader.Remaining());
    return false;
  }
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
