/*
 * Holds the steps that take a photo to a page mask, and the two ordered stage lists, one starting
 * from a photo and one from a mask file. Stages pass data only through TScanContext: the frame
 * feeds the dot detector, its blobs feed the pose, the pose and the frame give the page, and the
 * page gives the mask that the shape stages share. The order in the lists is therefore part of how
 * they work. A stage that returns kFailed leaves its message in context.error, while kDone ends
 * without one.
 */
#include "tools/scan-photo/ScanStages.h"

#include "platform/Clock.h"
#include "tools/pagesim/CpuRectifier.h"
#include "tools/pagesim/SyntheticFrame.h"
#include "tools/scan-photo/JsonWriter.h"

namespace {

// The frame takes the detector's own size, so RunDots can hand it over without scaling.
constexpr int32 kFrameWidth = TDotDetector::kWidth;
constexpr int32 kFrameHeight = TDotDetector::kHeight;

// The picture scaled to the camera's size and handed over the way the camera
// connection does: rows reversed, so row 0 is the bottom of the picture.
TStageResult RunLoad(TScanContext& context) {
  if (!pagesim::LoadRgbImage(context.inputPath.CStr(), context.input, context.error)) {
    return TStageResult::kFailed;
  }
  pagesim::TImage scaled;
  pagesim::ResizeRgb(context.input, kFrameWidth, kFrameHeight, scaled);
  context.frame = pagesim::ReverseRows(scaled.bytes, kFrameWidth, kFrameHeight, 3);
  return TStageResult::kContinue;
}

void ReportLoad(const TScanContext& context, TJsonWriter& json) {
  json.String(context.inputPath.CStr(), "image");
  json.Int(context.input.width, "image_width");
  json.Int(context.input.height, "image_height");
}

TStageResult RunDots(TScanContext& context) {
  context.detector.Detect(context.frame);
  return TStageResult::kContinue;
}

void ReportDots(const TScanContext& context, TJsonWriter& json) {
  const TDotDetector& detector = context.detector;
  int32 usable = 0;
  json.BeginArray("blobs");
  // Blobs are numbered from 1 to blobCount inclusive; slot 0 is not reported.
  for (int32 k = 1; k <= detector.blobCount; ++k) {
    const TDotBlob& blob = detector.blobs[k];
    float x, y;
    context.FrameToInput({blob.x, blob.y}, x, y);
    json.BeginObject();
    json.Number(x, "x");
    json.Number(y, "y");
    // The radius is a fraction of the width: 0.01 in a picture 3000 pixels wide is reported as 30.
    json.Number(blob.radius * float(context.input.width), "radius");
    json.Bool(blob.rejected != 0, "rejected");
    json.Int(blob.pixelCount, "pixels");
    json.EndObject();
    usable += blob.rejected == 0 ? 1 : 0;
  }
  json.EndArray();
  // Counted during the loop but written here, because a streaming writer cannot put a key into the
  // open array.
  json.Int(usable, "usable_blobs");
}

TStageResult RunPose(TScanContext& context) {
  context.pose.Search(context.detector, 5.0f, 6.0f);
  // A picture without a recognisable page is a valid outcome, so it gives kDone and no error text.
  return context.pose.HasFit() ? TStageResult::kContinue : TStageResult::kDone;
}

void ReportPose(const TScanContext& context, TJsonWriter& json) {
  const TPagePose& pose = context.pose;
  json.Bool(pose.HasFit(), "found");
  json.Number(pose.fitError, "fit_error");
  // The fit error is reported either way; without a fit the corners are null and the focal length
  // is left out.
  if (!pose.HasFit()) {
    json.Null("corners");
    return;
  }
  json.BeginArray("corners");
  for (int32 c = 0; c < 4; ++c) {
    float x, y;
    context.FrameToInput(pose.imageCorners[c], x, y);
    json.BeginArray();
    json.Number(x);
    json.Number(y);
    json.EndArray();
  }
  json.EndArray();
  json.Number(pose.focalLength, "focal_length");
}

TStageResult RunRectify(TScanContext& context) {
  if (!pagesim::RectifyPage(context.pose, context.frame.Data(), kFrameWidth, kFrameHeight, TScanContext::kPageSize,
                            context.page)) {
    return TStageResult::kDone;
  }
  return TStageResult::kContinue;
}

TStageResult RunThreshold(TScanContext& context) {
  const int32 size = TScanContext::kPageSize;
  // Init sets the page size and so comes before Process; the mask gets one byte per pixel.
  context.thresholder.Init(size, size);
  context.mask.SetCount(size * size);
  context.inkThreshold = context.thresholder.Process(context.page, context.mask);
  return TStageResult::kContinue;
}

void ReportThreshold(const TScanContext& context, TJsonWriter& json) {
  json.Int(context.inkThreshold, "ink_threshold");
  int64 ink = 0;
  for (const uint8 v : context.mask) {
    ink += v == context.thresholder.inkValue ? 1 : 0;
  }
  // An empty mask gives 0 instead of a division by zero.
  json.Number(context.mask.Count() > 0 ? double(ink) / double(context.mask.Count()) : 0.0, "ink_fraction");
}

TStageResult RunWrite(TScanContext& context) {
  const int32 size = TScanContext::kPageSize;
  const TString pagePath = context.outDir + "/page.png";
  const TString maskPath = context.outDir + "/mask.png";
  TString reason;
  if (!pagesim::WriteBgraPng(pagePath.CStr(), size, size, context.page.Data(), &reason)) {
    context.error = TString::Formatted("cannot write \"%s\": %s", pagePath.CStr(), reason.CStr());
    return TStageResult::kFailed;
  }
  if (!pagesim::WritePng(maskPath.CStr(), size, size, 1, context.mask.Data(), &reason)) {
    context.error = TString::Formatted("cannot write \"%s\": %s", maskPath.CStr(), reason.CStr());
    return TStageResult::kFailed;
  }
  // Both paths are set only after both files are written, so the report never names a page without
  // its mask.
  context.pagePath = pagePath;
  context.maskPath = maskPath;
  return TStageResult::kContinue;
}

void ReportWrite(const TScanContext& context, TJsonWriter& json) {
  json.String(context.pagePath.CStr(), "page");
  json.String(context.maskPath.CStr(), "mask");
}

}  // namespace

void TScanContext::FrameToInput(const TVec2& frameUnits, float& x, float& y) const {
  // Frame pixel centres sit at whole numbers; the scaling maps pixel centres
  // of the file onto pixel centres of the frame.
  const float frameX = frameUnits.x * float(kFrameWidth);
  // Frame rows count from the bottom and file rows from the top, hence the flip. In a frame 480
  // high, 0.25 becomes 479 - 120 = 359.
  const float frameY = float(kFrameHeight - 1) - frameUnits.y * float(kFrameHeight);
  // The half pixel moves from centres to edges, where sizes scale exactly, and back. From a frame
  // 640 wide to a file 1280 wide, 320 becomes 320.5 x 2 - 0.5 = 640.5.
  x = (frameX + 0.5f) * float(input.width) / float(kFrameWidth) - 0.5f;
  y = (frameY + 0.5f) * float(input.height) / float(kFrameHeight) - 0.5f;
}

double MillisecondsSince(int64 start) {
  // The ticks are subtracted as integers before the conversion, so a large counter value loses no
  // precision. At 10,000,000 ticks a second, 25,000 ticks are 2.5 ms.
  return double(platform::PerfCounter() - start) * 1000.0 / double(platform::PerfFrequency());
}

const TArray<TScanStage>& ScanStages() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const TArray<TScanStage> stages = [] {
    TArray<TScanStage> list;
    list.Append({"load", RunLoad, ReportLoad});
    list.Append({"dots", RunDots, ReportDots});
    list.Append({"pose", RunPose, ReportPose});
    // Rectify has nothing to report, so code that walks the list must expect a null report
    // function.
    list.Append({"rectify", RunRectify, nullptr});
    list.Append({"threshold", RunThreshold, ReportThreshold});
    list.Append({"write", RunWrite, ReportWrite});
    list.Append({"regions", RunRegions, ReportRegions});
    // Inflate and level stay in the list even when not asked for; each checks the context and
    // returns at once.
    list.Append({"inflate", RunInflate, ReportInflate});
    list.Append({"level", RunLevel, ReportLevel});
    return list;
  }();
  return stages;
}

const TArray<TScanStage>& MaskStages() {
  static const TArray<TScanStage> stages = [] {
    TArray<TScanStage> list;
    // This one stage stands in for everything from load to write, so such a run has no pose and
    // writes no page.png.
    list.Append({"mask", RunLoadMask, ReportLoadMask});
    list.Append({"regions", RunRegions, ReportRegions});
    list.Append({"inflate", RunInflate, ReportInflate});
    list.Append({"level", RunLevel, ReportLevel});
    return list;
  }();
  return stages;
}
