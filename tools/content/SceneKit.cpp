/*
 * Builds flat scenes in memory, then serialises them to disk. Nodes name their parent and mesh by
 * index, so the order of appending fixes the numbers callers pass. Adding geometry leaves a mesh's
 * bounds alone; callers compute them after the last shape.
 */
#include "tools/content/SceneKit.h"

#include <numbers>

#include "tools/DataFiles.h"

namespace databuild {

TVertWithNorm FacingVertex(float x, float y, float z, uint32 color, float u, float v) {
  return TVertWithNorm{x, y, z, 0.0f, 0.0f, -1.0f, color, u, v};
}

TSceneFileMesh& NewMesh(TSceneFile& file, const char* name, int32 material) {
  TSceneFileMesh& mesh = file.meshes.AppendNew();
  mesh.name = name;
  mesh.subMeshes.AppendNew().material = material;
  return mesh;
}

int32 NewNode(TSceneFile& file, const char* name, int32 parent, int32 mesh, const TVec3& position, float scale) {
  TSceneFileNode& node = file.nodes.AppendNew();
  node.name = name;
  node.parent = parent;
  node.mesh = mesh;
  node.tracks.positionKeys.Append({0, position});
  // Scale 1 adds no key, so a caller can append its own scale keys from frame 0 without a
  // duplicate.
  if (scale != 1.0f) {
    node.tracks.scaleKeys.Append({0, TVec3{scale, scale, 1.0f}});
  }
  return file.nodes.Count() - 1;
}

void AddRect(TSceneFileMesh& mesh, float x0, float y0, float x1, float y1, float z, uint32 top, uint32 bottom,
             float u0, float v0, float u1, float v1) {
  // Indices are offset by the vertices already present: a second rectangle gets 4, 5, 6, 4, 6, 7.
  // They are 16-bit, so a mesh must stay within 65536 vertices.
  const uint16 base = uint16(mesh.vertices.Count());
  mesh.vertices.Append(FacingVertex(x0, y0, z, bottom, u0, v1));
  mesh.vertices.Append(FacingVertex(x0, y1, z, top, u0, v0));
  mesh.vertices.Append(FacingVertex(x1, y1, z, top, u1, v0));
  mesh.vertices.Append(FacingVertex(x1, y0, z, bottom, u1, v1));
  TSceneFileSubMesh& sub = mesh.subMeshes[0];
  for (const uint16 i : {0, 1, 2, 0, 2, 3}) {
    sub.indices.Append(uint16(base + i));
  }
}

void AddBoxCamera(TSceneFile& file, const char* name, int32 node, int32 target) {
  TSceneFileCamera& camera = file.cameras.AppendNew();
  camera.name = name;
  camera.node = node;
  camera.target = target;
  camera.nearPlane = 10.0f;
  camera.farPlane = 5000.0f;
  // At distance 1000 this shows 1000 * tan(15 degrees), about 268 units, above and below the
  // centre.
  camera.fovKeys.Append({0, float(std::numbers::pi / 3.0)});
}

bool WriteScene(const std::filesystem::path& path, const TSceneFile& file) {
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  return WriteBytes(path, bytes.Data(), size_t(bytes.Count()));
}

}  // namespace databuild
