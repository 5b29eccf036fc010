#pragma once
// The level stage of the scan harness (--level MARKERS.xml [--jetpack]): the
// scanned page's regions and a level marker file build the level exactly as
// a level start does (platforms, columns, ground, collision grid; the GPU
// shadow passes are left out, the device being the null one). Writes
// DIR/level.obj (platforms at rest, columns and the ground, each its own
// object) and DIR/collision.obj (the collision grid's triangles); the report
// gains "level".
#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"

class TJsonWriter;
struct TScanContext;
enum class TStageResult : int32;

struct TLevelPlatformReport {
  int32 marker = -1;  // index in the marker file
  int32 type = 0;
  float area = 0.0f;  // of the region, square page pixels
  int32 minHeight = 0;
  int32 maxHeight = 0;
  float restY = 0.0f;  // world height of the attach point
  int32 vertices = 0;
  int32 triangles = 0;
};

struct TLevelResult {
  bool ran = false;
  bool built = false;
  bool jetpack = false;
  int32 markerCount = 0;
  TArray<TLevelPlatformReport> platforms;
  int32 unplaced = 0;
  int32 columns = 0;
  int32 groundVertices = 0;
  int32 groundTriangles = 0;
  int32 collisionTriangles = 0;
  // When a platform cannot be meshed: which, and why ("bad-platforms").
  int32 badPlatform = -1;
  int32 badMarker = -1;
  TString badReason;
  double milliseconds = 0.0;  // TPlatforms::Build alone
  TString levelPath;
  TString collisionPath;
};

TStageResult RunLevel(TScanContext& context);
void ReportLevel(const TScanContext& context, TJsonWriter& json);
