#pragma once
// Collision grids built the way a level builds its own, from meshes filled by
// code on the null renderer: flat ground, slopes, walls, and a level-sized
// field of platforms for the benchmarks.
//
//   leveltest::TNullDevice device;            // meshes need the renderer
//   TResSceneCollision grid;
//   leveltest::BuildGrid(grid, {{p0, p1, p2}, ...}, 200.0f);
#include <initializer_list>
#include <vector>

#include "core/Matrix.h"
#include "core/Resource.h"
#include "core/Vector.h"
#include "media/DynamicMesh.h"
#include "media/Renderer.h"
#include "media/SceneCollision.h"

namespace leveltest {

// The renderer on the null device for as long as this lives. Closing it also
// empties the resource cache, so leak checks see nothing the device loaded.
struct TNullDevice {
  TNullDevice() { TRenderer::Instance().InitNull(800, 600); }
  ~TNullDevice() {
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
  }
  TNullDevice(const TNullDevice&) = delete;
  TNullDevice& operator=(const TNullDevice&) = delete;
};

struct TTriangle {
  TVec3 p0, p1, p2;  // (p1 - p0) x (p2 - p0) is the solid side
};

inline void FillMesh(TDynamicMesh& mesh, const std::vector<TVec3>& points, const std::vector<uint16>& indices) {
  mesh.CreateBuffers(1, int32(points.size()));
  mesh.vertexBuffer->Lock();
  TVertWithNorm* v = mesh.vertexBuffer->Elements();
  for (size_t i = 0; i < points.size(); ++i) {
    v[i] = TVertWithNorm{points[i].x, points[i].y, points[i].z, 0, 1, 0, 0xffffffffu, 0, 0};
  }
  mesh.vertexBuffer->SetUsedCount(int32(points.size()));
  mesh.vertexBuffer->Unlock();
  TIndexBuffer* ib = mesh.subMeshes[0].indices;
  ib->Lock();
  for (size_t i = 0; i < indices.size(); ++i) {
    ib->Elements()[i] = indices[i];
  }
  ib->SetUsedCount(int32(indices.size()));
  ib->Unlock();
}

// The triangles, and a ground square of the given width at y = 0 when the
// width is above 0.
inline void BuildGrid(TResSceneCollision& grid, const std::vector<TTriangle>& triangles, float groundWidth) {
  grid.BeginBuild(0, 0);
  if (!triangles.empty()) {
    std::vector<TVec3> points;
    std::vector<uint16> indices;
    for (const TTriangle& t : triangles) {
      for (const TVec3& p : {t.p0, t.p1, t.p2}) {
        indices.push_back(uint16(points.size()));
        points.push_back(p);
      }
    }
    TDynamicMesh mesh;
    FillMesh(mesh, points, indices);
    grid.AddMesh(mesh, g_identityMatrix);
  }
  if (groundWidth > 0.0f) {
    grid.AddGroundQuad(groundWidth);
  }
  grid.EndBuild();
}

// A platform's walkable top: quads x quads cells over a square 20 units wide,
// gently domed, as the medial-axis mesher's rings give it.
inline void FillPlatform(TDynamicMesh& mesh, int quads) {
  const int side = quads + 1;
  std::vector<TVec3> points;
  std::vector<uint16> indices;
  for (int i = 0; i < side; ++i) {
    for (int k = 0; k < side; ++k) {
      const float x = 20.0f * float(i) / float(quads) - 10.0f;
      const float z = 20.0f * float(k) / float(quads) - 10.0f;
      points.push_back({x, 1.0f - 0.005f * (x * x + z * z), z});
    }
  }
  for (int i = 0; i < quads; ++i) {
    for (int k = 0; k < quads; ++k) {
      const uint16 a = uint16(i * side + k);
      const uint16 b = uint16(a + 1);
      const uint16 c = uint16(a + side);
      const uint16 d = uint16(c + 1);
      // (p1 - p0) x (p2 - p0) up: a, b, c then b, d, c.
      for (uint16 index : {a, b, c, b, d, c}) {
        indices.push_back(index);
      }
    }
  }
  FillMesh(mesh, points, indices);
}

// A level's worth of static geometry: 20 platforms of 3200 triangles spread
// over the page (x -60..60, z -72..72) at heights 4 to 16, and the ground.
inline void BuildLevelGrid(TResSceneCollision& grid) {
  TDynamicMesh platform;
  FillPlatform(platform, 40);
  grid.BeginBuild(8192, 16384);
  for (int i = 0; i < 20; ++i) {
    TMatrix place = g_identityMatrix;
    place.SetRow(3, TVec3{-48.0f + 24.0f * float(i % 5), 4.0f + 2.0f * float(i % 7), -54.0f + 36.0f * float(i / 5)});
    grid.AddMesh(platform, place);
  }
  grid.AddGroundQuad(200.0f);
  grid.EndBuild();
}

}  // namespace leveltest
