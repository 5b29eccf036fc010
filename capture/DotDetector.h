#pragma once
// Finding red blobs in a camera frame.
//
// The printed page carries five red registration dots. Each frame the red of
// every pixel is measured, split from the background by a histogram
// threshold, and the red regions are labelled; every blob gets a centre and
// a radius in image units and a verdict on whether it is round and solid
// enough to be a dot. The page pose picks the page's dots among them.
#include "core/Array.h"
#include "core/Types.h"

struct TDotBlob {
  int32 rejected = 0;     // 1 while filling; then 0 for a usable dot, 1 otherwise
  float x = 0.0f;         // pixel sums while filling, then the centre / width
  float y = 0.0f;         // pixel sums while filling, then the centre / height
  float radius = 0.0f;    // pixels while filling, then radius / width
  int32 pixelCount = 0;
  // Over the blob's core (see EvaluateBlob): the red, and the larger of
  // green and blue, both as they would be under white light (balanced by
  // the paper beside the dot).
  float redSum = 0.0f;
  float otherSum = 0.0f;
};

class TDotDetector {
 public:
  static constexpr int32 kWidth = 640;
  static constexpr int32 kHeight = 480;
  static constexpr int32 kFillStackSize = 8192;
  static constexpr int32 kMaxBlobs = 256;
  // Labels are bytes and 0 and 255 are taken, so 254 blobs can be told apart.
  static constexpr int32 kMaxLabels = 254;
  static constexpr uint8 kBackground = 0;
  static constexpr uint8 kUnlabelled = 255;
  // Fragments of one dot that start within this many pixels of a labelled
  // pixel join its blob.
  static constexpr int32 kMergeDistance = 10;
  // A printed dot's green or blue reaches at most this share of its red
  // (see EvaluateBlob).
  static constexpr float kMaxOtherShare = 0.5f;
  // Samples on each of the two circles that find the paper beside a blob,
  // and the least level of every channel a paper colour must reach.
  static constexpr int32 kPaperSamples = 32;
  static constexpr float kLeastPaperLevel = 8.0f;

  // The least threshold a frame's red measure gets, from the measure's
  // histogram: its median plus four times its median absolute deviation,
  // and no less than the reach of the noise's upper tail (see
  // ThresholdFloor): kTailDeviations above the 95th percentile, a
  // deviation being the distance from the 90th percentile to the 95th over
  // kTailQuantileGap (the normal distribution's).
  static constexpr float kTailDeviations = 3.4f;
  static constexpr float kTailQuantileGap = 0.3633f;
  static int32 ThresholdFloor(const double histogram[256]);
  // The value below which the share of the histogram's count lies, the
  // count of each bin spread over its width; 256 past the last bin.
  static float Quantile(const double histogram[256], double total, double share);

  struct TFillEntry {
    int32 x = 0;
    int32 y = 0;
  };

  TDotDetector();
  TDotDetector(const TDotDetector&) = delete;
  TDotDetector& operator=(const TDotDetector&) = delete;

  // frame: width * height pixels of red, green, blue bytes, buffer row 0 at
  // the bottom of the picture (the camera connection's order). A byte count
  // other than width * height * 3 only clears the blobs.
  void Detect(const uint8* frame, int32 byteCount);
  void Detect(const TArray<uint8>& frame) { Detect(frame.Data(), frame.Count()); }

  // Results: blobs[1..blobCount].
  int32 width = kWidth;
  int32 height = kHeight;
  TArray<TFillEntry> fillStack;
  int32 fillStackTop = 0;
  TArray<uint8> labels;
  TDotBlob blobs[kMaxBlobs + 1];  // record k belongs to label k; 0 is unused
  int32 blobCount = 0;

 private:
  void MarkRedPixels(const uint8* frame);
  void LabelBlobs();
  uint8 FindNearbyLabel(int32 x, int32 y) const;
  bool FloodFill(int32 x, int32 y, uint8 label, TDotBlob& blob);
  bool Push(int32 x, int32 y);
  void EvaluateBlob(const uint8* frame, uint8 label, TDotBlob& blob) const;
  // The mean colour of the paper just outside the blob (centre and radius
  // in pixels); false when too little of it is in the frame or it is too
  // dark to tell a colour.
  bool PaperBeside(const uint8* frame, const TDotBlob& blob, float paper[3]) const;
  static void AddPixel(TDotBlob& blob, int32 x, int32 y);
};
