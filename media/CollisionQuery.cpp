#include "media/CollisionQuery.h"

#include <algorithm>
#include <climits>

#include "core/Matrix.h"

namespace {

// One counter for every grid: a triangle's stamp then never matches a later
// query by chance, whichever grid ran in between.
int32 g_nextStamp = 1;

int32 TakeStamp() {
  const int32 stamp = g_nextStamp;
  // Wraps to 1 rather than overflowing: a triangle last yielded 2^31 queries
  // ago is the only one that could be skipped by it.
  g_nextStamp = stamp == INT_MAX ? 1 : stamp + 1;
  return stamp;
}

TPlane PlaneThrough(const TVec3& point, const TVec3& normal) {
  TPlane plane;
  plane.point = point;
  plane.normal = normal;
  plane.d = -Vec3Dot(point, normal);
  return plane;
}

}  // namespace

int32 TCollisionQuery::CellOf(float p, float minimum, float size, int32 cells) const {
  // Clamped while still a float: a zero cell size gives +-infinity or NaN
  // here, and converting those to an integer is undefined.
  const float f = (p - minimum) * (1.0f / size);
  if (!(f > 0.0f)) {
    return 0;
  }
  if (f >= float(cells - 1)) {
    return cells - 1;
  }
  return int32(f);
}

void TCollisionQuery::Begin(TResSceneCollision& grid, const TVec3& start, const TVec3& end, float radius) {
  m_stamp = TakeStamp();
  m_grid = &grid;
  m_cellIndex = -1;
  m_started = false;
  m_over = !grid.IsQueryable();
  if (m_over) {
    return;
  }

  TVec3 dir = end - start;
  Vec3Normalize(dir);

  const TVec3 low = TVec3{std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)} -
                    TVec3{radius, radius, radius};
  const TVec3 high = TVec3{std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)} +
                     TVec3{radius, radius, radius};
  const TVec3& minimum = grid.boundsMin;
  const TVec3& size = grid.cellSize;
  m_lowX = CellOf(low.x, minimum.x, size.x, grid.cellsX);
  m_lowY = CellOf(low.y, minimum.y, size.y, grid.cellsY);
  m_lowZ = CellOf(low.z, minimum.z, size.z, grid.cellsZ);
  m_highX = CellOf(high.x, minimum.x, size.x, grid.cellsX);
  m_highY = CellOf(high.y, minimum.y, size.y, grid.cellsY);
  m_highZ = CellOf(high.z, minimum.z, size.z, grid.cellsZ);
  m_x = m_lowX;
  m_y = m_lowY;
  m_z = m_lowZ;

  // A frame around the movement: rows 0 and 1 across it, row 2 along it. A
  // zero movement gives zero rows, whose planes cull nothing.
  TMatrix frame;
  MatrixFromDirection(dir, ChooseUpAxis(dir), frame);
  const TVec3 across0 = frame.GetRow(0);
  const TVec3 across1 = frame.GetRow(1);
  const TVec3 back = start - radius * dir;
  m_planes.planes[0] = PlaneThrough(back - radius * across0, across0);
  m_planes.planes[1] = PlaneThrough(back + radius * across0, -across0);
  m_planes.planes[2] = PlaneThrough(back + radius * across1, -across1);
  m_planes.planes[3] = PlaneThrough(back - radius * across1, across1);
  m_planes.planes[4] = PlaneThrough(back, dir);
  m_planes.planes[5] = PlaneThrough(end + radius * dir, -dir);
}

bool TCollisionQuery::Advance() {
  if (++m_z <= m_highZ) {
    return true;
  }
  m_z = m_lowZ;
  if (++m_y <= m_highY) {
    return true;
  }
  m_y = m_lowY;
  if (++m_x <= m_highX) {
    return true;
  }
  m_over = true;
  return false;
}

bool TCollisionQuery::CellVisible() const {
  const TVec3& size = m_grid->cellSize;
  const TVec3 centre = m_grid->boundsMin + TVec3{(float(m_x) + 0.5f) * size.x, (float(m_y) + 0.5f) * size.y,
                                                 (float(m_z) + 0.5f) * size.z};
  return m_planes.SphereVisible(centre, m_grid->cellRadius);
}

bool TCollisionQuery::NextCell() {
  if (m_over) {
    return false;
  }
  if (m_started && !Advance()) {
    return false;
  }
  m_started = true;
  while (!CellVisible()) {
    if (!Advance()) {
      return false;
    }
  }
  const int32 index = (m_x * m_grid->cellsY + m_y) * m_grid->cellsZ + m_z;
  m_cellIndex = std::clamp(index, 0, m_grid->cells.Count() - 1);
  return true;
}

TCollisionCursor TCollisionQuery::CellCursor() const {
  TCollisionCursor cursor;
  cursor.grid = m_grid;
  cursor.cell = m_cellIndex >= 0 && m_grid != nullptr ? &m_grid->cells[m_cellIndex] : nullptr;
  cursor.stamp = m_stamp;
  return cursor;
}

bool TCollisionQuery::NextTriangle(TCollisionCursor& cursor) {
  if (cursor.cell == nullptr) {
    return false;
  }
  const TCollisionCell& cell = *cursor.cell;
  while (++cursor.position < cell.count) {
    TCollisionTriangle& triangle = cursor.grid->triangles[cell.ids[cursor.position]];
    if (triangle.stamp != cursor.stamp) {
      triangle.stamp = cursor.stamp;
      cursor.triangle = &triangle;
      return true;
    }
  }
  cursor.position = cell.count;
  return false;
}
