/*
 * Holds a scene in memory and turns it into the bytes of a scene file. WriteBytes lays out the
 * version, then materials, meshes, nodes, cameras and grids, with a count before each of these
 * lists; Write puts that image on disk. The fields go out as they stand, so mesh bounds must be
 * computed beforehand.
 */
#include "media/SceneWriter.h"

#include <cmath>

#include "core/FileStream.h"
#include "core/Log.h"
#include "media/ByteWriter.h"

void TSceneFileMaterial::AddTexture(const char* sampler, const char* file) {
  TStringPair& entry = textures.AppendNew();
  entry.first = sampler;
  entry.second = file;
}

void TSceneFileMaterial::AddParameter(const char* name, float x, float y, float z, float w) {
  TSceneMaterialParameter& entry = parameters.AppendNew();
  entry.name = name;
  entry.value[0] = x;
  entry.value[1] = y;
  entry.value[2] = z;
  entry.value[3] = w;
}

// Finds the box first, then a sphere around the box's centre that reaches the farthest vertex. For
// (0,0,0), (2,0,0) and (0,2,0) the centre is (1,1,0) and the radius the square root of 2, about
// 1.41. Call it again after changing vertices.
void TSceneFileMesh::ComputeBounds() {
  if (vertices.Count() == 0) {
    boxMin = boxMax = sphereCentre = TVec3{};
    sphereRadius = 0.0f;
    return;
  }
  // Starting from a real vertex keeps the origin from being pulled into the box of a mesh that
  // lies away from it.
  boxMin = boxMax = TVec3{vertices[0].x, vertices[0].y, vertices[0].z};
  for (const TVertWithNorm& vertex : vertices) {
    const TVec3 p{vertex.x, vertex.y, vertex.z};
    boxMin = TVec3{std::fmin(boxMin.x, p.x), std::fmin(boxMin.y, p.y), std::fmin(boxMin.z, p.z)};
    boxMax = TVec3{std::fmax(boxMax.x, p.x), std::fmax(boxMax.y, p.y), std::fmax(boxMax.z, p.z)};
  }
  sphereCentre = (boxMin + boxMax) * 0.5f;
  float radiusSq = 0.0f;
  for (const TVertWithNorm& vertex : vertices) {
    // Squared distances are enough to find the farthest vertex, so one square root at the end will
    // do.
    radiusSq = std::fmax(radiusSq, Vec3DistanceSq(TVec3{vertex.x, vertex.y, vertex.z}, sphereCentre));
  }
  sphereRadius = std::sqrt(radiusSq);
}

void TSceneFile::WriteBytes(TArray<uint8>& out) const {
  // Earlier contents of the array are dropped, not appended to.
  out.Clear();
  TByteWriter w(out);
  w.Value(version);

  w.Value(materials.Count());
  for (const TSceneFileMaterial& material : materials) {
    w.String(material.name);
    w.String(material.effect);
    w.Value(material.textures.Count());
    for (const TStringPair& texture : material.textures) {
      w.String(texture.first);
      w.String(texture.second);
    }
    w.Value(material.parameters.Count());
    for (const TSceneMaterialParameter& parameter : material.parameters) {
      w.String(parameter.name);
      // The four floats have a fixed size, so no count goes before them.
      w.Bytes(parameter.value, int32(sizeof(parameter.value)));
    }
  }

  w.Value(meshes.Count());
  for (const TSceneFileMesh& mesh : meshes) {
    w.String(mesh.name);
    w.Array(mesh.vertices);
    w.Value(mesh.subMeshes.Count());
    for (const TSceneFileSubMesh& subMesh : mesh.subMeshes) {
      w.Value(subMesh.material);
      w.Array(subMesh.indices);
    }
    w.Value(mesh.sphereCentre);
    w.Value(mesh.sphereRadius);
    w.Value(mesh.boxMin);
    w.Value(mesh.boxMax);
  }

  w.Value(nodes.Count());
  for (const TSceneFileNode& node : nodes) {
    w.String(node.name);
    w.Value(node.parent);
    w.Value(node.mesh);
    w.Array(node.tracks.positionKeys);
    w.Array(node.tracks.scaleKeys);
    w.Array(node.tracks.rotationKeys);
  }

  w.Value(cameras.Count());
  for (const TSceneFileCamera& camera : cameras) {
    w.String(camera.name);
    w.Value(camera.node);
    w.Value(camera.target);
    w.Value(camera.nearPlane);
    w.Value(camera.farPlane);
    w.Array(camera.fovKeys);
  }

  w.Value(grids.Count());
  for (const TSceneFileGrid& grid : grids) {
    w.Value(grid.boundsMin);
    w.Value(grid.boundsMax);
    w.Value(grid.cellSize);
    w.Value(grid.cellsX);
    w.Value(grid.cellsY);
    w.Value(grid.cellsZ);
    w.Array(grid.vertices);
    w.Value(grid.triangles.Count());
    // Index and normal are written one after the other rather than as a whole struct, so padding
    // or further members would not reach the file.
    for (const TSceneFileTriangle& triangle : grid.triangles) {
      w.Bytes(triangle.index, int32(sizeof(triangle.index)));
      w.Value(triangle.normal);
    }
    w.Array(grid.ids);
    w.Array(grid.cellCounts);
  }
}

bool TSceneFile::Write(const TString& path) const {
  TArray<uint8> bytes;
  // The whole image is built before the file is opened.
  WriteBytes(bytes);
  TFileWriter writer(path);
  // The steps run left to right and stop at the first failure. Closing counts as part of the
  // write, so an error there also gives false.
  if (!writer.IsOpen() || !writer.Write(bytes.Data(), bytes.Count()) || !writer.Close()) {
    LogPrintf("TSceneFile::Write(): could not write \"%s\"", path.CStr());
    return false;
  }
  return true;
}
