#pragma once
// The shape stages of the scan harness: the page mask becomes the region tree
// the command center keeps (gap closing and outline finding), reported as
// nested objects, and drawn into DIR/outlines.png (the outlines over the
// page) and DIR/medial.png (mesh and pruned medial axis of every top-level
// region). With --mask the run starts from a page mask file instead of a
// photo.
#include "capture/Outline.h"
#include "core/String.h"
#include "core/Types.h"

class TJsonWriter;
struct TScanContext;
enum class TStageResult : int32;

struct TRegionResult {
  bool ran = false;
  TOutline root;
  double outlineMilliseconds = 0.0;  // gap closing and outline finding alone
  TString outlinesPath;
  TString medialPath;
};

// --mask MASK.png: reads the page mask (any value below 128 is ink) into the
// context's mask; it must be a whole page of 1024 x 1024 pixels.
TStageResult RunLoadMask(TScanContext& context);
void ReportLoadMask(const TScanContext& context, TJsonWriter& json);

TStageResult RunRegions(TScanContext& context);
void ReportRegions(const TScanContext& context, TJsonWriter& json);
