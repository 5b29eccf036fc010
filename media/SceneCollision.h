#pragma once
// TResSceneCollision: a static triangle soup sorted into a uniform grid of
// cells, so that a moving body is tested only against the triangles near its
// path. This file holds the grid's records and its reading from a scene file.
#include <cfloat>

#include "core/Array.h"
#include "core/Types.h"
#include "core/Vector.h"

class TByteReader;

struct TCollisionTriangle {
  const TVec3* vertices[3] = {nullptr, nullptr, nullptr};  // into the grid's vertex array
  TVec3 normal;
  int32 stamp = 0;  // the last query that yielded it
};

struct TCollisionCell {
  int32 count = 0;
  const uint16* ids = nullptr;  // first id of the cell's run; null when empty
};

class TResSceneCollision {
 public:
  TResSceneCollision() = default;
  // Records point into the grid's own arrays: a copy would point into the
  // original, so grids are only moved (a moved array keeps its storage).
  TResSceneCollision(const TResSceneCollision&) = delete;
  TResSceneCollision& operator=(const TResSceneCollision&) = delete;
  TResSceneCollision(TResSceneCollision&&) = default;
  TResSceneCollision& operator=(TResSceneCollision&&) = default;

  // Reads one grid record of a scene file. Every triangle's vertex indices,
  // every id and every cell's run are checked against their arrays; false
  // (with the reader failed and the fault described) when one does not fit.
  // A cell count that differs from cells x * y * z sets the check flag and is
  // read as the file gives it.
  bool Read(TByteReader& reader);

  TVec3 boundsMin{FLT_MAX, FLT_MAX, FLT_MAX};
  TVec3 boundsMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  TVec3 cellSize;
  int32 cellsX = 0;
  int32 cellsY = 0;
  int32 cellsZ = 0;
  float cellRadius = 0.0f;  // max(cell size) * sqrt(2) / 2
  int32 trianglesBeingBuilt = -1;
  int32 verticesBeingBuilt = -1;
  int32 trianglesBuilt = 0;
  TArray<TVec3> vertices;
  TArray<TCollisionTriangle> triangles;
  TArray<TCollisionCell> cells;
  TArray<uint16> ids;
};
