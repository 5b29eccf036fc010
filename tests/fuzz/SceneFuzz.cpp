// libFuzzer target: a scene file's bytes, whole (version word first), loaded
// and then walked the way the game walks a scene, so that anything the loader
// lets through that points outside its arrays shows up under the sanitizers.
#include <cstddef>
#include <cstdint>

#include "core/Log.h"
#include "media/Scene.h"
#include "tests/support/CollisionSweep.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CloseLogFile();  // no Log.txt growing with every refused input
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 0x7fffffff) {
    return 0;
  }
  TResScene scene;
  if (!scene.LoadFromMemory(data + 4, int32(size - 4), "fuzz.sce")) {
    return 0;
  }
  float sink = 0.0f;
  for (const TSceneMesh& mesh : scene.meshes) {
    for (const TSceneSubMesh& sub : mesh.subMeshes) {
      sink += float(sub.material->parameters.Count());
      for (const uint16 index : sub.indices) {
        sink += mesh.vertices[index].x;
      }
    }
  }
  for (TSceneNode& node : scene.nodes) {
    if (node.parent == nullptr) {
      TArray<TSceneNode*> subtree;
      node.CollectSubtree(subtree);
    }
    sink += node.GetWorldMatrix(128).m[3][0];
    if (node.mesh != nullptr) {
      sink += float(node.mesh->vertices.Count());
    }
    sink += scene.FindNode(node.name.CStr()) != nullptr ? 1.0f : 0.0f;
  }
  for (const TSceneCamera& camera : scene.cameras) {
    sink += camera.node->name.Length() + (camera.target != nullptr ? camera.target->name.Length() : 0);
  }
  for (TResSceneCollision& grid : scene.collisionGrids) {
    // A sweep and a ray across the grid's bounds reach the cell walk and
    // the triangles the record lets a query yield.
    const TVec3 from = grid.boundsMax + grid.cellSize;
    for (const float radius : {1.0f, 0.0f}) {
      TCollisionPacket packet(grid.boundsMin - from, from, radius);
      collisiontest::SweepGrid(grid, packet);
      sink += packet.found ? packet.nearestDistance : 0.0f;
    }
    for (const TCollisionTriangle& triangle : grid.triangles) {
      sink += triangle.vertices[0]->x + triangle.vertices[1]->y + triangle.vertices[2]->z;
    }
    for (const TCollisionCell& cell : grid.cells) {
      for (int32 i = 0; i < cell.count; ++i) {
        sink += grid.triangles[cell.ids[i]].normal.y;
      }
    }
  }
  volatile float keep = sink;
  (void)keep;
  return 0;
}
