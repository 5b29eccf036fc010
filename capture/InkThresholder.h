#pragma once
// Separating the player's ink from the paper in a rectified page image.
//
// Dark and grey pixels are ink, light or coloured ones paper. The five red
// registration dots are painted out, uneven lighting and shadows are
// flattened against the local paper level (the page with its strokes closed
// over), and the result is binarised with a threshold chosen from its
// histogram. The same chooser splits red from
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
  // The paper level is measured in blocks of width / kBlocksPerSide pixels
  // (8 on a scan), at least kMinBlock (4 on the preview); the reaches below
  // are in blocks of a scan and keep their size on the page.
  static constexpr int32 kBlocksPerSide = 128;
  static constexpr int32 kMinBlock = 4;
  // The widest pen stroke the level looks past, in blocks each side: a
  // window of 11 blocks (88 pixels on a scan), twice a 40-pixel marker.
  static constexpr int32 kStrokeReach = 5;
  // How far around the brightest paper is sought for the shadow floor, in
  // blocks each side (128 pixels on a scan).
  static constexpr int32 kPaperReach = 16;
  // The floor as a share of that paper, in 256ths: a third.
  static constexpr int32 kShadowFloor = 85;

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
  // The paper level of every block (block x block pixels, columns x rows
  // of them, the last ones cut by the image's edge), as FlattenLighting
  // lifts the values against it.
  void PaperLevels(const uint8* values, TArray<uint8>& level, int32& block, int32& columns, int32& rows) const;

  int32 width = 0;
  int32 height = 0;
  uint8 inkValue = 0;
  uint8 paperValue = 255;
  TDotDisk dotDisks[kDotDiskCount];
  int32 dotDiskCount = 0;

 private:
  void BuildDotDisk(TDotDisk& disk, int32 cx, int32 cy, int32 r) const;

  // The lighting pass's scratch, kept from page to page: a fresh array
  // each page costs more in clearing than the pass itself on the preview.
  mutable TArray<uint8> m_rowMax;
  mutable TArray<uint8> m_scratch;
  mutable TArray<uint8> m_wide;
  mutable TArray<uint8> m_level;
  mutable TArray<float> m_levelPlusOne;
};
