#pragma once
// TResSceneCollision: a static triangle soup sorted into a uniform grid of
// cells, so that a moving body is tested only against the triangles near its
// path. A grid is read from a scene file's grid record or built at run time:
//   grid.BeginBuild(8192, 16384);
//   grid.AddMesh(platformMesh, world); ... grid.AddGroundQuad(200.0f);
//   grid.EndBuild();
// TCollisionQuery (media/CollisionQuery.h) walks the cells a sweep passes.
#include <cfloat>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"

class TByteReader;
class TDynamicMesh;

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
  // Triangle ids are 16 bits wide.
  static constexpr int32 kMaxTriangles = 65536;
  static constexpr int32 kBuiltCellsX = 10;
  static constexpr int32 kBuiltCellsY = 5;
  static constexpr int32 kBuiltCellsZ = 10;

  TResSceneCollision() = default;
  // Records point into the grid's own arrays: a copy would point into the
  // original, so grids are only moved (a moved array keeps its storage).
  TResSceneCollision(const TResSceneCollision&) = delete;
  TResSceneCollision& operator=(const TResSceneCollision&) = delete;
  TResSceneCollision(TResSceneCollision&&) = default;
  TResSceneCollision& operator=(TResSceneCollision&&) = default;

  // Reads one grid record of a scene file. A record cut short fails the
  // reader (false). A whole record whose triangle, id or cell run points past
  // its array is skipped: the grid stays empty, a line naming the file says
  // why, and the result is still true so the rest of the scene loads. A cell
  // count that differs from cells x * y * z sets the check flag and is read as
  // the file gives it (queries then find nothing in the grid).
  bool Read(TByteReader& reader, const char* fileName);

  // Opens a build with room for the given vertices and triangles; whatever
  // the grid held before is dropped.
  void BeginBuild(int32 vertexRoom, int32 triangleRoom);
  // Appends the mesh's used vertices, placed by the matrix, and the complete
  // triangles of all its sub-meshes, read from the copies its buffers keep.
  // False, with nothing added and a log line, outside a build or when the
  // triangles would pass kMaxTriangles. Triangles naming a vertex past the
  // mesh's used ones are left out (logged).
  bool AddMesh(const TDynamicMesh& mesh, const TMatrix& matrix);
  // A square of the given width centred on the origin at y = 0, facing +y.
  bool AddGroundQuad(float width);
  // Appends points (already in world space) and triangles that number them
  // from 0, as AddMesh appends a mesh's. False, with nothing added and a log
  // line, outside a build, when the triangles would pass kMaxTriangles or
  // when an index names no point. Code that builds geometry for the grid asks
  // HasRoomFor before it writes anything anywhere.
  bool AddTriangles(const TVec3* points, int32 pointCount, const int32* indices, int32 triangleCount);
  // True when a build is open and count more triangles fit; silent.
  bool HasRoomFor(int32 count) const { return IsBuilding() && count <= kMaxTriangles - trianglesBeingBuilt; }
  // Closes the build: vertex pointers, normals, bounds grown by 1, a grid of
  // 10 x 5 x 10 cells each listing the triangles that touch it (grown by
  // 0.1), and the log line with the counts.
  void EndBuild();

  bool IsBuilding() const { return trianglesBeingBuilt >= 0; }
  // True when queries can use the grid: triangles, cells, a cell count that
  // matches the three axes and a cell size that is a number on every axis.
  bool IsQueryable() const;
  // The radius of the sphere around one cell that queries test: the cell's
  // whole half-diagonal (a sphere of only sqrt(2)/2 of the largest side lets
  // a sweep past the corner of a nearly cubic cell miss triangles there).
  static float CellRadiusOf(const TVec3& cellSize);

  TVec3 boundsMin{FLT_MAX, FLT_MAX, FLT_MAX};
  TVec3 boundsMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  TVec3 cellSize;
  int32 cellsX = 0;
  int32 cellsY = 0;
  int32 cellsZ = 0;
  float cellRadius = 0.0f;
  int32 trianglesBeingBuilt = -1;
  int32 verticesBeingBuilt = -1;
  int32 trianglesBuilt = 0;
  TArray<TVec3> vertices;
  TArray<TCollisionTriangle> triangles;
  TArray<TCollisionCell> cells;
  TArray<uint16> ids;

 private:
  void Empty();
  void GrowBounds(const TVec3& p);
  // Room for count more triangles: false (logged) past kMaxTriangles.
  bool HasTriangleRoom(int32 count, const char* caller) const;
  void AppendVertex(const TVec3& p);
  void AppendTriangle(int32 a, int32 b, int32 c);
  void SortIntoCells();

  // While a build is open the vertex array may move as it grows, so the
  // triangles hold vertex numbers here until EndBuild turns them to pointers.
  TArray<int32> m_buildIndices;
};
