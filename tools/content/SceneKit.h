// Small pieces the generators of flat, camera-facing scenes (the dialog and
// fax boxes, the printable page) build their scene files from.
#pragma once

#include <filesystem>

#include "core/Types.h"
#include "core/Vector.h"
#include "media/SceneWriter.h"

namespace databuild {

// A vertex of a flat shape facing the camera (its normal toward it).
TVertWithNorm FacingVertex(float x, float y, float z, uint32 color, float u, float v);

// A mesh of one sub-mesh drawn with that material.
TSceneFileMesh& NewMesh(TSceneFile& file, const char* name, int32 material);

// A node at that position from frame 0; a scale other than 1 scales x and y
// from frame 0. Returns its index.
int32 NewNode(TSceneFile& file, const char* name, int32 parent, int32 mesh, const TVec3& position,
              float scale = 1.0f);

// A rectangle facing the camera (clockwise as seen) in the mesh's first
// sub-mesh, its top and bottom colours given, texture coordinates from
// (u0, v0) at the top-left to (u1, v1) at the bottom-right.
void AddRect(TSceneFileMesh& mesh, float x0, float y0, float x1, float y1, float z, uint32 top, uint32 bottom,
             float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f);

// The camera a box is seen by: at the node, looking at the target, 60
// degrees of view (stored as twice the vertical angle) from 10 to 5000.
void AddBoxCamera(TSceneFile& file, const char* name, int32 node, int32 target);

// Writes the scene file; false (with the reason on standard error) when it
// could not be.
bool WriteScene(const std::filesystem::path& path, const TSceneFile& file);

// Builds one mesh of one sub-mesh, every triangle turned so that its front
// (clockwise as seen, normal (p1 - p0) x (p2 - p0)) faces the given side.
class TMeshBuilder {
 public:
  explicit TMeshBuilder(const char* name, int32 material) {
    m_mesh.name = name;
    m_mesh.subMeshes.AppendNew().material = material;
  }

  uint16 Vertex(const TVec3& p, const TVec3& normal, uint32 colour, float u = 0.0f, float v = 0.0f) {
    m_mesh.vertices.Append(TVertWithNorm{p.x, p.y, p.z, normal.x, normal.y, normal.z, colour, u, v});
    return uint16(m_mesh.vertices.Count() - 1);
  }

  void Triangle(uint16 a, uint16 b, uint16 c, const TVec3& facing) {
    const TVec3 pa = Position(a);
    const TVec3 n = Vec3Cross(Position(b) - pa, Position(c) - pa);
    TArray<uint16>& indices = m_mesh.subMeshes[0].indices;
    indices.Append(a);
    if (Vec3Dot(n, facing) >= 0.0f) {
      indices.Append(b);
      indices.Append(c);
    } else {
      indices.Append(c);
      indices.Append(b);
    }
  }

  void Quad(uint16 a, uint16 b, uint16 c, uint16 d, const TVec3& facing) {
    Triangle(a, b, c, facing);
    Triangle(a, c, d, facing);
  }

  TSceneFileMesh Finish() {
    m_mesh.ComputeBounds();
    return m_mesh;
  }

 private:
  TVec3 Position(uint16 i) const {
    const TVertWithNorm& v = m_mesh.vertices[i];
    return {v.x, v.y, v.z};
  }
  TSceneFileMesh m_mesh;
};

}  // namespace databuild
