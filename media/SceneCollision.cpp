/*
 * Holds a triangle mesh sorted into a box of equal cells, so that a query need look only at
 * triangles near it. A grid is either read ready-made from a scene file by Read, or built:
 * BeginBuild, any number of Add calls, then EndBuild, which computes normals and sorts the
 * triangles into cells. Both ways end in the same layout: triangles point into the vertices, and
 * each cell points to its run in one shared id list. These pointers are taken only once the arrays
 * they lead into have their final size, since growing an array moves it.
 */
#include "media/SceneCollision.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "core/Memory.h"
#include "media/ByteReader.h"
#include "media/Camera.h"
#include "media/DynamicMesh.h"

namespace {

// A triangle as the file stores it: three vertex indices and the normal.
struct TFileTriangle {
  // Packing matters: with natural alignment two bytes of padding would follow the indices, making
  // the struct 20 bytes instead of 18 and shifting every later record.
  uint16 index[3];
  float normal[3];
} __attribute__((packed));
static_assert(sizeof(TFileTriangle) == 18, "collision triangles are 18 bytes in scene files");

// Cells are listed with every triangle that passes this close to them, so a
// sweep that grazes a cell border still finds triangles just across it.
constexpr float kCellMargin = 0.1f;

// Makes room for at least needed elements, doubling so that a long run of
// appends moves the array only a few times.
template <typename T>
void GrowTo(TArray<T>& array, int32 needed) {
  // A full array of 100 asked for 101 grows to 200, but asked for 500 grows to exactly 500.
  // Count() is therefore room, not use; during a build the used part is given by the BeingBuilt
  // counters.
  if (needed > array.Count()) {
    array.SetCount(std::max(needed, array.Count() * 2));
  }
}

// The cells along one axis that a span [low, high] may touch, with the
// margin: a superset of those TriangleBoxOverlap accepts, clamped.
void CellSpan(float low, float high, float minimum, float size, int32 cells, int32& first, int32& last) {
  // Needs a positive size, which SortIntoCells makes sure of before calling.
  const float inverse = 1.0f / size;
  // With minimum 0, size 10 and 4 cells, the span 12 to 19.95 gives floor(1.189) = 1 and
  // floor(2.006) = 2: the margin reaches into cell 2 although the span ends before it. The extra
  // 0.001 of a cell absorbs rounding.
  const float a = std::floor((low - minimum - kCellMargin) * inverse - 0.001f);
  const float b = std::floor((high - minimum + kCellMargin) * inverse + 0.001f);
  // Clamping happens in float, before the conversion, because converting a float outside the int32
  // range is undefined. A NaN fails the comparison and gives cell 0.
  first = a > 0.0f ? int32(std::min(a, float(cells - 1))) : 0;
  last = b > 0.0f ? int32(std::min(b, float(cells - 1))) : 0;
}

}  // namespace

// Half the cell's diagonal, the radius of the sphere around it: a cell of 2 x 4 x 4 has a diagonal
// of 6 and a radius of 3.
float TResSceneCollision::CellRadiusOf(const TVec3& size) { return 0.5f * Vec3Length(size); }

bool TResSceneCollision::IsQueryable() const {
  if (triangles.IsEmpty() || cells.IsEmpty() || cellsX <= 0 || cellsY <= 0 || cellsZ <= 0) {
    return false;
  }
  // Read only flags a cell count that differs from the product of the axis counts and keeps the
  // grid; this test is what makes such a grid unqueryable. Doubles hold the product of three int32
  // without overflow.
  if (double(cellsX) * double(cellsY) * double(cellsZ) != double(cells.Count())) {
    return false;
  }
  return std::isfinite(cellSize.x) && std::isfinite(cellSize.y) && std::isfinite(cellSize.z) &&
         std::isfinite(boundsMin.x) && std::isfinite(boundsMin.y) && std::isfinite(boundsMin.z);
}

void TResSceneCollision::Empty() {
  // The bounds start inside out, so the first point passed to GrowBounds becomes both minimum and
  // maximum.
  boundsMin = TVec3{FLT_MAX, FLT_MAX, FLT_MAX};
  boundsMax = TVec3{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  cellSize = TVec3{};
  cellsX = cellsY = cellsZ = 0;
  cellRadius = 0.0f;
  trianglesBuilt = 0;
  vertices.Clear();
  triangles.Clear();
  cells.Clear();
  ids.Clear();
  m_buildIndices.Clear();
}

// Tells two kinds of trouble apart. Running out of bytes fails the reader and returns false,
// possibly with the grid half filled, and the scene loader then discards everything. Bad contents
// are noted in damage while reading goes on to the end of the record.
bool TResSceneCollision::Read(TByteReader& reader, const char* fileName) {
  Empty();
  reader.ReadValue(boundsMin, "a collision grid");
  reader.ReadValue(boundsMax, "a collision grid");
  reader.ReadValue(cellSize, "a collision grid");
  reader.ReadValue(cellsX, "a collision grid");
  reader.ReadValue(cellsY, "a collision grid");
  reader.ReadValue(cellsZ, "a collision grid");
  if (reader.HasFailed()) {
    return false;
  }
  cellRadius = CellRadiusOf(cellSize);

  // The whole record is read before any of it is trusted, so a damaged grid
  // can be dropped on its own and the scene read on past it.
  TString damage;
  if (cellsX < 0 || cellsY < 0 || cellsZ < 0) {
    damage = TString::Formatted("cell counts %i x %i x %i", cellsX, cellsY, cellsZ);
  }

  if (!reader.ReadArray(vertices, "collision vertex count", "collision vertices")) {
    return false;
  }
  const int32 vertexCount = vertices.Count();

  int32 triangleCount = 0;
  if (!reader.ReadCount(triangleCount, int32(sizeof(TFileTriangle)), "collision triangle count")) {
    return false;
  }
  triangles.SetCount(triangleCount);
  for (int32 i = 0; i < triangleCount; ++i) {
    TFileTriangle record;
    if (!reader.ReadValue(record, "collision triangles")) {
      return false;
    }
    TCollisionTriangle& triangle = triangles[i];
    for (int32 k = 0; k < 3; ++k) {
      if (record.index[k] >= vertexCount) {
        // Only the first fault is kept for the log line. The null pointer set below it never
        // reaches a query, because any damage empties the grid at the end.
        if (damage.IsEmpty()) {
          damage = TString::Formatted("triangle %i names vertex %i of %i", i, int32(record.index[k]), vertexCount);
        }
        triangle.vertices[k] = nullptr;
      } else {
        triangle.vertices[k] = &vertices[record.index[k]];
      }
    }
    triangle.normal = TVec3{record.normal[0], record.normal[1], record.normal[2]};
    triangle.stamp = 0;
  }

  if (!reader.ReadArray(ids, "collision id count", "collision ids")) {
    return false;
  }
  const int32 idCount = ids.Count();
  // The ids have all been consumed by now, so stopping at the first bad one does not put the
  // reader out of step.
  for (int32 i = 0; i < idCount && damage.IsEmpty(); ++i) {
    if (ids[i] >= triangleCount) {
      damage = TString::Formatted("id %i names triangle %i of %i", i, int32(ids[i]), triangleCount);
    }
  }

  int32 cellCount = 0;
  if (!reader.ReadCount(cellCount, int32(sizeof(uint16)), "collision cell count")) {
    return false;
  }
  // In double, so three large counts cannot overflow; exact wherever the
  // product could equal a count a file can hold.
  const double expected = double(cellsX) * double(cellsY) * double(cellsZ);
  Check(double(cellCount) == expected);
  cells.SetCount(cellCount);
  int32 next = 0;
  for (int32 i = 0; i < cellCount; ++i) {
    uint16 count = 0;
    if (!reader.ReadValue(count, "collision cells")) {
      return false;
    }
    // Cells take consecutive runs of the id list. With 5 ids and counts 2, 3, 1 the first two
    // cells start at ids 0 and 2, and the third asks for 1 where 0 remain. Its count then becomes
    // 0, so next never passes idCount.
    if (int32(count) > idCount - next) {
      if (damage.IsEmpty()) {
        damage = TString::Formatted("cell %i runs past the %i ids", i, idCount);
      }
      count = 0;
    }
    cells[i].count = count;
    // An empty cell gets null because next may already equal idCount, where there is no element to
    // point at.
    cells[i].ids = count > 0 ? &ids[next] : nullptr;
    next += count;
  }

  if (!damage.IsEmpty()) {
    LogPrintf("TResSceneCollision::Read(): \"%s\": damaged collision grid (%s); the grid stays empty", fileName,
              damage.CStr());
    Empty();
  }
  // True means that the reader can go on, not that the grid is usable: a grid just emptied for
  // damage also returns true.
  return !reader.HasFailed();
}

// The rooms are starting sizes, not limits; negative ones count as zero and the appends grow past
// them. Anything the grid held is dropped.
void TResSceneCollision::BeginBuild(int32 vertexRoom, int32 triangleRoom) {
  Empty();
  vertices.SetCount(std::max(vertexRoom, 0));
  triangles.SetCount(std::max(triangleRoom, 0));
  m_buildIndices.SetCount(3 * std::max(triangleRoom, 0));
  verticesBeingBuilt = 0;
  trianglesBeingBuilt = 0;
}

void TResSceneCollision::GrowBounds(const TVec3& p) {
  boundsMin = TVec3{std::min(boundsMin.x, p.x), std::min(boundsMin.y, p.y), std::min(boundsMin.z, p.z)};
  boundsMax = TVec3{std::max(boundsMax.x, p.x), std::max(boundsMax.y, p.y), std::max(boundsMax.z, p.z)};
}

bool TResSceneCollision::HasTriangleRoom(int32 count, const char* caller) const {
  if (!Check(IsBuilding())) {
    LogPrintf("%s: no build is open; nothing added", caller);
    return false;
  }
  // Comparing with the room left, rather than adding count to the total, avoids int32 overflow for
  // a huge count. Callers ask before they append, so a refusal leaves the build unchanged.
  if (count > kMaxTriangles - trianglesBeingBuilt) {
    LogPrintf("%s: %i more triangles would pass the grid's limit of %i (%i built); nothing added", caller, count,
              kMaxTriangles, trianglesBeingBuilt);
    return false;
  }
  return true;
}

void TResSceneCollision::AppendVertex(const TVec3& p) {
  GrowTo(vertices, verticesBeingBuilt + 1);
  vertices[verticesBeingBuilt++] = p;
  GrowBounds(p);
}

// Vertices are kept as indices for now, since a later append may move the vertex array. EndBuild
// turns them into pointers and fills in the normals.
void TResSceneCollision::AppendTriangle(int32 a, int32 b, int32 c) {
  GrowTo(triangles, trianglesBeingBuilt + 1);
  GrowTo(m_buildIndices, 3 * (trianglesBeingBuilt + 1));
  int32* index = &m_buildIndices[3 * trianglesBeingBuilt];
  index[0] = a;
  index[1] = b;
  index[2] = c;
  triangles[trianglesBeingBuilt].stamp = 0;
  ++trianglesBeingBuilt;
}

bool TResSceneCollision::AddMesh(const TDynamicMesh& mesh, const TMatrix& matrix) {
  static const char* const kCaller = "TResSceneCollision::AddMesh()";
  const TVertWithNormBuffer* vertexBuffer = mesh.vertexBuffer;
  // The used count is held between zero and the buffer's size, so the loops below cannot read past
  // its elements.
  const int32 vertexCount =
      vertexBuffer != nullptr ? std::clamp(vertexBuffer->GetUsedCount(), 0, vertexBuffer->GetElementCount()) : 0;
  const TVertWithNorm* source = vertexBuffer != nullptr ? vertexBuffer->Elements() : nullptr;
  if (source == nullptr) {
    // Asking for no triangles still tests that a build is open, so the call fails outside a build
    // and succeeds inside one.
    return HasTriangleRoom(0, kCaller);  // a mesh without buffers adds nothing
  }

  // Count first, so a mesh that does not fit is refused whole.
  int32 triangleCount = 0;
  int32 skipped = 0;
  for (const TDynamicMesh::TSubMesh& sub : mesh.subMeshes) {
    const uint16* indices = sub.indices != nullptr ? sub.indices->Elements() : nullptr;
    if (indices == nullptr) {
      continue;
    }
    const int32 used = std::clamp(sub.indices->GetUsedCount(), 0, sub.indices->GetElementCount());
    // One or two indices left over at the end make no triangle: 8 used indices give two triangles,
    // and the last two are ignored.
    for (int32 i = 0; i + 2 < used; i += 3) {
      if (indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount) {
        ++triangleCount;
      } else {
        ++skipped;
      }
    }
  }
  if (!HasTriangleRoom(triangleCount, kCaller)) {
    return false;
  }
  if (skipped > 0) {
    LogPrintf("%s: %i triangles name vertices past the mesh's %i; they are left out", kCaller, skipped, vertexCount);
  }

  // The mesh's indices count from its own first vertex. If 100 vertices were already built, its
  // index 2 becomes 102.
  const int32 base = verticesBeingBuilt;
  GrowTo(vertices, verticesBeingBuilt + vertexCount);
  // All the mesh's vertices are added, even those no triangle uses, and each of them widens the
  // bounds.
  for (int32 i = 0; i < vertexCount; ++i) {
    AppendVertex(Vec3TransformCoord(TVec3{source[i].x, source[i].y, source[i].z}, matrix));
  }
  GrowTo(triangles, trianglesBeingBuilt + triangleCount);
  GrowTo(m_buildIndices, 3 * (trianglesBeingBuilt + triangleCount));
  for (const TDynamicMesh::TSubMesh& sub : mesh.subMeshes) {
    const uint16* indices = sub.indices != nullptr ? sub.indices->Elements() : nullptr;
    if (indices == nullptr) {
      continue;
    }
    const int32 used = std::clamp(sub.indices->GetUsedCount(), 0, sub.indices->GetElementCount());
    for (int32 i = 0; i + 2 < used; i += 3) {
      // Must stay the same test as in the counting pass, or the number appended would differ from
      // the number checked against the limit.
      if (indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount) {
        AppendTriangle(base + indices[i], base + indices[i + 1], base + indices[i + 2]);
      }
    }
  }
  return true;
}

bool TResSceneCollision::AddGroundQuad(float width) {
  if (!HasTriangleRoom(2, "TResSceneCollision::AddGroundQuad()")) {
    return false;
  }
  // A width of 10 gives corners at 5 and -5 around the origin, at height 0.
  const float h = width * 0.5f;
  const int32 base = verticesBeingBuilt;
  AppendVertex(TVec3{-h, 0.0f, h});
  AppendVertex(TVec3{h, 0.0f, h});
  AppendVertex(TVec3{h, 0.0f, -h});
  AppendVertex(TVec3{-h, 0.0f, -h});
  // The two triangles share the edge from the second corner to the fourth and are wound the same
  // way, so their normals agree.
  AppendTriangle(base, base + 1, base + 3);
  AppendTriangle(base + 1, base + 2, base + 3);
  return true;
}

bool TResSceneCollision::AddTriangles(const TVec3* points, int32 pointCount, const int32* indices,
                                      int32 triangleCount) {
  static const char* const kCaller = "TResSceneCollision::AddTriangles()";
  if (!HasTriangleRoom(std::max(triangleCount, 0), kCaller)) {
    return false;
  }
  // Every index is checked before the first append, so a refusal adds nothing. AddMesh leaves out
  // a bad triangle and goes on, but here one bad index turns down the whole call.
  for (int32 i = 0; i < 3 * triangleCount; ++i) {
    if (indices[i] < 0 || indices[i] >= pointCount) {
      LogPrintf("%s: index %i names no point of %i; nothing added", kCaller, indices[i], pointCount);
      return false;
    }
  }
  const int32 base = verticesBeingBuilt;
  GrowTo(vertices, verticesBeingBuilt + pointCount);
  for (int32 i = 0; i < pointCount; ++i) {
    AppendVertex(points[i]);
  }
  GrowTo(triangles, trianglesBeingBuilt + triangleCount);
  GrowTo(m_buildIndices, 3 * (trianglesBeingBuilt + triangleCount));
  for (int32 t = 0; t < triangleCount; ++t) {
    AppendTriangle(base + indices[3 * t], base + indices[3 * t + 1], base + indices[3 * t + 2]);
  }
  return true;
}

void TResSceneCollision::EndBuild() {
  if (!Check(IsBuilding())) {
    LogLine("TResSceneCollision::EndBuild(): no build is open");
    return;
  }
  // The arrays keep only what was built, then nothing moves them again.
  vertices.SetCount(verticesBeingBuilt);
  triangles.SetCount(trianglesBeingBuilt);
  trianglesBuilt = trianglesBeingBuilt;
  for (int32 i = 0; i < trianglesBuilt; ++i) {
    TCollisionTriangle& triangle = triangles[i];
    for (int32 k = 0; k < 3; ++k) {
      // Safe to take addresses only after the SetCount calls above, which may move the arrays.
      triangle.vertices[k] = &vertices[m_buildIndices[3 * i + k]];
    }
    triangle.normal = TriangleNormal(*triangle.vertices[0], *triangle.vertices[1], *triangle.vertices[2]);
  }
  m_buildIndices.Clear();

  // The padding gives even flat geometry some thickness: a ground quad alone spans 0 in y and
  // becomes 2 high, so its cells have a positive height.
  boundsMin -= TVec3{1.0f, 1.0f, 1.0f};
  boundsMax += TVec3{1.0f, 1.0f, 1.0f};
  cellsX = kBuiltCellsX;
  cellsY = kBuiltCellsY;
  cellsZ = kBuiltCellsZ;
  // Fails when no vertex was added, as the bounds are then still inside out. The cell size becomes
  // zero, and SortIntoCells leaves every cell empty.
  if (boundsMin.x <= boundsMax.x && boundsMin.y <= boundsMax.y && boundsMin.z <= boundsMax.z) {
    const TVec3 extent = boundsMax - boundsMin;
    cellSize = TVec3{extent.x / float(cellsX), extent.y / float(cellsY), extent.z / float(cellsZ)};
  } else {
    cellSize = TVec3{};
  }
  cellRadius = CellRadiusOf(cellSize);
  SortIntoCells();

  LogPrintf("TResSceneCollision::EndBuild(): %i verts, %i polys, %i cells, %i ids", verticesBeingBuilt,
            trianglesBeingBuilt, cells.Count(), ids.Count());
  // Marks the build as closed. It comes after the log line, which still prints the counters.
  verticesBeingBuilt = -1;
  trianglesBeingBuilt = -1;
}

void TResSceneCollision::SortIntoCells() {
  const int32 cellCount = cellsX * cellsY * cellsZ;
  cells.SetCount(cellCount);
  for (TCollisionCell& cell : cells) {
    // Counts must start at zero, because they are raised one pair at a time further down.
    cell = TCollisionCell{};
  }
  ids.Clear();
  // Written as a negated "greater than" so that a NaN size also returns here.
  if (trianglesBuilt == 0 || !(cellSize.x > 0.0f && cellSize.y > 0.0f && cellSize.z > 0.0f)) {
    return;
  }

  // Each cell lists, in triangle order, every triangle that touches it grown
  // by the margin. Testing every triangle against every cell would cost
  // cells x triangles box tests; instead each triangle is tested only against
  // the cells its own box reaches, and the (cell, triangle) pairs are then
  // counted into place by cell, which keeps the triangle order within a cell.
  TArray<int32> pairCells;
  TArray<uint16> pairTriangles;
  // Two pairs per triangle is only a first guess at the room; the inner loop grows both arrays as
  // needed.
  GrowTo(pairCells, 2 * trianglesBuilt);
  GrowTo(pairTriangles, 2 * trianglesBuilt);
  int32 pairCount = 0;
  // Half a cell plus the margin on each side, so neighbouring test boxes overlap and a triangle
  // near a border is listed in both cells.
  const TVec3 half = cellSize * 0.5f + TVec3{kCellMargin, kCellMargin, kCellMargin};
  for (int32 t = 0; t < trianglesBuilt; ++t) {
    const TVec3& a = *triangles[t].vertices[0];
    const TVec3& b = *triangles[t].vertices[1];
    const TVec3& c = *triangles[t].vertices[2];
    int32 x0, x1, y0, y1, z0, z1;
    CellSpan(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), boundsMin.x, cellSize.x, cellsX, x0, x1);
    CellSpan(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), boundsMin.y, cellSize.y, cellsY, y0, y1);
    CellSpan(std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z}), boundsMin.z, cellSize.z, cellsZ, z0, z1);
    for (int32 x = x0; x <= x1; ++x) {
      for (int32 y = y0; y <= y1; ++y) {
        for (int32 z = z0; z <= z1; ++z) {
          const TVec3 centre = boundsMin + TVec3{(float(x) + 0.5f) * cellSize.x, (float(y) + 0.5f) * cellSize.y,
                                                 (float(z) + 0.5f) * cellSize.z};
          if (TriangleBoxOverlap(centre, half, a, b, c)) {
            GrowTo(pairCells, pairCount + 1);
            GrowTo(pairTriangles, pairCount + 1);
            // z runs fastest and x slowest. In a grid of 4 x 3 x 2, cell (1, 2, 0) has the index
            // (1 * 3 + 2) * 2 + 0 = 10.
            pairCells[pairCount] = (x * cellsY + y) * cellsZ + z;
            // Ids are 16 bits wide, so raising kMaxTriangles above 65536 would make triangle
            // numbers wrap here.
            pairTriangles[pairCount] = uint16(t);
            ++pairCount;
          }
        }
      }
    }
  }

  for (int32 i = 0; i < pairCount; ++i) {
    ++cells[pairCells[i]].count;
  }
  TArray<int32> starts;
  starts.SetCount(cellCount);
  int32 next = 0;
  for (int32 i = 0; i < cellCount; ++i) {
    // Each cell's run starts where the previous one ends: counts 2, 0, 1 give starts 0, 2, 2.
    starts[i] = next;
    next += cells[i].count;
  }
  ids.SetCount(pairCount);
  for (int32 i = 0; i < pairCount; ++i) {
    // Each write moves its cell's start on by one. Pairs were made in triangle order, so each run
    // stays in that order.
    ids[starts[pairCells[i]]++] = pairTriangles[i];
  }
  for (int32 i = 0; i < cellCount; ++i) {
    TCollisionCell& cell = cells[i];
    // By now starts holds the end of each run, so the count is taken off to get back to its
    // beginning: for counts 2, 0, 1 the ends are 2, 2, 3, and the third cell begins at 3 - 1 = 2.
    cell.ids = cell.count > 0 ? &ids[starts[i] - cell.count] : nullptr;
  }
}
