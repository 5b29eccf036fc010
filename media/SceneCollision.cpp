#include "media/SceneCollision.h"

#include <cmath>

#include "core/Memory.h"
#include "media/ByteReader.h"

namespace {

// A triangle as the file stores it: three vertex indices and the normal.
struct TFileTriangle {
  uint16 index[3];
  float normal[3];
} __attribute__((packed));
static_assert(sizeof(TFileTriangle) == 18, "collision triangles are 18 bytes in scene files");

}  // namespace

bool TResSceneCollision::Read(TByteReader& reader) {
  reader.ReadValue(boundsMin, "a collision grid");
  reader.ReadValue(boundsMax, "a collision grid");
  reader.ReadValue(cellSize, "a collision grid");
  reader.ReadValue(cellsX, "a collision grid");
  reader.ReadValue(cellsY, "a collision grid");
  reader.ReadValue(cellsZ, "a collision grid");
  if (reader.HasFailed()) {
    return false;
  }
  if (cellsX < 0 || cellsY < 0 || cellsZ < 0) {
    return reader.Fail(TString::Formatted("bad collision cell counts %i x %i x %i", cellsX, cellsY, cellsZ));
  }
  cellRadius = std::fmax(cellSize.x, std::fmax(cellSize.y, cellSize.z)) * std::sqrt(2.0f) * 0.5f;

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
        return reader.Fail(TString::Formatted("collision triangle %i names vertex %i of %i", i,
                                              int32(record.index[k]), vertexCount));
      }
      triangle.vertices[k] = &vertices[record.index[k]];
    }
    triangle.normal = TVec3{record.normal[0], record.normal[1], record.normal[2]};
    triangle.stamp = 0;
  }

  if (!reader.ReadArray(ids, "collision id count", "collision ids")) {
    return false;
  }
  const int32 idCount = ids.Count();
  for (int32 i = 0; i < idCount; ++i) {
    if (ids[i] >= triangleCount) {
      return reader.Fail(TString::Formatted("collision id %i names triangle %i of %i", i, int32(ids[i]),
                                            triangleCount));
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
    if (int32(count) > idCount - next) {
      return reader.Fail(TString::Formatted("collision cell %i runs past the %i ids", i, idCount));
    }
    cells[i].count = count;
    cells[i].ids = count > 0 ? &ids[next] : nullptr;
    next += count;
  }
  return !reader.HasFailed();
}
