#include "media/DynamicMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Fnv1a.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "media/MeshVertex.h"
#include "media/Renderer.h"
#include "media/Scene.h"

namespace {

void EmptyBuffer(TDeviceBufferBase* buffer) {
  if (buffer == nullptr) {
    return;
  }
  if (buffer->IsLocked()) {
    buffer->Unlock();
  }
  buffer->SetUsedCount(0);
}

// Copies at most the buffer's room of elements into it.
void FillBuffer(TDeviceBufferBase* buffer, const void* source, int32 count, int32 elementSize) {
  const TLockedBytes locked = buffer->Lock();
  const int32 bytes = std::min(count * elementSize, locked.bytes);
  if (locked.data != nullptr && bytes > 0) {
    std::memcpy(locked.data, source, size_t(bytes));
  }
  buffer->Unlock();
}

}  // namespace

TDynamicMesh::~TDynamicMesh() { Release(); }

TDynamicMesh::TDynamicMesh(TDynamicMesh&& other) noexcept { *this = std::move(other); }

TDynamicMesh& TDynamicMesh::operator=(TDynamicMesh&& other) noexcept {
  if (this != &other) {
    Release();
    sphereCentre = other.sphereCentre;
    sphereRadius = other.sphereRadius;
    sceneMesh = std::exchange(other.sceneMesh, nullptr);
    scene = std::exchange(other.scene, nullptr);
    vertexBuffer = std::exchange(other.vertexBuffer, nullptr);
    subMeshes = std::move(other.subMeshes);
    m_depthCopy = std::exchange(other.m_depthCopy, nullptr);
    m_depthCopyCell = other.m_depthCopyCell;
    m_depthCopyStamp = other.m_depthCopyStamp;
  }
  return *this;
}

void TDynamicMesh::Release() {
  TRenderer& renderer = TRenderer::Instance();
  if (vertexBuffer != nullptr) {
    renderer.DestroyBuffer(vertexBuffer);
  }
  for (TSubMesh& sub : subMeshes) {
    if (sub.indices != nullptr) {
      renderer.DestroyBuffer(sub.indices);
    }
  }
  subMeshes.Clear();
  if (m_depthCopy != nullptr) {
    renderer.DestroyBuffer(m_depthCopy);
  }
}

void TDynamicMesh::CreateFromSceneMesh(const TResScene* fromScene, const TSceneMesh* mesh) {
  Release();
  sceneMesh = mesh;
  scene = fromScene;
  if (!Check(mesh != nullptr)) {
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  const int32 vertexCount = mesh->vertices.Count();
  vertexBuffer = renderer.CreateVertWithNormBuffer(vertexCount);
  FillBuffer(vertexBuffer, mesh->vertices.Data(), vertexCount, int32(sizeof(TVertWithNorm)));

  subMeshes.SetCount(mesh->subMeshes.Count());
  for (int32 i = 0; i < subMeshes.Count(); ++i) {
    const TSceneSubMesh& source = mesh->subMeshes[i];
    TSubMesh& sub = subMeshes[i];
    if (Check(source.material != nullptr)) {
      sub.material.Init(*source.material, fromScene);
    }
    const int32 indexCount = source.indices.Count();
    sub.indices = renderer.CreateIndexBuffer(indexCount, vertexBuffer->GetElementCount());
    FillBuffer(sub.indices, source.indices.Data(), indexCount, int32(sizeof(uint16)));
  }
  sphereCentre = mesh->sphereCentre;
  sphereRadius = mesh->sphereRadius;
}

namespace {

// Where a vertex goes in a coarse copy: its cube, and what else must match
// for two corners to become one. The drawn copy asks for the axis its normal
// mostly points along (six directions) and its square of texture space (u,
// v), so that no corner takes the colour of another part of the body; the
// depth copy asks only for the part of the mesh (u).
struct TCoarseCell {
  int64 x, y, z, u, v;
  int32 direction;
  bool operator==(const TCoarseCell& o) const {
    return x == o.x && y == o.y && z == o.z && u == o.u && v == o.v && direction == o.direction;
  }
};

struct TCoarseCellHash {
  size_t operator()(const TCoarseCell& c) const {
    uint64 h = uint64(c.direction);
    for (const int64 k : {c.x, c.y, c.z, c.u, c.v}) {
      h = (h ^ uint64(k)) * 0x100000001b3ull;
    }
    return size_t(h);
  }
};

int64 CellOf(float x, float size) { return int64(std::floor(x / size)); }

TCoarseCell CoarseCell(const TVertWithNorm& v, float cellSize, float uvCellSize) {
  const float n[3] = {v.nx, v.ny, v.nz};
  int32 axis = 0;
  for (int32 k = 1; k < 3; ++k) {
    if (std::fabs(n[k]) > std::fabs(n[axis])) {
      axis = k;
    }
  }
  return {CellOf(v.x, cellSize), CellOf(v.y, cellSize), CellOf(v.z, cellSize),
          CellOf(v.u, uvCellSize), CellOf(v.v, uvCellSize), axis * 2 + (n[axis] < 0.0f ? 1 : 0)};
}

// For each of the first count vertices, the first vertex of its cell.
template <typename TCellOf>
std::vector<uint16> FirstOfEachCell(int32 count, const TCellOf& cellOf) {
  std::vector<uint16> first(size_t(count > 0 ? count : 0));
  std::unordered_map<TCoarseCell, uint16, TCoarseCellHash> cells;
  cells.reserve(first.size());
  for (int32 i = 0; i < count; ++i) {
    first[size_t(i)] = cells.try_emplace(cellOf(i), uint16(i)).first->second;
  }
  return first;
}

// Calls visit(a, b, c) for each triangle of a list whose three corners are
// among the first count vertices.
template <typename TVisit>
void ForEachTriangleBelow(const uint16* indices, int32 indexCount, size_t count, const TVisit& visit) {
  for (int32 t = 0; t + 2 < indexCount; t += 3) {
    if (indices[t] < count && indices[t + 1] < count && indices[t + 2] < count) {
      visit(indices[t], indices[t + 1], indices[t + 2]);
    }
  }
}

// Appends the triangles of a list with each corner k made to[k], but those
// that lose a corner that way or name a vertex past to's end.
void AppendCollapsed(const uint16* indices, int32 indexCount, const std::vector<uint16>& to,
                     std::vector<uint16>& triangles) {
  ForEachTriangleBelow(indices, indexCount, to.size(), [&](uint16 i, uint16 j, uint16 k) {
    const uint16 a = to[i], b = to[j], c = to[k];
    if (a != b && b != c && a != c) {
      triangles.insert(triangles.end(), {a, b, c});
    }
  });
}

// The connected part of the mesh each of the first count vertices belongs
// to (vertices joined by triangles), as the number of one vertex of it.
std::vector<uint16> ConnectedParts(int32 count, const TArray<TDynamicMesh::TSubMesh>& subMeshes) {
  std::vector<uint16> root(size_t(count > 0 ? count : 0));
  for (int32 i = 0; i < count; ++i) {
    root[size_t(i)] = uint16(i);
  }
  auto find = [&root](uint16 k) {
    while (root[k] != k) {
      root[k] = root[root[k]];
      k = root[k];
    }
    return k;
  };
  for (const TDynamicMesh::TSubMesh& sub : subMeshes) {
    if (sub.indices == nullptr) {
      continue;
    }
    ForEachTriangleBelow(sub.indices->Elements(), sub.indices->GetUsedCount(), root.size(),
                         [&](uint16 a, uint16 b, uint16 c) {
                           const uint16 joined = find(a);
                           root[find(b)] = joined;
                           root[find(c)] = joined;
                         });
  }
  for (int32 i = 0; i < count; ++i) {
    root[size_t(i)] = find(uint16(i));
  }
  return root;
}

}  // namespace

void TDynamicMesh::CreateCoarseCopy(const TDynamicMesh& source, float cellSize) {
  Release();
  sceneMesh = source.sceneMesh;
  scene = source.scene;
  sphereCentre = source.sphereCentre;
  sphereRadius = source.sphereRadius;
  if (source.vertexBuffer == nullptr || !(cellSize > 0.0f)) {
    return;
  }
  // 16-bit indices reach no further.
  const int32 count = std::min(source.vertexBuffer->GetUsedCount(), 0x10000);
  const TVertWithNorm* from = source.vertexBuffer->Elements();
  // Texture space in squares twice the part of its extent that the cubes
  // are of the body's: parts of the texture apart from each other stay
  // apart, while one part is not cut much finer than the cubes cut it.
  float uvExtent = 0.0f;
  float extent = 0.0f;
  if (count > 0) {
    TVertWithNorm low = from[0];
    TVertWithNorm high = from[0];
    for (int32 i = 1; i < count; ++i) {
      low.x = std::min(low.x, from[i].x), high.x = std::max(high.x, from[i].x);
      low.y = std::min(low.y, from[i].y), high.y = std::max(high.y, from[i].y);
      low.z = std::min(low.z, from[i].z), high.z = std::max(high.z, from[i].z);
      low.u = std::min(low.u, from[i].u), high.u = std::max(high.u, from[i].u);
      low.v = std::min(low.v, from[i].v), high.v = std::max(high.v, from[i].v);
    }
    uvExtent = std::max(high.u - low.u, high.v - low.v);
    extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
  }
  const float uvCellSize = uvExtent > 0.0f && extent > 0.0f ? 2.0f * uvExtent * cellSize / extent : 1.0f;
  std::vector<uint16> remap =
      FirstOfEachCell(count, [&](int32 i) { return CoarseCell(from[i], cellSize, uvCellSize); });
  // The first vertex of each cell is kept, in order.
  std::vector<TVertWithNorm> kept;
  for (int32 i = 0; i < count; ++i) {
    if (remap[size_t(i)] == i) {
      remap[size_t(i)] = uint16(kept.size());
      kept.push_back(from[i]);
    } else {
      remap[size_t(i)] = remap[remap[size_t(i)]];
    }
  }
  TRenderer& renderer = TRenderer::Instance();
  const int32 keptCount = int32(kept.size());
  vertexBuffer = renderer.CreateVertWithNormBuffer(keptCount > 0 ? keptCount : 1);
  FillBuffer(vertexBuffer, kept.data(), keptCount, int32(sizeof(TVertWithNorm)));
  vertexBuffer->SetUsedCount(keptCount);

  subMeshes.SetCount(source.subMeshes.Count());
  std::vector<uint16> triangles;
  for (int32 s = 0; s < subMeshes.Count(); ++s) {
    const TSubMesh& whole = source.subMeshes[s];
    triangles.clear();
    if (whole.indices != nullptr) {
      AppendCollapsed(whole.indices->Elements(), whole.indices->GetUsedCount(), remap, triangles);
    }
    TSubMesh& sub = subMeshes[s];
    sub.material = whole.material;
    const int32 used = int32(triangles.size());
    sub.indices = renderer.CreateIndexBuffer(used > 0 ? used : 3, keptCount);
    FillBuffer(sub.indices, triangles.data(), used, int32(sizeof(uint16)));
    sub.indices->SetUsedCount(used);
  }
}

void TDynamicMesh::CreateBuffers(int32 subMeshCount, int32 vertexRoom) {
  Release();
  TRenderer& renderer = TRenderer::Instance();
  vertexBuffer = renderer.CreateVertWithNormBuffer(vertexRoom);
  vertexBuffer->SetUsedCount(0);
  subMeshes.SetCount(subMeshCount);
  for (TSubMesh& sub : subMeshes) {
    sub.indices = renderer.CreateIndexBuffer(kIndexRoom, 0);
    sub.indices->SetUsedCount(0);
  }
}

bool TDynamicMesh::CheckCapacity(int32 verticesNeeded, int32 indicesNeeded, const char* name) {
  const int32 vertexRoom = vertexBuffer != nullptr ? vertexBuffer->GetElementCount() : 0;
  const int32 indexRoom =
      !subMeshes.IsEmpty() && subMeshes[0].indices != nullptr ? subMeshes[0].indices->GetElementCount() : 0;
  if (verticesNeeded <= vertexRoom && indicesNeeded <= indexRoom) {
    return true;
  }
  LogPrintf("%s: Too many verts (%i/%i) or tris (%i/%i) in mesh", name, verticesNeeded, vertexRoom,
            indicesNeeded / 3, indexRoom / 3);
  EmptyBuffer(vertexBuffer);
  for (TSubMesh& sub : subMeshes) {
    EmptyBuffer(sub.indices);
  }
  return false;
}

void TDynamicMesh::ComputeBounds(const TVertWithNorm* vertices, int32 count) {
  ComputeBoundingSphere(vertices, count, sphereCentre, sphereRadius);
}

void TDynamicMesh::LogUsage(const char* name) const {
  const int32 usedVertices = vertexBuffer != nullptr ? vertexBuffer->GetUsedCount() : 0;
  const int32 vertexRoom = vertexBuffer != nullptr ? vertexBuffer->GetElementCount() : 0;
  int32 usedIndices = 0;
  int32 indexRoom = 0;
  for (const TSubMesh& sub : subMeshes) {
    if (sub.indices != nullptr) {
      usedIndices += sub.indices->GetUsedCount();
      indexRoom += sub.indices->GetElementCount();
    }
  }
  LogPrintf("%s: %i of %i verts, %i of %i tris", name, usedVertices, vertexRoom, usedIndices / 3, indexRoom / 3);
}

const TIndexBuffer* TDynamicMesh::DepthCopy(float scale) const {
  // Code-built meshes (platforms, the ground) have large flat triangles.
  if (sceneMesh == nullptr || vertexBuffer == nullptr || !(scale > 0.0f)) {
    return nullptr;
  }
  int32 triangles = 0;
  uint64 stamp = kFnv1aStart;
  for (const TSubMesh& sub : subMeshes) {
    if (sub.indices != nullptr) {
      triangles += sub.indices->GetUsedCount() / 3;
      const uint64 contents = sub.indices->GetContentStamp();
      stamp = FoldFnv1a(stamp, &contents, int32(sizeof(contents)));
    }
  }
  if (triangles < kDepthCopyMinTriangles) {
    return nullptr;
  }
  // A power of two between half the wanted size and the wanted size: a body
  // drawn at a slowly changing scale is not made again every frame.
  const float cell = std::exp2(std::floor(std::log2(kDepthCopyCell / scale)));
  if (m_depthCopy != nullptr && cell == m_depthCopyCell && stamp == m_depthCopyStamp) {
    return m_depthCopy;
  }
  // The cubes are taken where the mesh's file puts its vertices (a skinned
  // body's rest pose), so that corners that only come close in some pose are
  // not joined.
  const int32 count = std::min(vertexBuffer->GetUsedCount(), 0x10000);
  const TVertWithNorm* at =
      sceneMesh->vertices.Count() == count ? sceneMesh->vertices.Data() : vertexBuffer->Elements();
  const std::vector<uint16> part = ConnectedParts(count, subMeshes);
  const std::vector<uint16> first = FirstOfEachCell(count, [&](int32 i) {
    return TCoarseCell{CellOf(at[i].x, cell), CellOf(at[i].y, cell), CellOf(at[i].z, cell), part[size_t(i)], 0, 0};
  });
  std::vector<uint16> kept;
  for (const TSubMesh& sub : subMeshes) {
    if (sub.indices != nullptr) {
      AppendCollapsed(sub.indices->Elements(), sub.indices->GetUsedCount(), first, kept);
    }
  }
  TRenderer& renderer = TRenderer::Instance();
  if (m_depthCopy != nullptr) {
    renderer.DestroyBuffer(m_depthCopy);
  }
  const int32 used = int32(kept.size());
  m_depthCopy = renderer.CreateIndexBuffer(used > 0 ? used : 3, vertexBuffer->GetElementCount());
  FillBuffer(m_depthCopy, kept.data(), used, int32(sizeof(uint16)));
  m_depthCopy->SetUsedCount(used);
  m_depthCopyCell = cell;
  m_depthCopyStamp = stamp;
  return m_depthCopy;
}

bool TDynamicMesh::IsVisible(const TMatrix& world) const {
  const float scale = Vec3Length(world.GetRow(0));
  const TVec3 centre = Vec3TransformCoord(sphereCentre, world);
  return TRenderer::Instance().GetFrustum().SphereVisible(centre, sphereRadius * scale);
}

void TDynamicMesh::Render(const TMatrix& world) const {
  if (vertexBuffer == nullptr) {
    return;
  }
  if (sceneMesh != nullptr && (sceneMesh->flags & SCENE_MESH_NO_RENDER) != 0) {
    return;
  }
  if (!IsVisible(world)) {
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetWorldMatrix(world);
  renderer.SetVertexBuffer(vertexBuffer);
  if (renderer.GetPass() == TRenderer::kPassShadow && !renderer.DrawsAtRest() && renderer.depthCopies) {
    if (DepthCopy(Vec3Length(world.GetRow(0))) != nullptr) {
      // The depth pass has one material for everything.
      renderer.DrawIndexed(m_depthCopy);
      return;
    }
  }
  for (const TSubMesh& sub : subMeshes) {
    // A sub-mesh without a whole triangle (a code-built mesh not yet filled)
    // has nothing to draw.
    if (sub.indices == nullptr || sub.indices->GetUsedCount() < 3) {
      continue;
    }
    renderer.SetMaterial(sub.material);
    renderer.DrawIndexed(sub.indices);
  }
}
