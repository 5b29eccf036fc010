// Writes seed inputs for the scene fuzz target: small scenes that use every
// section, so the fuzzer starts from files the loader accepts.
//
//   make-fuzz-seeds FOLDER
#include <cmath>
#include <cstdio>
#include <string>

#include "core/Log.h"
#include "media/SceneWriter.h"

namespace {

TVertWithNorm Vertex(float x, float y, float z) { return TVertWithNorm{x, y, z, 0, 0, -1, 0xffffffffu, x, y}; }

TSceneFile EverySection() {
  TSceneFile file;
  TSceneFileMaterial& material = file.materials.AppendNew();
  material.name = "lit";
  material.effect = "diffuse.fx";
  material.AddTexture("Sampler_Texture", "White.dds");
  material.AddParameter("Colour", 1, 0, 0, 1);
  file.materials.AppendNew().name = "norender";
  TSceneFileMesh& mesh = file.meshes.AppendNew();
  mesh.name = "Body";
  // The low bit of i gives x and the next bit gives y, so vertices 0 to 3 are (0,0), (1,0), (0,1)
  // and (1,1), a unit square in the plane z = 0.
  for (int i = 0; i < 4; ++i) {
    mesh.vertices.Append(Vertex(float(i & 1), float(i >> 1), 0));
  }
  TSceneFileSubMesh& sub = mesh.subMeshes.AppendNew();
  // Two triangles, 0-1-2 and 2-1-3, share the edge between vertices 1 and 2 and cover the square.
  // Each index must stay below the four vertices appended above.
  for (uint16 i : {0, 1, 2, 2, 1, 3}) sub.indices.Append(i);
  // The second submesh has no indices and points at material 1, "norender", so the seed also holds
  // an empty index list and a material without textures or parameters.
  mesh.subMeshes.AppendNew().material = 1;
  mesh.ComputeBounds();
  const char* names[] = {"Child", "ROOT", "Leaf"};
  // Parents are indices into the same node list, -1 meaning none. "Child" names node 1, which
  // comes after it, so the seed has a parent stored later than its child; "Leaf" hangs under
  // "Child", making the tree three levels deep.
  const int32 parents[] = {1, -1, 0};
  for (int32 i = 0; i < 3; ++i) {
    TSceneFileNode& node = file.nodes.AppendNew();
    node.name = names[i];
    node.parent = parents[i];
    node.mesh = i == 0 ? 0 : -1;
    TVectorKey key;
    key.time = 256;
    key.value = TVec3{1, 2, 3};
    node.tracks.positionKeys.Append(key);
    node.tracks.scaleKeys.Append(key);
    TRotationKey turn;
    // A unit quaternion: sin and cos of 0.3 give a turn of 0.6 radians about the y axis. The same
    // turn is appended twice, the second time with time 512.
    turn.value = TQuat{0, std::sin(0.3f), 0, std::cos(0.3f)};
    node.tracks.rotationKeys.Append(turn);
    turn.time = 512;
    node.tracks.rotationKeys.Append(turn);
  }
  TSceneFileCamera& camera = file.cameras.AppendNew();
  camera.name = "Camera";
  camera.node = 1;
  camera.target = 0;
  camera.fovKeys.Append(TFloatKey{0, 2.0f});
  TSceneFileGrid& grid = file.grids.AppendNew();
  grid.cellSize = TVec3{1, 1, 1};
  // 2 x 1 x 1 makes two cells, so two cell counts follow below. They are 1 and 0, and their sum
  // matches the single entry in ids, which names triangle 0.
  grid.cellsX = 2;
  grid.cellsY = 1;
  grid.cellsZ = 1;
  grid.vertices.Append(TVec3{0, 0, 0});
  grid.vertices.Append(TVec3{0, 0, 1});
  grid.vertices.Append(TVec3{1, 0, 0});
  TSceneFileTriangle& triangle = grid.triangles.AppendNew();
  triangle.index[1] = 1;
  triangle.index[2] = 2;
  grid.ids.Append(0);
  grid.cellCounts.Append(1);
  grid.cellCounts.Append(0);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  CloseLogFile();
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-fuzz-seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = EverySection().Write(TString((folder + "/every-section.sce").c_str()));
  // Write stands before "&& ok" so that the empty scene is still written when the first file
  // failed; the exit code reports either failure.
  ok = TSceneFile().Write(TString((folder + "/empty.sce").c_str())) && ok;
  return ok ? 0 : 1;
}
