// Scene instances and dynamic meshes on the null device: poses from queued
// samples, look-ups, cameras, limits, skinning through the instance's nodes,
// culling and the code-built mesh's bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <string>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Quaternion.h"
#include "core/Resource.h"
#include "media/DynamicMesh.h"
#include "media/MeshVertex.h"
#include "media/Renderer.h"
#include "media/SceneInstance.h"
#include "media/SceneWriter.h"
#include "platform/NullGpu.h"
#include "support/ScratchLog.h"

namespace {

TVectorKey Key(uint32 time, float x, float y, float z) {
  TVectorKey key;
  key.time = time;
  key.value = TVec3{x, y, z};
  return key;
}

TQuat AboutZ(float angle) { return TQuat{0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)}; }

TVertWithNorm Vertex(float x, float y, float z) { return TVertWithNorm{x, y, z, 0, 0, -1, 0xFFFFFFFFu, 0, 0}; }

// A triangle mesh around the origin with the given material (-1: no
// sub-mesh at all).
TSceneFileMesh Triangle(const char* name, int32 material) {
  TSceneFileMesh mesh;
  mesh.name = name;
  mesh.vertices.Append(Vertex(-1, 0, 0));
  mesh.vertices.Append(Vertex(0, 1, 0));
  mesh.vertices.Append(Vertex(1, 0, 0));
  if (material >= 0) {
    TSceneFileSubMesh& sub = mesh.subMeshes.AppendNew();
    sub.material = material;
    for (uint16 i : {0, 1, 2}) sub.indices.Append(i);
  }
  mesh.ComputeBounds();
  return mesh;
}

TSceneFileNode& AddNode(TSceneFile& file, const char* name, int32 parent, int32 mesh = -1) {
  TSceneFileNode& node = file.nodes.AppendNew();
  node.name = name;
  node.parent = parent;
  node.mesh = mesh;
  return node;
}

void AddMaterials(TSceneFile& file) {
  TSceneFileMaterial& diffuse = file.materials.AppendNew();
  diffuse.name = "diffuse";
  diffuse.effect = "diffuse.fx";
  TSceneFileMaterial& hidden = file.materials.AppendNew();
  hidden.name = "norender";
  hidden.effect = "diffuse.fx";
}

class SceneInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previousSink = SetErrorSink([this](const char*, const char* message) { boxes += message; });
    RegisterSceneResourceKinds();
    ASSERT_TRUE(TRenderer::Instance().InitNull(64, 64));
    gpu = static_cast<platform::TNullGpu*>(TRenderer::Instance().GetGpu());
    TCamera camera;
    MatrixIdentity(camera.matrix);
    camera.fov = 1.5707964f;
    camera.nearZ = 1.0f;
    camera.farZ = 100.0f;
    TRenderer::Instance().SetCamera(camera);
    g_assertFailed = 0;
  }

  void TearDown() override {
    instance.Clear();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetErrorSink(m_previousSink);
    g_assertFailed = 0;
  }

  // The scene the file describes, held only by the caller's pointer.
  static TRefPtr<TResScene> Load(const TSceneFile& file) {
    TArray<uint8> bytes;
    file.WriteBytes(bytes);
    TRefPtr<TResScene> scene(new TResScene());
    EXPECT_TRUE(scene->LoadFromMemory(bytes.Data() + 4, bytes.Count() - 4, "test.sce"));
    return scene;
  }

  int Logged(const std::string& text) const { return m_log.Count(text); }

  int32 DrawCount() const { return int32(gpu->Draws().size()); }

  TSceneInstance instance;
  platform::TNullGpu* gpu = nullptr;
  std::string boxes;

 private:
  testfiles::ScratchLog m_log;
  TErrorSink m_previousSink;
};

// Root at the origin; Arm below it moves from (0, 0, 0) at frame 0 to
// (10, 0, 0) at frame 1 and (10, 20, 0) at frame 2.
TSceneFile MovingArm() {
  TSceneFile file;
  AddNode(file, "Bip01", -1);
  TSceneFileNode& arm = AddNode(file, "Arm", 0);
  arm.tracks.positionKeys.Append(Key(0, 0, 0, 0));
  arm.tracks.positionKeys.Append(Key(256, 10, 0, 0));
  arm.tracks.positionKeys.Append(Key(512, 10, 20, 0));
  return file;
}

void ExpectPosition(const TSceneSpatial* node, float x, float y, float z) {
  ASSERT_NE(node, nullptr);
  EXPECT_NEAR(node->position.x, x, 1e-4f);
  EXPECT_NEAR(node->position.y, y, 1e-4f);
  EXPECT_NEAR(node->position.z, z, 1e-4f);
}

}  // namespace

TEST_F(SceneInstanceTest, FirstUpdateShowsThePoseAtTimeZero) {
  TSceneFile file = MovingArm();
  file.nodes[1].tracks.positionKeys[0].value = TVec3{3, 4, 5};
  TRefPtr<TResScene> scene = Load(file);
  instance.Instantiate(scene.Get(), "Bip01");
  EXPECT_EQ(instance.GetQueuedCount(), 1);
  TMatrix world = g_identityMatrix;
  world.SetRow(3, TVec3{100, 0, 0});
  instance.Update(world);
  EXPECT_EQ(instance.GetQueuedCount(), 0);
  ExpectPosition(instance.FindNode("Arm"), 3, 4, 5);
  const TVec3 placed = instance.FindNode("Arm")->GetWorldPosition();
  EXPECT_NEAR(placed.x, 103.0f, 1e-4f);
}

TEST_F(SceneInstanceTest, SamplesSetOrBlendThePose) {
  TRefPtr<TResScene> scene = Load(MovingArm());
  instance.Instantiate(scene.Get(), "Bip01");
  instance.Update(g_identityMatrix);

  // Weight 1 sets frame 1; a second sample cross-fades toward frame 2.
  instance.QueueAnimation(256, 1.0f);
  instance.QueueAnimation(512, 0.25f);
  instance.Update(g_identityMatrix);
  ExpectPosition(instance.FindNode("Arm"), 10, 5, 0);

  // The same sample at weight 0.5 frame after frame: 50, 75, 87.5 percent.
  instance.QueueAnimation(0, 1.0f);
  instance.Update(g_identityMatrix);
  const float expected[] = {5.0f, 7.5f, 8.75f};
  for (float x : expected) {
    instance.QueueAnimation(256, 0.5f);
    instance.Update(g_identityMatrix);
    ExpectPosition(instance.FindNode("Arm"), x, 0, 0);
  }

  // Without samples the pose stays and only the world matrices follow.
  TMatrix moved = g_identityMatrix;
  moved.SetRow(3, TVec3{0, 0, 7});
  instance.Update(moved);
  ExpectPosition(instance.FindNode("Arm"), 8.75f, 0, 0);
  EXPECT_NEAR(instance.FindNode("Arm")->GetWorldPosition().z, 7.0f, 1e-5f);
}

TEST_F(SceneInstanceTest, WeightsAbovePointNineNineReplace) {
  TRefPtr<TResScene> scene = Load(MovingArm());
  struct {
    float weight;
    float x;
  } const cases[] = {{0.99f, 9.9f}, {0.995f, 10.0f}, {1.0f, 10.0f}, {0.5f, 5.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    instance.Instantiate(scene.Get(), "Bip01");
    instance.QueueAnimation(256, c.weight);
    instance.Update(g_identityMatrix);
    ExpectPosition(instance.FindNode("Arm"), c.x, 0, 0);
  }
}

TEST_F(SceneInstanceTest, QueueHoldsAHundredSamples) {
  TRefPtr<TResScene> scene = Load(MovingArm());
  instance.Instantiate(scene.Get(), "Bip01");
  for (int32 i = 0; i < 120; ++i) {
    instance.QueueAnimation(256, 1.0f);
  }
  EXPECT_EQ(instance.GetQueuedCount(), TSceneInstance::kMaxQueuedSamples);
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(Logged("More than 100 samples queued"), 1);
  instance.Update(g_identityMatrix);
  EXPECT_EQ(instance.GetQueuedCount(), 0);
  ExpectPosition(instance.FindNode("Arm"), 10, 0, 0);
}

TEST_F(SceneInstanceTest, LookUpsIgnoreLetterCase) {
  TSceneFile file = MovingArm();
  AddMaterials(file);
  file.meshes.Append(Triangle("BodyMesh", 0));
  file.nodes[1].mesh = 0;
  TRefPtr<TResScene> scene = Load(file);
  // The root name itself is exact.
  instance.Instantiate(scene.Get(), "bip01");
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(instance.GetNodes().Count(), 0);
  EXPECT_EQ(instance.FindNode("Bip01"), nullptr);
  instance.Update(g_identityMatrix);
  instance.Render();
  EXPECT_EQ(DrawCount(), 0);

  instance.Instantiate(scene.Get(), "Bip01");
  ASSERT_NE(instance.FindNode("bip01"), nullptr);
  EXPECT_TRUE(instance.FindNode("BIP01")->sceneNode->name == "Bip01");
  EXPECT_EQ(instance.FindNode("arm"), &instance.GetNodes()[1]);
  EXPECT_EQ(instance.FindNode("Leg"), nullptr);
  ASSERT_NE(instance.FindMesh("bodymesh"), nullptr);
  EXPECT_EQ(instance.FindMesh("bodymesh"), &instance.GetMeshes()[0]);
  EXPECT_EQ(instance.FindMesh("Body"), nullptr);
}

TEST_F(SceneInstanceTest, ReinstantiatingFromItsOwnSceneKeepsTheScene) {
  // The instance holds the last reference to the scene it is rebuilt from.
  struct TWatchedScene : TResScene {
    bool* deleted = nullptr;
    ~TWatchedScene() override { *deleted = true; }
  };
  bool deleted = false;
  TArray<uint8> bytes;
  MovingArm().WriteBytes(bytes);
  TWatchedScene* watched = new TWatchedScene();
  watched->deleted = &deleted;
  ASSERT_TRUE(watched->LoadFromMemory(bytes.Data() + 4, bytes.Count() - 4, "test.sce"));
  instance.Instantiate(watched, "Bip01");
  instance.Instantiate(instance.GetScene(), "Arm");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(instance.GetScene(), watched);
  ASSERT_EQ(instance.GetNodes().Count(), 1);
  instance.QueueAnimation(256, 1.0f);
  instance.Update(g_identityMatrix);
  ExpectPosition(instance.FindNode("Arm"), 10, 0, 0);
  instance.Clear();
  EXPECT_TRUE(deleted);
}

TEST_F(SceneInstanceTest, MovedInstanceKeepsItsInnerLinks) {
  TSceneFile file = MovingArm();
  AddMaterials(file);
  file.meshes.Append(Triangle("BodyMesh", 0));
  file.nodes[1].mesh = 0;
  TRefPtr<TResScene> scene = Load(file);
  instance.Instantiate(scene.Get(), "Bip01");
  TSceneSpatial* arm = instance.FindNode("Arm");
  TSceneInstance moved(std::move(instance));
  EXPECT_EQ(moved.FindNode("Arm"), arm);
  EXPECT_EQ(arm->parent, moved.FindNode("Bip01"));
  moved.QueueAnimation(256, 1.0f);
  TMatrix world = g_identityMatrix;
  world.SetRow(3, TVec3{0, 0, 30});  // in front of the camera, arm inside the view
  moved.Update(world);
  EXPECT_NEAR(arm->GetWorldPosition().x, 10.0f, 1e-5f);
  moved.Render();
  EXPECT_EQ(DrawCount(), 1);
  moved.Clear();
}

TEST_F(SceneInstanceTest, HiddenNodesHideOnlyTheirOwnMesh) {
  TSceneFile file;
  AddMaterials(file);
  file.meshes.Append(Triangle("A", 0));
  file.meshes.Append(Triangle("B", 0));
  file.meshes.Append(Triangle("Unused", 0));
  AddNode(file, "Root", -1, 0).tracks.positionKeys.Append(Key(0, 0, 0, 10));
  AddNode(file, "Child", 0, 1);
  AddNode(file, "Elsewhere", -1, 2);
  TRefPtr<TResScene> scene = Load(file);
  instance.Instantiate(scene.Get(), "Root");
  EXPECT_EQ(instance.GetMeshes().Count(), 2);  // the mesh outside the subtree is not used
  instance.Update(g_identityMatrix);

  instance.Render();
  EXPECT_EQ(DrawCount(), 2);
  gpu->ClearDraws();
  instance.FindNode("Root")->visible = false;
  instance.Render();
  EXPECT_EQ(DrawCount(), 1);
}

TEST_F(SceneInstanceTest, CamerasComeFromTheSubtreeAndAimAtTheirTargets) {
  TSceneFile file;
  AddNode(file, "Root", -1);
  AddNode(file, "Eye", 0).tracks.positionKeys.Append(Key(0, 1, 2, 3));
  AddNode(file, "Above", 0).tracks.positionKeys.Append(Key(0, 1, 12, 3));
  AddNode(file, "Free", 0);
  AddNode(file, "Outside", -1);
  AddNode(file, "Lonely", -1);
  TSceneFileCamera& aimed = file.cameras.AppendNew();
  aimed.name = "Aimed";
  aimed.node = 1;
  aimed.target = 2;
  aimed.nearPlane = 2.0f;
  aimed.farPlane = 500.0f;
  aimed.fovKeys.Append(TFloatKey{0, 1.0f});
  aimed.fovKeys.Append(TFloatKey{256, 2.0f});
  TSceneFileCamera& free = file.cameras.AppendNew();
  free.name = "Unaimed";
  free.node = 3;
  TSceneFileCamera& outside = file.cameras.AppendNew();
  outside.name = "Outside";
  outside.node = 4;
  TRefPtr<TResScene> scene = Load(file);

  instance.Instantiate(scene.Get(), "Root");
  ASSERT_EQ(instance.GetCameras().Count(), 2);
  instance.QueueAnimation(128, 1.0f);
  instance.Update(g_identityMatrix);

  // The target lies straight above: the x axis is the reference up.
  const TCamera& camera = instance.GetCamera();
  EXPECT_NEAR(camera.fov, 1.5f, 1e-5f);
  EXPECT_EQ(camera.nearZ, 2.0f);
  EXPECT_EQ(camera.farZ, 500.0f);
  const TVec3 forward = camera.matrix.GetRow(2);
  const TVec3 right = camera.matrix.GetRow(0);
  const TVec3 up = camera.matrix.GetRow(1);
  const TVec3 position = camera.matrix.GetRow(3);
  EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
  EXPECT_NEAR(right.z, 1.0f, 1e-5f);  // x axis × forward
  EXPECT_NEAR(up.x, 1.0f, 1e-5f);
  EXPECT_NEAR(position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(position.z, 3.0f, 1e-5f);

  // Blending the field of view from 1.5 toward frame 1's 2.0 by a quarter.
  instance.QueueAnimation(256, 0.25f);
  instance.Update(g_identityMatrix);
  EXPECT_NEAR(instance.GetCamera().fov, 1.625f, 1e-5f);

  // Without a target the camera looks down its node's negative y axis; a
  // camera without keys has field of view 0.
  const TCamera& unaimed = instance.GetCameras()[1].camera;
  EXPECT_NEAR(unaimed.matrix.GetRow(2).y, -1.0f, 1e-5f);
  EXPECT_EQ(unaimed.fov, 0.0f);

  // No cameras at all: the shared all-zero camera.
  instance.Instantiate(scene.Get(), "Lonely");
  const TCamera& none = instance.GetCamera();
  EXPECT_EQ(none.fov, 0.0f);
  EXPECT_EQ(none.farZ, 0.0f);
  EXPECT_EQ(none.matrix.m[0][0], 0.0f);
  EXPECT_EQ(none.matrix.m[3][3], 0.0f);
}

TEST_F(SceneInstanceTest, NodesBeyondAThousandAndMeshesBeyondFiveHundredAreLeftOut) {
  TSceneFile chain;
  AddNode(chain, "Root", -1);
  for (int32 i = 1; i < 1010; ++i) {
    AddNode(chain, "Link", i - 1);
  }
  TRefPtr<TResScene> tall = Load(chain);
  instance.Instantiate(tall.Get(), "Root");
  EXPECT_EQ(instance.GetNodes().Count(), TSceneInstance::kMaxNodes);
  EXPECT_EQ(Logged("more than 1000 nodes"), 1);
  instance.Update(g_identityMatrix);

  TSceneFile many;
  AddNode(many, "Root", -1);
  for (int32 i = 0; i < 510; ++i) {
    many.meshes.Append(Triangle("Piece", -1));
    AddNode(many, "Piece", 0, i);
  }
  TRefPtr<TResScene> wide = Load(many);
  g_assertFailed = 0;
  instance.Instantiate(wide.Get(), "Root");
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(instance.GetMeshes().Count(), TSceneInstance::kMaxMeshes);
  EXPECT_EQ(Logged("More than 500 meshes"), 1);
  instance.Update(g_identityMatrix);
  instance.Render();
}

namespace {

// Bip01 at the origin with Forearm at (0, 1, 0), which turns a quarter about
// z by frame 1; the mesh "Skin" carries skin data on the two bones.
TSceneFile SkinnedArm(bool boneInsideSubtree) {
  TSceneFile file;
  AddMaterials(file);
  TSceneFileMesh skin = Triangle("Skin", 0);
  skin.vertices[0] = Vertex(0, 0.5f, 0);
  skin.vertices[1] = Vertex(0, 2, 0);
  skin.vertices[2] = Vertex(0, 1.5f, 0);
  file.meshes.Append(skin);
  AddNode(file, "BipedRoot", -1);
  AddNode(file, "Bip01", 0);
  TSceneFileNode& forearm = AddNode(file, "Forearm", boneInsideSubtree ? 1 : 4);
  forearm.tracks.positionKeys.Append(Key(0, 0, 1, 0));
  TRotationKey straight;
  TRotationKey bent;
  bent.time = 256;
  bent.value = AboutZ(1.5707964f);
  forearm.tracks.rotationKeys.Append(straight);
  forearm.tracks.rotationKeys.Append(bent);
  AddNode(file, "Body", 0, 0);
  AddNode(file, "Elsewhere", -1);
  return file;
}

void AttachSkin(TResScene& scene) {
  TSceneMesh* mesh = scene.FindMesh("Skin");
  mesh->skinNode = scene.FindNode("Bip01");
  mesh->bones.Append(scene.FindNode("Bip01"));
  mesh->bones.Append(scene.FindNode("Forearm"));
  mesh->skinVertices.SetCount(3);
  auto influence = [](TSkinVertex& v, int32 slot, int32 bone, float weight, TVec3 position) {
    v.influences[slot].bone = bone;
    v.influences[slot].weight = weight;
    v.influences[slot].position = position;
    v.influences[slot].normal = TVec3{1, 0, 0};
  };
  influence(mesh->skinVertices[0], 0, 0, 1.0f, {0, 0.5f, 0});
  influence(mesh->skinVertices[1], 0, 1, 1.0f, {0, 1, 0});
  influence(mesh->skinVertices[2], 0, 0, 0.5f, {0, 1.5f, 0});
  influence(mesh->skinVertices[2], 1, 1, 0.5f, {0, 0.5f, 0});
}

}  // namespace

TEST_F(SceneInstanceTest, SkinnedMeshFollowsTheInstancesBones) {
  TRefPtr<TResScene> scene = Load(SkinnedArm(true));
  AttachSkin(*scene);
  instance.Instantiate(scene.Get(), "BipedRoot");
  ASSERT_EQ(instance.GetSkinnedMeshes().Count(), 1);
  EXPECT_TRUE(instance.GetSkinnedMeshes()[0].IsUsable());

  // The instance stands elsewhere: skinned vertices stay in the skin node's
  // space, and the mesh is drawn at the skin node's world matrix.
  TMatrix world = g_identityMatrix;
  world.SetRow(3, TVec3{0, 0, 20});
  instance.QueueAnimation(256, 1.0f);
  instance.Update(world);
  TVertWithNormBuffer* buffer = instance.FindMesh("Skin")->vertexBuffer;
  const TVertWithNorm* v = static_cast<const TVertWithNorm*>(buffer->Lock().data);
  const TVec3 expected[3] = {{0, 0.5f, 0}, {-1, 1, 0}, {-0.25f, 1.25f, 0}};
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_NEAR(v[i].x, expected[i].x, 1e-5f) << i;
    EXPECT_NEAR(v[i].y, expected[i].y, 1e-5f) << i;
    EXPECT_NEAR(v[i].z, expected[i].z, 1e-5f) << i;
  }
  EXPECT_NEAR(v[1].ny, 1.0f, 1e-5f);
  buffer->Unlock();

  // Skinned meshes are drawn whatever the visible flags say.
  instance.FindNode("Body")->visible = false;
  instance.Render();
  EXPECT_EQ(DrawCount(), 1);
}

TEST_F(SceneInstanceTest, SkinnedMeshWithABoneOutsideTheInstanceIsNeitherSkinnedNorDrawn) {
  TRefPtr<TResScene> scene = Load(SkinnedArm(false));
  AttachSkin(*scene);
  instance.Instantiate(scene.Get(), "BipedRoot");
  EXPECT_EQ(g_assertFailed, 1);
  ASSERT_EQ(instance.GetSkinnedMeshes().Count(), 1);
  EXPECT_FALSE(instance.GetSkinnedMeshes()[0].IsUsable());
  instance.Update(g_identityMatrix);
  const TVertWithNorm* v = static_cast<const TVertWithNorm*>(instance.FindMesh("Skin")->vertexBuffer->Lock().data);
  EXPECT_EQ(v[1].y, 2.0f);  // as copied from the scene
  instance.FindMesh("Skin")->vertexBuffer->Unlock();
  instance.Render();
  EXPECT_EQ(DrawCount(), 0);
}

TEST_F(SceneInstanceTest, MeshesCullTheirSphereAgainstTheFrustum) {
  // Camera at the origin looking down +z, near 1, far 100, a vertical angle
  // of 45 degrees at 4:3: at z = 10 the left plane lies at x = -5.52, and a
  // point at x = -6 (-7) lies 0.42 (1.30) behind it.
  TSceneFile file;
  AddMaterials(file);
  file.meshes.Append(Triangle("Shown", 0));
  TSceneFileMesh hidden = Triangle("Hidden", 1);
  file.meshes.Append(hidden);
  AddNode(file, "Root", -1, 0);
  AddNode(file, "NoRender", -1, 1);
  TRefPtr<TResScene> scene = Load(file);
  TDynamicMesh mesh;
  mesh.CreateFromSceneMesh(scene.Get(), scene->FindMesh("Shown"));
  mesh.sphereCentre = TVec3{};
  mesh.sphereRadius = 1.0f;

  struct {
    const char* name;
    TVec3 at;
    float scale;
    bool drawn;
  } const cases[] = {
      {"inside", {0, 0, 10}, 1, true},
      {"behind", {0, 0, -10}, 1, false},
      {"across the near plane", {0, 0, 0.5f}, 1, true},
      {"across the left plane", {-6, 0, 10}, 1, true},
      {"left of the left plane", {-7, 0, 10}, 1, false},
      {"left, but scaled by 2", {-7, 0, 10}, 2, true},
      {"beyond the far plane", {0, 0, 102}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMatrix world = g_identityMatrix;
    world.m[0][0] = c.scale;
    world.m[1][1] = 1.0f;  // only the x axis's length scales the radius
    world.SetRow(3, c.at);
    gpu->ClearDraws();
    mesh.Render(world);
    EXPECT_EQ(DrawCount(), c.drawn ? 1 : 0);
    EXPECT_EQ(mesh.IsVisible(world), c.drawn);
  }

  TDynamicMesh never;
  never.CreateFromSceneMesh(scene.Get(), scene->FindMesh("Hidden"));
  TMatrix ahead = g_identityMatrix;
  ahead.SetRow(3, TVec3{0, 0, 10});
  gpu->ClearDraws();
  never.Render(ahead);
  EXPECT_EQ(DrawCount(), 0);
}

TEST_F(SceneInstanceTest, CodeBuiltMeshBookkeeping) {
  TDynamicMesh mesh;
  mesh.CreateBuffers(2, 4096);
  ASSERT_NE(mesh.vertexBuffer, nullptr);
  ASSERT_EQ(mesh.subMeshes.Count(), 2);
  // Never filled: nothing to draw.
  TMatrix ahead = g_identityMatrix;
  ahead.SetRow(3, TVec3{0, 0, 10});
  mesh.Render(ahead);
  EXPECT_EQ(DrawCount(), 0);

  mesh.vertexBuffer->Lock();
  mesh.subMeshes[0].indices->Lock();
  EXPECT_TRUE(mesh.CheckCapacity(4096, TDynamicMesh::kIndexRoom, "Ground"));
  EXPECT_FALSE(mesh.CheckCapacity(10, TDynamicMesh::kIndexRoom + 1, "Ground"));
  EXPECT_EQ(Logged("Ground: Too many verts (10/4096) or tris (8192/8192) in mesh"), 1);
  EXPECT_FALSE(mesh.vertexBuffer->IsLocked());
  EXPECT_FALSE(mesh.subMeshes[0].indices->IsLocked());
  EXPECT_EQ(mesh.vertexBuffer->GetUsedCount(), 0);

  mesh.vertexBuffer->SetUsedCount(120);
  mesh.subMeshes[0].indices->SetUsedCount(300);
  mesh.subMeshes[1].indices->SetUsedCount(30);
  mesh.LogUsage("Platform");
  EXPECT_EQ(Logged("Platform: 120 of 4096 verts, 110 of 16384 tris"), 1);

  const TVertWithNorm corners[4] = {Vertex(1, 0, 1), Vertex(-1, 0, 1), Vertex(1, 0, -1), Vertex(-1, 0, -1)};
  mesh.ComputeBounds(corners, 4);
  EXPECT_NEAR(mesh.sphereCentre.x, 0.0f, 1e-6f);
  EXPECT_NEAR(mesh.sphereCentre.z, 0.0f, 1e-6f);
  EXPECT_NEAR(mesh.sphereRadius, std::sqrt(2.0f), 1e-6f);
  // An empty mesh has an empty bound, not a division by zero.
  mesh.ComputeBounds(corners, 0);
  EXPECT_EQ(mesh.sphereRadius, 0.0f);
  EXPECT_TRUE(mesh.sphereCentre == TVec3{});
  EXPECT_FALSE(std::isnan(mesh.sphereCentre.x));
}

// A 20 x 20 sheet, front and back, each face in two halves that meet at a
// texture seam (the seam's points twice, one for each half's texture part),
// made coarse with cubes a tenth of its width: far fewer triangles, none
// without area, every index in range, the sub-meshes and materials kept, and
// no triangle with a corner from the other face or across the seam.
TEST_F(SceneInstanceTest, CoarseCopyMergesOnlyCloseCornersOfOneFaceAndTexturePart) {
  constexpr int32 kRow = 11;   // points a row of one half
  constexpr int32 kRows = 21;  // rows
  constexpr int32 kPart = kRow * kRows;
  TDynamicMesh mesh;
  mesh.CreateBuffers(2, 4 * kPart);
  TVertWithNorm* v = static_cast<TVertWithNorm*>(mesh.vertexBuffer->Lock().data);
  for (int32 face = 0; face < 2; ++face) {
    for (int32 half = 0; half < 2; ++half) {
      for (int32 y = 0; y < kRows; ++y) {
        for (int32 x = 0; x < kRow; ++x) {
          TVertWithNorm& p = v[(face * 2 + half) * kPart + y * kRow + x];
          p = Vertex(float(half * (kRow - 1) + x), float(y), 0.0f);
          p.nz = face == 0 ? -1.0f : 1.0f;
          p.u = float(half) * 0.65f + float(x) / float(kRow - 1) * 0.35f;
          p.v = float(y) / float(kRows - 1);
        }
      }
    }
  }
  mesh.ComputeBounds(v, 4 * kPart);
  mesh.vertexBuffer->SetUsedCount(4 * kPart);
  mesh.vertexBuffer->Unlock();
  int32 wholeTriangles = 0;
  for (int32 face = 0; face < 2; ++face) {
    TIndexBuffer* indices = mesh.subMeshes[face].indices;
    uint16* index = static_cast<uint16*>(indices->Lock().data);
    int32 n = 0;
    for (int32 half = 0; half < 2; ++half) {
      for (int32 y = 0; y + 1 < kRows; ++y) {
        for (int32 x = 0; x + 1 < kRow; ++x) {
          const uint16 a = uint16((face * 2 + half) * kPart + y * kRow + x);
          for (const uint16 k : {a, uint16(a + 1), uint16(a + kRow), uint16(a + 1), uint16(a + kRow + 1),
                                 uint16(a + kRow)}) {
            index[n++] = k;
          }
        }
      }
    }
    indices->SetUsedCount(n);
    indices->Unlock();
    wholeTriangles += n / 3;
  }

  TDynamicMesh coarse;
  coarse.CreateCoarseCopy(mesh, 2.0f);
  ASSERT_NE(coarse.vertexBuffer, nullptr);
  ASSERT_EQ(coarse.subMeshes.Count(), 2);
  EXPECT_EQ(coarse.sphereRadius, mesh.sphereRadius);
  const int32 vertexCount = coarse.vertexBuffer->GetUsedCount();
  EXPECT_LT(vertexCount, 4 * kPart / 2);
  const TVertWithNorm* kept = coarse.vertexBuffer->Elements();
  int32 coarseTriangles = 0;
  for (int32 face = 0; face < 2; ++face) {
    const TIndexBuffer* indices = coarse.subMeshes[face].indices;
    EXPECT_TRUE(coarse.subMeshes[face].material == mesh.subMeshes[face].material);
    const uint16* index = indices->Elements();
    ASSERT_GT(indices->GetUsedCount(), 0);
    for (int32 i = 0; i < indices->GetUsedCount(); i += 3) {
      const uint16 a = index[i], b = index[i + 1], c = index[i + 2];
      ASSERT_LT(a, vertexCount);
      ASSERT_LT(b, vertexCount);
      ASSERT_LT(c, vertexCount);
      EXPECT_TRUE(a != b && b != c && a != c);
      for (const uint16 k : {a, b, c}) {
        EXPECT_EQ(kept[k].nz, face == 0 ? -1.0f : 1.0f);
        EXPECT_EQ(kept[k].u > 0.5f, kept[a].u > 0.5f) << "a triangle across the seam";
      }
    }
    coarseTriangles += indices->GetUsedCount() / 3;
  }
  EXPECT_LT(coarseTriangles * 2, wholeTriangles);
  // Cubes finer than the sheet's spacing merge nothing.
  coarse.CreateCoarseCopy(mesh, 0.5f);
  EXPECT_EQ(coarse.vertexBuffer->GetUsedCount(), 4 * kPart);
}

// A body of two parts a quarter unit apart, each a closed double-sided sheet
// of 20 x 20 quarter-unit squares, drawn moving into the shadow map at a
// scale where the depth copy's cubes are a unit wide: one draw of far fewer
// triangles over the body's own vertices, none without area or joining the
// two parts. Drawn at rest, on the screen or with the copies off, the body
// is drawn whole. New triangles make a new copy; skinning's new positions
// do not.
TEST_F(SceneInstanceTest, TheDepthPassDrawsAMovingBodyFromACoarseCopyOfItsParts) {
  constexpr int32 kRow = 21;
  constexpr int32 kSheet = kRow * kRow;  // points of one face
  constexpr float kStep = 0.25f;
  TDynamicMesh mesh;
  mesh.CreateBuffers(2, 4 * kSheet);
  TSceneMesh description;
  description.name = "Body";
  mesh.sceneMesh = &description;
  TVertWithNorm* v = static_cast<TVertWithNorm*>(mesh.vertexBuffer->Lock().data);
  for (int32 face = 0; face < 4; ++face) {  // part 0 front and back, part 1 front and back
    for (int32 y = 0; y < kRow; ++y) {
      for (int32 x = 0; x < kRow; ++x) {
        v[face * kSheet + y * kRow + x] = Vertex(float(x) * kStep, float(y) * kStep, face < 2 ? 0.0f : kStep);
      }
    }
  }
  mesh.ComputeBounds(v, 4 * kSheet);
  mesh.vertexBuffer->SetUsedCount(4 * kSheet);
  mesh.vertexBuffer->Unlock();
  int32 wholeTriangles = 0;
  for (int32 s = 0; s < 2; ++s) {  // a sub-mesh a part
    TIndexBuffer* indices = mesh.subMeshes[s].indices;
    uint16* index = static_cast<uint16*>(indices->Lock().data);
    int32 n = 0;
    for (int32 side = 0; side < 2; ++side) {
      const int32 face = s * 2 + side;
      for (int32 y = 0; y + 1 < kRow; ++y) {
        for (int32 x = 0; x + 1 < kRow; ++x) {
          const uint16 a = uint16(face * kSheet + y * kRow + x);
          const uint16 b = uint16(a + 1), c = uint16(a + kRow), d = uint16(a + kRow + 1);
          // The back winds the other way round.
          const uint16 front[6] = {a, b, c, b, d, c};
          const uint16 back[6] = {a, c, b, b, c, d};
          for (const uint16 k : side == 0 ? front : back) {
            index[n++] = k;
          }
        }
      }
    }
    indices->SetUsedCount(n);
    indices->Unlock();
    wholeTriangles += n / 3;
  }

  TRenderer& renderer = TRenderer::Instance();
  // In front of the camera, at the scale where the cubes are a unit wide.
  const float scale = TDynamicMesh::kDepthCopyCell;
  TMatrix world = g_identityMatrix;
  MatrixScaleKeepTranslation(world, TVec3{scale, scale, scale});
  world.SetRow(3, TVec3{0.0f, 0.0f, 10.0f});
  auto draws = [&](bool shadowPass, bool atRest) {
    gpu->ClearDraws();
    renderer.SetPass(shadowPass ? TRenderer::kPassShadow : TRenderer::kPassNormal);
    {
      const TStaticDraws still(atRest);
      mesh.Render(world);
    }
    renderer.SetPass(TRenderer::kPassNormal);
    return gpu->Draws();
  };

  const std::vector<platform::TNullDraw> moving = draws(true, false);
  ASSERT_EQ(moving.size(), 1u) << "one draw for every part";
  const TIndexBuffer* copy = mesh.DepthCopy(scale);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(moving[0].indexBuffer, copy->GetHandle());
  EXPECT_EQ(moving[0].primitiveCount * 3, copy->GetUsedCount());
  EXPECT_LT(moving[0].primitiveCount * 4, wholeTriangles);
  EXPECT_GT(moving[0].primitiveCount, 0);
  // Each part keeps triangles of its own corners, which follow that part
  // wherever skinning takes it.
  int32 ofPart[2] = {0, 0};
  const uint16* index = copy->Elements();
  for (int32 i = 0; i < copy->GetUsedCount(); i += 3) {
    const uint16 a = index[i], b = index[i + 1], c = index[i + 2];
    ASSERT_LT(std::max({a, b, c}), 4 * kSheet);
    EXPECT_TRUE(a != b && b != c && a != c);
    EXPECT_EQ(a < 2 * kSheet, b < 2 * kSheet) << "a triangle joining the two parts";
    EXPECT_EQ(a < 2 * kSheet, c < 2 * kSheet) << "a triangle joining the two parts";
    ++ofPart[a < 2 * kSheet ? 0 : 1];
  }
  EXPECT_GT(ofPart[0], 0);
  EXPECT_GT(ofPart[1], 0);

  for (const bool shadowPass : {false, true}) {
    const std::vector<platform::TNullDraw> whole = draws(shadowPass, shadowPass);
    ASSERT_EQ(whole.size(), 2u) << (shadowPass ? "at rest" : "on the screen");
    EXPECT_EQ(whole[0].primitiveCount + whole[1].primitiveCount, wholeTriangles);
  }
  renderer.depthCopies = false;
  EXPECT_EQ(draws(true, false).size(), 2u) << "with the copies off";
  renderer.depthCopies = true;

  // Skinning rewrites the positions only: the copy stands.
  mesh.vertexBuffer->Lock();
  mesh.vertexBuffer->Unlock();
  EXPECT_EQ(mesh.DepthCopy(scale), copy);
  // New triangles (a body drawn again): a new copy, of the one part left.
  mesh.subMeshes[1].indices->Lock();
  mesh.subMeshes[1].indices->SetUsedCount(0);
  mesh.subMeshes[1].indices->Unlock();
  copy = mesh.DepthCopy(scale);
  ASSERT_NE(copy, nullptr);
  for (int32 i = 0; i < copy->GetUsedCount(); ++i) {
    EXPECT_LT(copy->Elements()[i], 2 * kSheet);
  }
  // Too few triangles to be worth a copy, or not a scene's body.
  mesh.subMeshes[0].indices->SetUsedCount(3 * (TDynamicMesh::kDepthCopyMinTriangles - 1));
  mesh.subMeshes[0].indices->Lock();
  mesh.subMeshes[0].indices->Unlock();
  EXPECT_EQ(mesh.DepthCopy(scale), nullptr);
  mesh.subMeshes[0].indices->SetUsedCount(3 * 800);
  mesh.sceneMesh = nullptr;
  EXPECT_EQ(mesh.DepthCopy(scale), nullptr);
}
