#pragma once
// Small scenes for skeleton and character tests, written with the game's own
// scene writer and loaded back, so the node links are those of a real load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Memory.h"
#include "media/Scene.h"
#include "media/SceneWriter.h"

namespace scenetest {

class TSceneBuilder {
 public:
  // A node at a fixed offset from its parent (-1 for a root); returns its index.
  int32 Node(const char* name, int32 parent, const TVec3& offset, int32 mesh = -1) {
    TSceneFileNode& node = file.nodes.AppendNew();
    node.name = name;
    node.parent = parent;
    node.mesh = mesh;
    TVectorKey key;
    key.value = offset;
    node.tracks.positionKeys.Append(key);
    return file.nodes.Count() - 1;
  }

  // A strip of quads along a path, two vertices (z = -0.1 and z = +0.1) per
  // path point; returns the mesh index.
  int32 Strip(const char* name, const std::vector<TVec3>& path) {
    if (file.materials.Count() == 0) {
      TSceneFileMaterial& material = file.materials.AppendNew();
      material.name = "plain";
      material.effect = "diffuse.fx";
    }
    TSceneFileMesh& mesh = file.meshes.AppendNew();
    mesh.name = name;
    for (const TVec3& p : path) {
      mesh.vertices.Append(TVertWithNorm{p.x, p.y, p.z - 0.1f, 0.0f, 0.0f, -1.0f, 0u, 0.0f, 0.0f});
      mesh.vertices.Append(TVertWithNorm{p.x, p.y, p.z + 0.1f, 0.0f, 0.0f, -1.0f, 0u, 0.0f, 0.0f});
    }
    TSceneFileSubMesh& sub = mesh.subMeshes.AppendNew();
    for (int32 i = 0; i + 1 < int32(path.size()); ++i) {
      const uint16 a = uint16(2 * i), b = uint16(a + 1), c = uint16(a + 2), d = uint16(a + 3);
      for (const uint16 index : {a, c, b, b, c, d}) {
        sub.indices.Append(index);
      }
    }
    mesh.ComputeBounds();
    return file.meshes.Count() - 1;
  }

  // Loads the written bytes into scene; false when the loader refused them.
  bool Load(TResScene& scene) const {
    TArray<uint8> bytes;
    file.WriteBytes(bytes);
    return scene.LoadFromMemory(bytes.Data() + 4, bytes.Count() - 4, "fixture.sce");
  }

  TSceneFile file;
};

// Path points from a to b, step apart (both ends included).
inline std::vector<TVec3> Line(const TVec3& a, const TVec3& b, float step) {
  std::vector<TVec3> points;
  const float length = Vec3Distance(a, b);
  const int32 n = int32(length / step + 0.5f);
  for (int32 i = 0; i <= n; ++i) {
    points.push_back(Vec3Lerp(a, b, float(i) / float(n)));
  }
  return points;
}

}  // namespace scenetest
