#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Quaternion.h"
#include "core/Resource.h"
#include "media/Scene.h"
#include "media/SceneWriter.h"
#include "support/ScratchFolder.h"

namespace {

TVertWithNorm Vertex(float x, float y, float z) {
  TVertWithNorm v{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.nz = -1.0f;
  v.color = 0xff808080u;
  v.u = x;
  v.v = y;
  return v;
}

TVectorKey VectorKey(uint32 time, float x, float y, float z) {
  TVectorKey key;
  key.time = time;
  key.value = TVec3{x, y, z};
  return key;
}

// A scene with something in every section: two materials (one "norender"),
// two meshes, nodes whose parents point forward and backward, a camera with
// a target and keys, and a collision grid of two cells.
TSceneFile FullScene() {
  TSceneFile file;
  TSceneFileMaterial& lit = file.materials.AppendNew();
  lit.name = "lit";
  lit.effect = "diffuse.fx";
  lit.AddTexture("Sampler_Diffuse", "White.dds");
  lit.AddTexture("Sampler_Mask", "Mask.png");
  lit.AddParameter("Colour", 0.25f, 0.5f, 0.75f, 1.0f);
  TSceneFileMaterial& hidden = file.materials.AppendNew();
  hidden.name = "norender";
  hidden.effect = "diffuse.fx";

  TSceneFileMesh& body = file.meshes.AppendNew();
  body.name = "Body";
  body.vertices.Append(Vertex(0, 0, 0));
  body.vertices.Append(Vertex(0, 1, 0));
  body.vertices.Append(Vertex(1, 0, 0));
  body.vertices.Append(Vertex(1, 1, 0));
  TSceneFileSubMesh& first = body.subMeshes.AppendNew();
  first.material = 0;
  for (uint16 i : {0, 1, 2}) first.indices.Append(i);
  TSceneFileSubMesh& second = body.subMeshes.AppendNew();
  second.material = 0;
  for (uint16 i : {2, 1, 3}) second.indices.Append(i);
  body.ComputeBounds();

  TSceneFileMesh& collision = file.meshes.AppendNew();
  collision.name = "GroundCollision";
  collision.vertices.Append(Vertex(0, 0, 0));
  collision.vertices.Append(Vertex(0, 0, 1));
  collision.vertices.Append(Vertex(1, 0, 0));
  TSceneFileSubMesh& ground = collision.subMeshes.AppendNew();
  ground.material = 1;
  for (uint16 i : {0, 1, 2}) ground.indices.Append(i);
  collision.ComputeBounds();

  // ROOT (index 2) is written last; A and B name it before it is read.
  TSceneFileNode& a = file.nodes.AppendNew();
  a.name = "A";
  a.parent = 2;
  a.mesh = 0;
  a.tracks.positionKeys.Append(VectorKey(0, 0, 0, 0));
  a.tracks.positionKeys.Append(VectorKey(256, 2, 0, 0));
  a.tracks.scaleKeys.Append(VectorKey(0, 2, 2, 2));
  TRotationKey turn;
  turn.time = 0;
  turn.value = TQuat{0.0f, std::sin(0.25f * 3.14159265f), 0.0f, std::cos(0.25f * 3.14159265f)};
  a.tracks.rotationKeys.Append(turn);
  TSceneFileNode& b = file.nodes.AppendNew();
  b.name = "B";
  b.parent = 2;
  b.mesh = 1;
  TSceneFileNode& root = file.nodes.AppendNew();
  root.name = "ROOT";
  root.tracks.positionKeys.Append(VectorKey(0, 0, 10, 0));
  TSceneFileNode& leaf = file.nodes.AppendNew();
  leaf.name = "Leaf";
  leaf.parent = 0;

  TSceneFileCamera& camera = file.cameras.AppendNew();
  camera.name = "Camera";
  camera.node = 1;
  camera.target = 0;
  camera.nearPlane = 0.5f;
  camera.farPlane = 500.0f;
  camera.fovKeys.Append(TFloatKey{0, 2.0f});
  camera.fovKeys.Append(TFloatKey{512, 1.0f});

  TSceneFileGrid& grid = file.grids.AppendNew();
  grid.boundsMin = TVec3{0, -1, 0};
  grid.boundsMax = TVec3{2, 1, 1};
  grid.cellSize = TVec3{1, 2, 1};
  grid.cellsX = 2;
  grid.cellsY = 1;
  grid.cellsZ = 1;
  grid.vertices.Append(TVec3{0, 0, 0});
  grid.vertices.Append(TVec3{0, 0, 1});
  grid.vertices.Append(TVec3{2, 0, 0});
  TSceneFileTriangle& triangle = grid.triangles.AppendNew();
  triangle.index[0] = 0;
  triangle.index[1] = 1;
  triangle.index[2] = 2;
  triangle.normal = TVec3{0, 1, 0};
  grid.ids.Append(0);
  grid.ids.Append(0);
  grid.cellCounts.Append(1);
  grid.cellCounts.Append(1);
  return file;
}

// Loads the bytes a scene file holds after its version word.
bool LoadBytes(TResScene& scene, const TArray<uint8>& bytes) {
  return scene.LoadFromMemory(bytes.Data() + 4, bytes.Count() - 4, "test.sce");
}

bool LoadFile(TResScene& scene, const TSceneFile& file) {
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  return LoadBytes(scene, bytes);
}

void ExpectMatrixNear(const TMatrix& expected, const TMatrix& actual) {
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      EXPECT_NEAR(expected.m[r][c], actual.m[r][c], 1e-5f) << "element [" << r << "][" << c << "]";
    }
  }
}

TEST(SceneFile, EverySectionReadsBack) {
  TResScene scene;
  ASSERT_TRUE(LoadFile(scene, FullScene()));

  ASSERT_EQ(scene.materials.Count(), 2);
  const TResSceneMaterial* lit = scene.FindMaterial("lit");
  ASSERT_NE(lit, nullptr);
  EXPECT_TRUE(lit->effect == "diffuse.fx");
  ASSERT_EQ(lit->textures.Count(), 2);
  EXPECT_TRUE(lit->textures[1].first == "Sampler_Mask");
  EXPECT_TRUE(lit->textures[1].second == "Mask.png");
  ASSERT_EQ(lit->parameters.Count(), 1);
  EXPECT_TRUE(lit->parameters[0].name == "Colour");
  EXPECT_EQ(lit->parameters[0].value[2], 0.75f);

  const TSceneMesh* body = scene.FindMesh("Body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->flags, 0);
  ASSERT_EQ(body->vertices.Count(), 4);
  EXPECT_EQ(body->vertices[3].x, 1.0f);
  EXPECT_EQ(body->vertices[3].color, 0xff808080u);
  ASSERT_EQ(body->subMeshes.Count(), 2);
  EXPECT_EQ(body->subMeshes[1].material, lit);
  EXPECT_EQ(body->subMeshes[1].indices[2], 3);
  EXPECT_EQ(body->boxMax.y, 1.0f);
  EXPECT_NEAR(body->sphereRadius, std::sqrt(0.5f), 1e-6f);
  EXPECT_FALSE(body->IsSkinned());
  EXPECT_EQ(scene.FindMesh("GroundCollision")->flags, SCENE_MESH_NO_RENDER);

  TSceneNode* root = scene.FindNode("ROOT");
  TSceneNode* a = scene.FindNode("A");
  TSceneNode* b = scene.FindNode("B");
  TSceneNode* leaf = scene.FindNode("Leaf");
  ASSERT_TRUE(root && a && b && leaf);
  EXPECT_EQ(a->parent, root);
  EXPECT_EQ(leaf->parent, a);
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(a->mesh, body);
  EXPECT_EQ(root->mesh, nullptr);
  // Children in reverse file order.
  EXPECT_EQ(root->firstChild, b);
  EXPECT_EQ(b->nextSibling, a);
  EXPECT_EQ(a->nextSibling, nullptr);
  EXPECT_EQ(b->tracks.positionKeys.Count(), 0);
  EXPECT_EQ(a->tracks.positionKeys.Count(), 2);
  EXPECT_EQ(a->tracks.positionKeys[1].time, 256u);

  TArray<TSceneNode*> subtree;
  root->CollectSubtree(subtree);
  ASSERT_EQ(subtree.Count(), 4);
  EXPECT_EQ(subtree[0], root);
  EXPECT_EQ(subtree[1], b);
  EXPECT_EQ(subtree[2], a);
  EXPECT_EQ(subtree[3], leaf);

  const TSceneCamera* camera = scene.FindCamera("Camera");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->node, b);
  EXPECT_EQ(camera->target, a);
  EXPECT_EQ(camera->nearPlane, 0.5f);
  EXPECT_EQ(camera->farPlane, 500.0f);
  ASSERT_EQ(camera->fovKeys.Count(), 2);
  EXPECT_EQ(camera->fovKeys[1].time, 512u);

  ASSERT_EQ(scene.collisionGrids.Count(), 1);
  const TResSceneCollision& grid = scene.collisionGrids[0];
  EXPECT_EQ(grid.cellsX, 2);
  ASSERT_EQ(grid.triangles.Count(), 1);
  EXPECT_EQ(grid.triangles[0].vertices[2], &grid.vertices[2]);
  ASSERT_EQ(grid.cells.Count(), 2);
  EXPECT_EQ(grid.cells[0].ids, &grid.ids[0]);
  EXPECT_EQ(grid.cells[1].ids, &grid.ids[1]);
  EXPECT_NEAR(grid.cellRadius, 0.5f * std::sqrt(1.0f + 4.0f + 1.0f), 1e-6f);  // the half-diagonal
}

TEST(SceneFile, LookUpsAreExactAndLaterNamesWin) {
  TSceneFile file = FullScene();
  file.meshes[1].name = "Body";  // two meshes share a name
  TResScene scene;
  ASSERT_TRUE(LoadFile(scene, file));
  EXPECT_EQ(scene.FindMesh("Body"), &scene.meshes[1]);
  EXPECT_EQ(scene.FindMesh("body"), nullptr);
  EXPECT_EQ(scene.FindNode("root"), nullptr);
  EXPECT_EQ(scene.FindCamera("Nothing"), nullptr);
}

TEST(SceneFile, EmptySceneHasNothingToFind) {
  TSceneFile file;
  TResScene scene;
  ASSERT_TRUE(LoadFile(scene, file));
  EXPECT_EQ(scene.materials.Count() + scene.meshes.Count() + scene.nodes.Count() + scene.cameras.Count() +
                scene.collisionGrids.Count(),
            0);
  EXPECT_EQ(scene.FindNode("ROOT"), nullptr);
  EXPECT_EQ(scene.FindMaterial("diffuse"), nullptr);
}

TEST(SceneFile, GridCellCountMismatchIsFlaggedAndRead) {
  TSceneFile file = FullScene();
  file.grids[0].cellsX = 3;  // 3 x 1 x 1 cells announced, 2 written
  g_assertFailed = 0;
  TResScene scene;
  ASSERT_TRUE(LoadFile(scene, file));
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(scene.collisionGrids[0].cells.Count(), 2);
}

TEST(SceneFile, EveryTruncationIsRefusedCleanly) {
  TArray<uint8> bytes;
  FullScene().WriteBytes(bytes);
  for (int32 size = 4; size < bytes.Count(); ++size) {
    TResScene scene;
    // A copy of exactly size bytes, so a read past it would be caught by
    // the address sanitizer of the fuzz build as well.
    std::vector<uint8> cut(bytes.Data() + 4, bytes.Data() + size);
    EXPECT_FALSE(scene.LoadFromMemory(cut.data(), int32(cut.size()), "cut.sce")) << "size " << size;
    EXPECT_EQ(scene.materials.Count() + scene.meshes.Count() + scene.nodes.Count(), 0);
    EXPECT_EQ(scene.FindNode("ROOT"), nullptr);
  }
}

struct TDamage {
  const char* what;
  void (*damage)(TSceneFile& file);
};

const TDamage kDamages[] = {
    {"sub-mesh material past the end", [](TSceneFile& f) { f.meshes[0].subMeshes[0].material = 2; }},
    {"negative sub-mesh material", [](TSceneFile& f) { f.meshes[0].subMeshes[0].material = -1; }},
    {"index past the vertices", [](TSceneFile& f) { f.meshes[0].subMeshes[1].indices[2] = 4; }},
    {"parent past the end", [](TSceneFile& f) { f.nodes[0].parent = 4; }},
    {"parent below -1", [](TSceneFile& f) { f.nodes[0].parent = -2; }},
    {"node's own parent", [](TSceneFile& f) { f.nodes[2].parent = 2; }},
    {"parent cycle", [](TSceneFile& f) { f.nodes[2].parent = 3; }},  // ROOT -> Leaf -> A -> ROOT
    {"node mesh past the end", [](TSceneFile& f) { f.nodes[1].mesh = 2; }},
    {"camera without node", [](TSceneFile& f) { f.cameras[0].node = -1; }},
    {"camera target past the end", [](TSceneFile& f) { f.cameras[0].target = 4; }},
    {"long text", [](TSceneFile& f) { f.materials[0].name = TString(std::string(40000, 'x').c_str()); }},
};

TEST(SceneFile, BadIndicesAreRefused) {
  for (const TDamage& damage : kDamages) {
    TSceneFile file = FullScene();
    damage.damage(file);
    TResScene scene;
    EXPECT_FALSE(LoadFile(scene, file)) << damage.what;
    EXPECT_EQ(scene.nodes.Count() + scene.meshes.Count() + scene.materials.Count(), 0) << damage.what;
  }
}

// Overwrites the int32 at a byte offset of a written scene.
void Poke(TArray<uint8>& bytes, int32 offset, int32 value) { std::memcpy(bytes.Data() + offset, &value, 4); }

TEST(SceneFile, BadCountsAreRefusedBeforeAnythingIsSized) {
  TSceneFile file;
  file.materials.AppendNew().name = "m";
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  // version, material count, name length...
  for (const int32 count : {-1, 0x7fffffff, 1000000}) {
    TArray<uint8> damaged(bytes);
    Poke(damaged, 4, count);
    TResScene scene;
    EXPECT_FALSE(LoadBytes(scene, damaged)) << count;
  }
  // A vertex count far beyond the file.
  TSceneFile meshFile;
  meshFile.materials.AppendNew().name = "m";
  meshFile.meshes.AppendNew().name = "M";
  meshFile.WriteBytes(bytes);
  const int32 vertexCountAt = 4 + 4 + (4 + 1 + 4 + 4 + 4) + 4 + (4 + 1);
  Poke(bytes, vertexCountAt, 0x10000000);
  TResScene scene;
  EXPECT_FALSE(LoadBytes(scene, bytes));
}

TEST(SceneNode, KeylessChainIsIdentity) {
  TSceneFile file;
  for (int32 i = 0; i < 3; ++i) {
    TSceneFileNode& node = file.nodes.AppendNew();
    node.name = TString::Formatted("N%i", i);
    node.parent = i - 1;
  }
  TResScene scene;
  ASSERT_TRUE(LoadFile(scene, file));
  ExpectMatrixNear(g_identityMatrix, scene.FindNode("N2")->GetWorldMatrix(1234));
}

TEST(SceneNode, WorldMatrixAppliesParentLast) {
  TResScene scene;
  ASSERT_TRUE(LoadFile(scene, FullScene()));
  const TSceneNode* a = scene.FindNode("A");
  // A at time 128: a quarter turn about y (x -> -z), scale 2, position (1, 0, 0);
  // then ROOT moves everything by (0, 10, 0).
  const TMatrix world = a->GetWorldMatrix(128);
  const TVec3 p = Vec3TransformCoord(TVec3{1, 0, 0}, world);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 10.0f, 1e-5f);
  EXPECT_NEAR(p.z, -2.0f, 1e-5f);
  // The leaf without keys sits exactly where A is.
  ExpectMatrixNear(world, scene.FindNode("Leaf")->GetWorldMatrix(128));
}

TEST(SceneNode, CollectSubtreeStopsAtTheLimit) {
  TSceneFile file;
  for (int32 i = 0; i < 1005; ++i) {
    TSceneFileNode& node = file.nodes.AppendNew();
    node.name = TString::Formatted("N%i", i);
    node.parent = i - 1;  // one long chain
  }
  TResScene scene;
  ASSERT_TRUE(LoadFile(scene, file));
  g_assertFailed = 0;
  TArray<TSceneNode*> list;
  scene.nodes[0].CollectSubtree(list);
  EXPECT_EQ(list.Count(), TSceneNode::kMaxSubtreeNodes);
  EXPECT_EQ(g_assertFailed, 1);
}

// Loading through the resource manager: the version word is checked there,
// and the scene is read from the word that follows it.
class SceneResource : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataFolder(TString((m_dir.string() + "/").c_str()));
    RegisterSceneResourceKinds();
  }
  void TearDown() override {
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  testfiles::ScratchFolder m_scratch;
  const std::filesystem::path m_dir = m_scratch.Folder();
  testfiles::ErrorBoxes m_errorBoxes;
  const std::vector<std::string>& m_boxes = m_errorBoxes.Messages();
};

TEST_F(SceneResource, WrongVersionIsReportedAndLoadingGoesOn) {
  TSceneFile file = FullScene();
  file.version = 3;
  ASSERT_TRUE(file.Write(TString((m_dir.string() + "/old.sce").c_str())));
  TRefPtr<TResScene> scene = TResManager::Get<TResScene>("old.sce");
  ASSERT_TRUE(scene);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_NE(m_boxes[0].find("Expected 4, but found 3"), std::string::npos) << m_boxes[0];
  EXPECT_NE(scene->FindNode("ROOT"), nullptr);
}

TEST_F(SceneResource, DamagedFileLoadsEmptyWithoutBoxes) {
  TArray<uint8> bytes;
  FullScene().WriteBytes(bytes);
  std::ofstream(m_dir / "cut.sce", std::ios::binary).write(reinterpret_cast<const char*>(bytes.Data()), 60);
  TRefPtr<TResScene> scene = TResManager::Get<TResScene>("cut.sce");
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->materials.Count(), 0);
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace

namespace {

TEST(TransformTracks, SampledAtBetweenAndBeyondKeys) {
  TArray<TVectorKey> keys;
  keys.Append(VectorKey(0, 0, 0, 0));
  keys.Append(VectorKey(256, 2, 0, 0));
  const TVec3 none{9, 9, 9};
  EXPECT_EQ(TTransformTracks::SampleVector(keys, 128, none).x, 1.0f);
  EXPECT_EQ(TTransformTracks::SampleVector(keys, 256, none).x, 2.0f);
  EXPECT_EQ(TTransformTracks::SampleVector(keys, 1000, none).x, 2.0f);
  EXPECT_EQ(TTransformTracks::SampleVector(TArray<TVectorKey>(), 5, none).y, 9.0f);

  TArray<TVectorKey> late;
  late.Append(VectorKey(512, 0.1f, 0.2f, 0.3f));
  late.Append(VectorKey(768, 1, 1, 1));
  EXPECT_EQ(TTransformTracks::SampleVector(late, 0, none).z, 0.3f);

  TArray<TVectorKey> three;
  three.Append(VectorKey(0, 0.1f, 0, 0));
  three.Append(VectorKey(10, 0.7f, 0.3f, 0.9f));
  three.Append(VectorKey(20, 5, 5, 5));
  const TVec3 middle = TTransformTracks::SampleVector(three, 10, none);
  EXPECT_EQ(middle.x, 0.7f);
  EXPECT_EQ(middle.y, 0.3f);
  EXPECT_EQ(middle.z, 0.9f);

  const TTransform empty = TTransformTracks().Evaluate(77);
  EXPECT_EQ(empty.position.x, 0.0f);
  EXPECT_EQ(empty.scale.y, 1.0f);
  EXPECT_EQ(empty.rotation.w, 1.0f);
}

}  // namespace
