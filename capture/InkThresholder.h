#pragma once
// Separating the player's ink from the paper in a rectified page image.
//
// Dark and grey pixels are ink, light or coloured ones paper. The five red
// registration dots are painted out, uneven lighting is flattened against a
// coarse grid of local paper levels, and the result is binarised with a
// threshold chosen from its histogram. The same chooser splits red from
// background in the dot detector.
#include "core/Array.h"
#include "core/Types.h"

// The threshold of a 256-bin histogram: the mean of the Otsu split and the
// minimum-error split. -1 for an empty histogram.
int32 ChooseThreshold(const double histogram[256]);

// The image area of one printed dot, listed once so that each page only
// visits those pixels.
struct TDotDisk {
  static constexpr int32 kMaxPixels = 10000;

  int32 radius = 0;
  int32 count = 0;
  int32 pixels[kMaxPixels];  // y * width + x
};

class TInkThresholder {
 public:
  static constexpr int32 kDotDiskCount = 5;
  static constexpr int32 kCellsPerSide = 16;

  TInkThresholder() = default;
  TInkThresholder(const TInkThresholder&) = delete;
  TInkThresholder& operator=(const TInkThresholder&) = delete;

  // Sets the image size (square pages: 1024 for a scan, 256 for the preview)
  // and lists the pixels of the five dot disks.
  void Init(int32 w, int32 h);

  // pixels: width * height words of a 32-bit page image, bytes blue, green,
  // red, alpha in memory (rows from the top); output: the page mask, 255 for
  // paper and 0 for ink. A count other than width * height raises the check
  // flag; a larger array is processed over its first width * height
  // elements, a smaller one is not processed (the mask it can hold is made
  // all paper) and -1 is returned. Returns the threshold.
  int32 Process(const uint32* pixels, int32 pixelCount, uint8* output, int32 outputCount);
  int32 Process(const TArray<uint32>& pixels, TArray<uint8>& output) {
    return Process(pixels.Data(), pixels.Count(), output.Data(), output.Count());
  }

  // The last step of Process: histogram without the dot pixels, threshold,
  // then every byte becomes ink or paper in place. Returns the threshold.
  int32 Binarize(uint8* bytes);

  // The steps of Process before Binarize, public for tests: the ink value of
  // every pixel, the dot disks painted with their brightest value, and the
  // lighting flattened against the cells' paper levels.
  void ComputeInkValues(const uint32* pixels, uint8* values) const;
  void PaintOutDots(uint8* values) const;
  void FlattenLighting(uint8* values) const;

  int32 width = 0;
  int32 height = 0;
  uint8 inkValue = 0;
  uint8 paperValue = 255;
  TDotDisk dotDisks[kDotDiskCount];
  int32 dotDiskCount = 0;

 private:
  void BuildDotDisk(TDotDisk& disk, int32 cx, int32 cy, int32 r) const;
};
