#pragma once
// The optional last stage of the scan harness (--inflate): the page's shapes
// inflated as a design sheet would be, with the whole page as the frame, and
// written as DIR/body.obj for any 3D viewer.
#include "core/String.h"
#include "core/Types.h"

class TJsonWriter;
struct TScanContext;
enum class TStageResult : int32;

struct TInflateResult {
  bool ran = false;
  bool inflated = false;
  int32 vertices = 0;
  int32 triangles = 0;
  double milliseconds = 0.0;  // TBallooner::Balloon alone
  TString bodyPath;
};

TStageResult RunInflate(TScanContext& context);
void ReportInflate(const TScanContext& context, TJsonWriter& json);
