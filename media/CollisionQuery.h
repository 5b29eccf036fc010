#pragma once
// TCollisionQuery: walks the cells of a collision grid that a sphere moving
// along a segment may touch, and yields each triangle of those cells once per
// query. A query is used as
//   TCollisionQuery query;
//   query.Begin(grid, start, end, radius);
//   while (query.NextCell()) {
//     TCollisionCursor cursor = query.CellCursor();
//     while (TCollisionQuery::NextTriangle(cursor)) test *cursor.triangle;
//   }
// Triangles are marked with the query's stamp instead of being kept in a
// visited set, so one query runs at a time per grid.
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Camera.h"
#include "media/SceneCollision.h"

// A position in one cell's run of triangle ids.
struct TCollisionCursor {
  TResSceneCollision* grid = nullptr;
  const TCollisionCell* cell = nullptr;
  int32 position = -1;
  TCollisionTriangle* triangle = nullptr;
  int32 stamp = 0;
};

class TCollisionQuery {
 public:
  // Prepares a query for a sphere of the radius moving from start to end and
  // takes the next stamp. A grid with nothing to query (empty, or a damaged
  // record's mismatched cell count) gives a query without cells.
  void Begin(TResSceneCollision& grid, const TVec3& start, const TVec3& end, float radius);
  // Moves to the next cell whose bounding sphere the swept box does not
  // wholly exclude; false when there is none left.
  bool NextCell();
  // A cursor before the first id of the current cell.
  TCollisionCursor CellCursor() const;
  // The next triangle of the cursor's cell that this query has not yielded
  // yet, stamped; false at the end of the cell.
  static bool NextTriangle(TCollisionCursor& cursor);

  int32 GetStamp() const { return m_stamp; }

 private:
  int32 CellOf(float p, float minimum, float size, int32 cells) const;
  bool Advance();
  bool CellVisible() const;

  int32 m_cellIndex = -1;
  int32 m_lowX = 0, m_lowY = 0, m_lowZ = 0;
  int32 m_highX = -1, m_highY = -1, m_highZ = -1;
  int32 m_x = 0, m_y = 0, m_z = 0;
  TResSceneCollision* m_grid = nullptr;
  TFrustum m_planes;  // the box around the whole movement, normals inward
  int32 m_stamp = 0;
  bool m_started = false;
  bool m_over = true;
};
