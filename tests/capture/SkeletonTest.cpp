// Skeletons from node trees and automatic skin weights: which nodes become
// bones and in what order, the bone limit, the nearest-bone rule, weights on
// a two-bone limb, and the biped rules (head, elbows, back of the head).
#include "capture/Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "core/Memory.h"

namespace {

using scenetest::Line;
using scenetest::TSceneBuilder;

std::vector<std::string> BoneNames(const TSkeleton& skeleton) {
  std::vector<std::string> names;
  for (const TSkeleton::TBone& bone : skeleton.GetBones()) {
    names.push_back(bone.node->name.CStr());
  }
  return names;
}

float WeightOf(const TSkinVertex& vertex, int32 bone) {
  for (const TSkinInfluence& influence : vertex.influences) {
    if (influence.bone < 0) {
      break;
    }
    if (influence.bone == bone) {
      return influence.weight;
    }
  }
  return 0.0f;
}

int32 InfluenceCount(const TSkinVertex& vertex) {
  int32 count = 0;
  while (count < 4 && vertex.influences[count].bone >= 0) {
    ++count;
  }
  return count;
}

// The vertex of a strip nearest a point.
int32 VertexNear(const TSceneMesh& mesh, const TVec3& p) {
  int32 best = 0;
  for (int32 v = 1; v < mesh.vertices.Count(); ++v) {
    const TVec3 a{mesh.vertices[v].x, mesh.vertices[v].y, 0.0f};
    const TVec3 b{mesh.vertices[best].x, mesh.vertices[best].y, 0.0f};
    if (Vec3DistanceSq(a, p) < Vec3DistanceSq(b, p)) {
      best = v;
    }
  }
  return best;
}

TEST(Skeleton, BonesAreTheNamedMeshlessNodesDepthFirst) {
  TSceneBuilder builder;
  builder.Strip("Shape", Line({0, 0, 0}, {1, 0, 0}, 1.0f));
  const int32 root = builder.Node("Bip01", -1, {0, 0, 0});
  const int32 a = builder.Node("A", root, {1, 0, 0});
  builder.Node("A1", a, {0, 2, 0});
  const int32 spot = builder.Node("_Spot", root, {0, 0, 0});
  builder.Node("UnderSpot", spot, {0, 0, 0});
  const int32 shown = builder.Node("ShowsMesh", root, {0, 0, 0}, 0);
  builder.Node("UnderMesh", shown, {0, 0, 0});
  builder.Node("", root, {0, 0, 0});
  builder.Node("B", root, {0, -3, 0});
  TResScene scene;
  ASSERT_TRUE(builder.Load(scene));

  g_assertFailed = 0;
  TSkeleton skeleton;
  skeleton.Build(scene, "Bip01");
  // A parent lists its children in reverse file order.
  EXPECT_EQ(BoneNames(skeleton), (std::vector<std::string>{"Bip01", "B", "A", "A1"}));
  EXPECT_EQ(g_assertFailed, 0);

  const TSkeleton::TBone& bip = skeleton.GetBones()[0];
  EXPECT_EQ(bip.distances[3], 2);
  EXPECT_EQ(skeleton.GetBones()[2].distances[3], 1);
  EXPECT_EQ(skeleton.GetBones()[1].distances[3], TSkeleton::kUnrelated);
  EXPECT_EQ(skeleton.GetBones()[3].distances[1], TSkeleton::kUnrelated);
  EXPECT_EQ(bip.box.min, (TVec3{0, -3, 0}));
  EXPECT_EQ(bip.box.max, (TVec3{1, 0, 0}));
  EXPECT_EQ(skeleton.GetBones()[3].toSkeleton.GetRow(3), (TVec3{1, 2, 0}));

  EXPECT_EQ(skeleton.FindBone("A1", false), 3);
  EXPECT_EQ(skeleton.FindBone("a1", false), -1);  // letter case counts
  EXPECT_EQ(skeleton.FindBone("UnderSpot", false), -1);
  EXPECT_EQ(g_assertFailed, 0);
  EXPECT_EQ(skeleton.FindBone("UnderMesh", true), -1);
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
}

TEST(Skeleton, KeepsAtMost127Bones) {
  TSceneBuilder builder;
  int32 parent = builder.Node("Bip01", -1, {0, 0, 0});
  for (int32 i = 0; i < 140; ++i) {
    parent = builder.Node(("Link" + std::to_string(i)).c_str(), parent, {0, 1, 0});
  }
  TResScene scene;
  ASSERT_TRUE(builder.Load(scene));
  g_assertFailed = 0;
  TSkeleton skeleton;
  skeleton.Build(scene, "Bip01");
  EXPECT_EQ(skeleton.GetBones().Count(), TSkeleton::kMaxBones);
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  EXPECT_EQ(skeleton.GetBones().Last().distances[0], TSkeleton::kMaxBones - 1);
}

TEST(Skeleton, NearestBoneTakesTheLaterBoneOnEqualDistances) {
  TSceneBuilder builder;
  const int32 root = builder.Node("Bip01", -1, {0, 0, 0});
  builder.Node("Tip", root, {4, 0, 0});
  builder.Node("Up", root, {0, 4, 0});
  TResScene scene;
  ASSERT_TRUE(builder.Load(scene));
  TSkeleton skeleton;
  skeleton.Build(scene, "Bip01");
  ASSERT_EQ(BoneNames(skeleton), (std::vector<std::string>{"Bip01", "Up", "Tip"}));
  struct {
    TVec3 point;
    int32 bone;
  } const cases[] = {
      {{2, 2, 0}, 0},    // on the root's flat box: distance 0 there only
      {{4, 0, 0}, 2},    // the box corner and the tip bone: both 0, the later wins
      {{0, 4, 0}, 1},    // likewise for "Up"
      {{9, 0, 0}, 2},    // nearest the tip
      {{-1, 9, 0}, 1},   // nearest "Up"
      {{2, 2, 5}, 0},    // off the box: distance 5, the others further
  };
  for (const auto& c : cases) {
    EXPECT_EQ(skeleton.NearestBone(c.point), c.bone) << c.point.x << ", " << c.point.y << ", " << c.point.z;
  }
}

// A limb of two bones along x: Bip01 from 0 to 10, "Lower" from 10 to 20.
TEST(Skeleton, TwoBoneLimbIsBlendedAtTheJointAndRigidAway) {
  TSceneBuilder builder;
  builder.Strip("Limb", Line({0, 0, 0}, {20, 0, 0}, 0.5f));
  const int32 root = builder.Node("Bip01", -1, {0, 0, 0});
  const int32 lower = builder.Node("Lower", root, {10, 0, 0});
  builder.Node("Nub", lower, {10, 0, 0});
  TResScene scene;
  ASSERT_TRUE(builder.Load(scene));
  TSkeleton skeleton;
  skeleton.Build(scene, "Bip01");
  TSceneMesh& mesh = *scene.FindMesh("Limb");
  TSkeleton::Skin(skeleton, mesh, g_identityMatrix, nullptr);

  ASSERT_EQ(mesh.skinVertices.Count(), mesh.vertices.Count());
  ASSERT_EQ(mesh.bones.Count(), 3);
  EXPECT_EQ(mesh.bones[1], scene.FindNode("Lower"));
  EXPECT_EQ(mesh.skinNode, scene.FindNode("Bip01"));

  const TSkinVertex& near = mesh.skinVertices[VertexNear(mesh, {2, 0, 0})];
  EXPECT_EQ(InfluenceCount(near), 1);
  EXPECT_EQ(near.influences[0].bone, 0);
  EXPECT_FLOAT_EQ(near.influences[0].weight, 1.0f);
  EXPECT_EQ(near.influences[1].bone, -1);

  const int32 farIndex = VertexNear(mesh, {15, 0, 0});
  const TSkinVertex& far = mesh.skinVertices[farIndex];
  EXPECT_EQ(InfluenceCount(far), 1);
  EXPECT_EQ(far.influences[0].bone, 1);
  // The influence holds the vertex in the bone's own space.
  EXPECT_NEAR(far.influences[0].position.x, 5.0f, 1e-4f);

  const TSkinVertex& joint = mesh.skinVertices[VertexNear(mesh, {10, 0, 0})];
  EXPECT_GT(WeightOf(joint, 0), 0.25f);
  EXPECT_GT(WeightOf(joint, 1), 0.25f);
  EXPECT_NEAR(WeightOf(joint, 0) + WeightOf(joint, 1) + WeightOf(joint, 2), 1.0f, 1e-5f);

  // Not a biped: every colour becomes white.
  for (const TVertWithNorm& vertex : mesh.vertices) {
    EXPECT_EQ(vertex.color, 0xFFFFFFFFu);
  }
}

// The ten biped names: a spine from y = 1 to the neck at y = 10, a head at
// y = 12, the right arm out along -x at y = 8 and the left forearm raised
// beside the head (x = 5, y 16 to 24), which is unrelated to the head.
class BipedSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    column = builder.Strip("Column", Line({0.2f, 13, 0}, {0.2f, 24, 0}, 0.25f));
    arm = builder.Strip("Arm", Line({-5.5f, 8, 0}, {-12.5f, 8, 0}, 0.25f));
    const int32 root = builder.Node("Bip01", -1, {0, 0, 0});
    const int32 spine = builder.Node("Bip01_Spine", root, {0, 1, 0});
    const int32 neck = builder.Node("Bip01_Neck", spine, {0, 9, 0});
    builder.Node("Bip01_Head", neck, {0, 2, 0});
    const int32 leftUpper = builder.Node("Bip01_L_UpperArm", spine, {5, 7, 0});
    const int32 leftFore = builder.Node("Bip01_L_Forearm", leftUpper, {0, 8, 0});
    builder.Node("Bip01_L_Hand", leftFore, {0, 8, 0});
    const int32 rightUpper = builder.Node("Bip01_R_UpperArm", spine, {-5, 7, 0});
    const int32 rightFore = builder.Node("Bip01_R_Forearm", rightUpper, {-4, 0, 0});
    builder.Node("Bip01_R_Hand", rightFore, {-4, 0, 0});
    for (const float side : {1.0f, -1.0f}) {
      const std::string s = side > 0 ? "Bip01_L_" : "Bip01_R_";
      const int32 thigh = builder.Node((s + "Thigh").c_str(), root, {side * 2, 0, 0});
      builder.Node((s + "Calf").c_str(), thigh, {0, -5, 0});
    }
    ASSERT_TRUE(builder.Load(scene));
    skeleton.Build(scene, "Bip01");
    head = skeleton.FindBone("Bip01_Head", true);
    raised = skeleton.FindBone("Bip01_L_Forearm", true);
  }

  static int32 Strongest(const TSkinVertex& vertex) { return vertex.influences[0].bone; }

  static TArray<TVec3> Positions(const TSceneMesh& mesh) {
    TArray<TVec3> points;
    for (const TVertWithNorm& vertex : mesh.vertices) {
      points.Append(TVec3{vertex.x, vertex.y, vertex.z});
    }
    return points;
  }

  TSceneBuilder builder;
  TResScene scene;
  TSkeleton skeleton;
  int32 column = 0;
  int32 arm = 0;
  int32 head = -1;
  int32 raised = -1;
};

// Without the rule the forearm's larger region would absorb the head's.
TEST_F(BipedSkin, DefaultBodyGivesTheHeadEverythingConnectedAboveIt) {
  TSceneMesh& mesh = scene.meshes[column];
  TSkeleton::Skin(skeleton, mesh, g_identityMatrix, nullptr);
  for (int32 v = 0; v < mesh.vertices.Count(); ++v) {
    EXPECT_EQ(Strongest(mesh.skinVertices[v]), head) << "vertex at y " << mesh.vertices[v].y;
  }
}

TEST_F(BipedSkin, DrawnBodyKeepsItsNearestBonesAndBlackensTheBackOfTheHead) {
  TSceneMesh& mesh = scene.meshes[column];
  const TArray<TVec3> references = Positions(mesh);
  TSkeleton::Skin(skeleton, mesh, g_identityMatrix, &references);
  // Without the head rule the top of the column follows the raised forearm.
  EXPECT_EQ(Strongest(mesh.skinVertices[VertexNear(mesh, {0.2f, 24, 0})]), raised);
  const int32 low = VertexNear(mesh, {0.2f, 13, 0});
  EXPECT_EQ(Strongest(mesh.skinVertices[low]), head);
  // Colour 0 marks a drawn body's back: black where the head has influence.
  EXPECT_EQ(mesh.vertices[low].color, 0xFF000000u);
  for (int32 v = 0; v < mesh.vertices.Count(); ++v) {
    const bool headOrNeck = WeightOf(mesh.skinVertices[v], head) > 0.0f ||
                            WeightOf(mesh.skinVertices[v], skeleton.FindBone("Bip01_Neck", true)) > 0.0f;
    EXPECT_EQ(mesh.vertices[v].color, headOrNeck ? 0xFF000000u : 0xFFFFFFFFu);
  }
}

TEST_F(BipedSkin, ElbowsAreBlendedBeyondWhatSmoothingReaches) {
  TSceneMesh& mesh = scene.meshes[arm];
  TSkeleton::Skin(skeleton, mesh, g_identityMatrix, nullptr);
  const int32 upper = skeleton.FindBone("Bip01_R_UpperArm", true);
  const int32 fore = skeleton.FindBone("Bip01_R_Forearm", true);
  // Two units past the elbow, four smoothing steps of 0.25 do not reach;
  // the elbow blend (radius 6) does.
  const TSkinVertex& past = mesh.skinVertices[VertexNear(mesh, {-11, 8, 0})];
  EXPECT_EQ(Strongest(past), fore);
  EXPECT_GT(WeightOf(past, upper), 0.2f);
  for (int32 v = 0; v < mesh.vertices.Count(); ++v) {
    float sum = 0.0f;
    for (int32 k = 0; k < InfluenceCount(mesh.skinVertices[v]); ++k) {
      sum += mesh.skinVertices[v].influences[k].weight;
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
  }
}

// A fill that would run as deep as the mesh is long: a strip of 20000
// vertices fills from one end without the call stack.
TEST(Skeleton, FloodFillsDoNotRecurse) {
  const int32 n = 20000;
  TArray<int32> edges;
  for (int32 v = 0; v + 1 < n; ++v) {
    edges.Append(v);
    edges.Append(v + 1);
  }
  TVertexAdjacency adjacency;
  adjacency.Build(n, edges);
  struct TCounter : TSkeleton::TVisitor {
    int32 visited = 0;
    bool Visit(int32 v) override {
      ++visited;
      return v < 15000;  // refused vertices end the fill there
    }
  } counter;
  adjacency.FloodFill(0, counter);
  EXPECT_EQ(counter.visited, 15001);
}

}  // namespace
