#pragma once
// The scan harness's pipeline: a camera picture from a file goes through the
// same steps as a webcam frame in the game (dots, pose, rectification,
// thresholding) and each step reports what it found.
//
// The pipeline is a list of stages run in order. A stage works on the shared
// context and says whether the run goes on; each stage also writes its own
// fields into the JSON report, and the harness times every stage. A new step
// is one more entry in the list.
#include "capture/DotDetector.h"
#include "capture/InkThresholder.h"
#include "capture/PagePose.h"
#include "core/Array.h"
#include "core/String.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/scan-photo/InflateStage.h"
#include "tools/scan-photo/LevelStage.h"
#include "tools/scan-photo/RegionStage.h"

class TJsonWriter;

struct TScanContext {
  static constexpr int32 kPageSize = 1024;

  TString inputPath;
  TString maskInputPath;  // --mask: start from this page mask instead of a photo
  TString outDir;

  pagesim::TImage input;  // the file as read, RGB
  TArray<uint8> frame;    // 640 x 480 RGB in the camera connection's row order
  TDotDetector detector;
  TPagePose pose;
  TArray<uint32> page;    // the rectified page, kPageSize^2 words (blue, green, red, alpha)
  TInkThresholder thresholder;
  TArray<uint8> mask;     // kPageSize^2 bytes, 0 ink and 255 paper
  int32 inkThreshold = -1;
  TString pagePath;
  TString maskPath;

  TRegionResult regions;

  bool inflateRequested = false;  // --inflate
  TInflateResult inflate;

  TString levelMarkersPath;  // --level MARKERS.xml
  bool jetpack = false;      // --jetpack: height units of 6
  TLevelResult level;

  TString error;  // why the run failed, for the message on standard error

  // A camera frame position (image units, row 0 at the bottom) in the input
  // file's pixels, origin at the top left.
  void FrameToInput(const TVec2& frameUnits, float& x, float& y) const;
};

enum class TStageResult : int32 {
  kContinue,  // go on with the next stage
  kDone,      // nothing further to do (no page in the picture)
  kFailed,    // the run cannot go on; context.error says why
};

struct TScanStage {
  const char* name;
  TStageResult (*run)(TScanContext& context);
  // Adds this stage's fields to the report; called once the run is over
  // for every stage that ran.
  void (*report)(const TScanContext& context, TJsonWriter& json);
};

// Milliseconds since a reading of platform::PerfCounter(), for the timings
// the report gives.
double MillisecondsSince(int64 start);

// The stages in the order they run, from a photo ...
const TArray<TScanStage>& ScanStages();
// ... and from a page mask file (--mask).
const TArray<TScanStage>& MaskStages();
