#include "media/DynamicMesh.h"

#include <cmath>
#include <cstring>
#include <utility>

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
