#pragma once
// The design stage of the scan harness (--design KIND [--frame N]): the page
// mask becomes a design of that kind exactly as the design lab builds one
// (the drawing inside the kind's frame inflated, the mask as the body's
// texture, skinned and bound to the kind's character scene), posed at frame
// N (0 by default). Writes DIR/design.obj (the skinned body at that frame)
// and DIR/design.png (its texture).
#include "core/String.h"
#include "core/Types.h"

class TJsonWriter;
struct TScanContext;

struct TDesignResult {
  bool requested = false;
  TString kindName;  // as given on the command line
  int32 kind = -1;   // row of the design-kind table
  int32 frame = 0;
  bool built = false;
  int32 bones = 0;
  int32 vertices = 0;
  int32 triangles = 0;
  double milliseconds = 0.0;  // the design build alone
  TString objPath;
  TString texturePath;
};

// The row of a kind given by display name or identifier key (either letter
// case); -1 when none.
int32 ParseDesignKind(const char* text);

// Builds the design from context.mask; false (with context.error) only when
// its files cannot be written or the character scenes cannot be read.
bool RunDesign(TScanContext& context, TDesignResult& result);
void ReportDesign(const TDesignResult& result, TJsonWriter& json);
