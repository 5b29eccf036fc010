#pragma once
// Image files for the test support and the scan harness: PNG or JPEG in, PNG
// out, so a person can look at what the tests and the harness saw.
#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"

namespace pagesim {

// An 8-bit image of 1, 3 or 4 channels, rows top first.
struct TImage {
  int32 width = 0;
  int32 height = 0;
  int32 channels = 0;
  TArray<uint8> bytes;
};

// Reads a PNG or JPEG (any picture the platform's image reader takes) as
// RGB. On failure returns false and puts the reason into error.
bool LoadRgbImage(const char* path, TImage& image, TString& error);

// Scales an RGB image to width x height.
void ResizeRgb(const TImage& in, int32 width, int32 height, TImage& out);

// Writes rows-top-first bytes of 1 (grey), 3 (RGB) or 4 channels as PNG.
// On failure logs and, when reason is given, puts the system's reason there.
bool WritePng(const char* path, int32 width, int32 height, int32 channels, const uint8* bytes,
              TString* reason = nullptr);

// Writes rows-top-first RGB bytes as a JPEG of the given quality (1..100).
bool WriteJpeg(const char* path, int32 width, int32 height, const uint8* rgb, int32 quality);

// Writes 32-bit words whose bytes are blue, green, red, alpha in memory (a
// render-target read-back) as an RGB PNG. Failures as for WritePng.
bool WriteBgraPng(const char* path, int32 width, int32 height, const uint32* pixels, TString* reason = nullptr);

}  // namespace pagesim
