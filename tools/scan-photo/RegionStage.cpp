/*
 * Turns a page mask into the region tree and draws two pictures of it. The mask comes either from
 * the threshold stage or from RunLoadMask, which brings a file into the same two-value form, so
 * RunRegions works alike for both. The tree stays in context.regions.root, where the level stage
 * picks it up, so RunRegions has to come before it.
 */
#include "tools/scan-photo/RegionStage.h"

#include "capture/Outliner.h"
#include "platform/Clock.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/regions/RegionReport.h"
#include "tools/scan-photo/JsonWriter.h"
#include "tools/scan-photo/ScanStages.h"

TStageResult RunLoadMask(TScanContext& context) {
  pagesim::TImage image;
  if (!pagesim::LoadRgbImage(context.maskInputPath.CStr(), image, context.error)) {
    return TStageResult::kFailed;
  }
  const int32 size = TScanContext::kPageSize;
  if (image.width != size || image.height != size) {
    context.error = TString::Formatted("the page mask \"%s\" is %i x %i pixels, not %i x %i",
                                       context.maskInputPath.CStr(), image.width, image.height, size, size);
    return TStageResult::kFailed;
  }
  // The thresholder's two values, whatever grey the file was saved with.
  context.mask.SetCount(size * size);
  // The picture has three bytes per pixel and only the first is looked at: pixel 10 is judged by
  // byte 30. A value of 127 becomes ink and 128 becomes 255.
  for (int32 i = 0; i < size * size; ++i) {
    context.mask[i] = image.bytes[3 * i] < 128 ? context.thresholder.inkValue : 255;
  }
  context.maskPath = context.maskInputPath;
  return TStageResult::kContinue;
}

void ReportLoadMask(const TScanContext& context, TJsonWriter& json) {
  json.String(context.maskPath.CStr(), "mask");
}

TStageResult RunRegions(TScanContext& context) {
  TRegionResult& result = context.regions;
  result.ran = true;
  const int32 size = TScanContext::kPageSize;
  const int64 start = platform::PerfCounter();
  FindPageRegions(context.mask.Data(), size, size, result.root);
  result.outlineMilliseconds = MillisecondsSince(start);

  const TString outlinesPath = context.outDir + "/outlines.png";
  const TString medialPath = context.outDir + "/medial.png";
  TArray<uint8> rgb;
  TString reason;
  // One buffer serves both pictures, so the outlines must be on disk before the medial axes are
  // drawn into it.
  regions::DrawOutlines(context.mask.Data(), size, size, result.root, rgb);
  if (!pagesim::WritePng(outlinesPath.CStr(), size, size, 3, rgb.Data(), &reason)) {
    context.error = TString::Formatted("cannot write \"%s\": %s", outlinesPath.CStr(), reason.CStr());
    return TStageResult::kFailed;
  }
  regions::DrawMedialAxes(context.mask.Data(), size, size, result.root, rgb);
  if (!pagesim::WritePng(medialPath.CStr(), size, size, 3, rgb.Data(), &reason)) {
    context.error = TString::Formatted("cannot write \"%s\": %s", medialPath.CStr(), reason.CStr());
    return TStageResult::kFailed;
  }
  // Set only once both files are written; after a failure neither path is reported.
  result.outlinesPath = outlinesPath;
  result.medialPath = medialPath;
  return TStageResult::kContinue;
}

void ReportRegions(const TScanContext& context, TJsonWriter& json) {
  const TRegionResult& result = context.regions;
  if (!result.ran) {
    return;
  }
  // The tree arrives as finished JSON. String would quote and escape it into plain text, hence
  // Raw.
  json.Raw(regions::RegionsJson(result.root).CStr(), "regions");
  json.Number(result.outlineMilliseconds, "outline_ms");
  json.String(result.outlinesPath.CStr(), "outlines");
  json.String(result.medialPath.CStr(), "medial");
}
