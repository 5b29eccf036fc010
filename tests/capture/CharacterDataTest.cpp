// The shipped character scenes against the rules the character code relies
// on: the node structure, identity above the skeleton, the sheet's frame, the
// biped names, the body's limits and the animation frames each caller plays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "capture/DesignKind.h"
#include "capture/Skeleton.h"
#include "core/FileStream.h"
#include "core/Memory.h"
#include "media/Scene.h"

namespace {

namespace fs = std::filesystem;

bool NearIdentity(const TMatrix& m) {
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      if (std::fabs(m.m[r][c] - g_identityMatrix.m[r][c]) > 1e-5f) {
        return false;
      }
    }
  }
  return true;
}

bool IsInside(const TSceneNode* node, const TSceneNode* ancestor) {
  for (; node != nullptr; node = node->parent) {
    if (node == ancestor) {
      return true;
    }
  }
  return false;
}

// Every node's local transform at two frames agrees.
bool SamePose(const TResScene& scene, int32 a, int32 b) {
  for (const TSceneNode& node : scene.nodes) {
    const TMatrix ma = node.GetLocalMatrix(uint32(a) * 256u);
    const TMatrix mb = node.GetLocalMatrix(uint32(b) * 256u);
    for (int32 i = 0; i < 16; ++i) {
      if (std::fabs(ma.Data()[i] - mb.Data()[i]) > 1e-4f) {
        return false;
      }
    }
  }
  return true;
}

class ShippedCharacter : public ::testing::TestWithParam<int32> {
 protected:
  void SetUp() override {
    kind = g_designKinds[GetParam()];
    const fs::path path = fs::path(ZEPHRANE_BUILD_DIR) / "bin" / "Data" / kind.sceneFile;
    TFileReader reader(TString(path.string().c_str()));
    ASSERT_TRUE(reader.IsOpen()) << path;
    TArray<uint8> bytes;
    ASSERT_TRUE(reader.ReadRemaining(bytes));
    ASSERT_GT(bytes.Count(), 4);
    ASSERT_EQ(*reinterpret_cast<const int32*>(bytes.Data()), TResScene::kVersion);
    ASSERT_TRUE(scene.LoadFromMemory(bytes.Data() + 4, bytes.Count() - 4, kind.sceneFile));
  }

  TDesignKind kind{};
  TResScene scene;
};

TEST_P(ShippedCharacter, HasTheStructureTheCharacterCodeNeeds) {
  const TSceneNode* bipedRoot = scene.FindNode("BipedRoot");
  const TSceneNode* bip01 = scene.FindNode("Bip01");
  const TSceneNode* bind = scene.FindNode("BindTransformer");
  const TSceneMesh* body = scene.FindMesh("Body");
  ASSERT_TRUE(bipedRoot && bip01 && bind && body);

  // The first node showing "Body", and Bip01, lie inside BipedRoot.
  const TSceneNode* bodyNode = nullptr;
  for (const TSceneNode& node : scene.nodes) {
    if (node.mesh == body) {
      bodyNode = &node;
      break;
    }
  }
  ASSERT_NE(bodyNode, nullptr);
  EXPECT_TRUE(IsInside(bodyNode, bipedRoot));
  EXPECT_TRUE(IsInside(bip01, bipedRoot));
  // Identity from the scene root down to Bip01's parent at frame 0; the body
  // node stands where Bip01 does.
  EXPECT_TRUE(NearIdentity(bip01->parent->GetWorldMatrix(0)));
  EXPECT_EQ(bodyNode->GetWorldMatrix(0), bip01->GetWorldMatrix(0));

  // The sheet: a root outside the character, the identity at frame 1, its
  // frame points under it without gaps, the printed frame with a colour slot.
  EXPECT_EQ(bind->parent, nullptr);
  EXPECT_FALSE(IsInside(bind, bipedRoot));
  EXPECT_TRUE(NearIdentity(bind->GetWorldMatrix(256)));
  int32 points = 0;
  while (scene.FindNode(TString::Formatted("FramePoint%02i", points).CStr()) != nullptr) {
    EXPECT_TRUE(IsInside(scene.FindNode(TString::Formatted("FramePoint%02i", points).CStr()), bind));
    ++points;
  }
  EXPECT_GE(points, 3);
  EXPECT_LE(points, 100);
  const TSceneMesh* frame = scene.FindMesh("Frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_GE(frame->subMeshes[0].material->parameters.Count(), 1);
  bool frameUnderSheet = false;
  for (const TSceneNode& node : scene.nodes) {
    frameUnderSheet = frameUnderSheet || (node.mesh == frame && IsInside(&node, bind));
  }
  EXPECT_TRUE(frameUnderSheet);
  // The sheet maps onto the body's x-y plane only: no z offset, no tilt.
  const TMatrix sheet = bind->GetWorldMatrix(0);
  EXPECT_NEAR(sheet.m[3][2], bodyNode->GetWorldMatrix(0).m[3][2], 1e-5f);
  EXPECT_NEAR(sheet.m[0][2], 0.0f, 1e-5f);
  EXPECT_NEAR(sheet.m[1][2], 0.0f, 1e-5f);
  EXPECT_NEAR(sheet.m[1][1], 1.2f * sheet.m[0][0], 1e-4f) << "drawings keep their proportions";

  // The body: one sub-mesh with a texture slot, within the 16-bit limits.
  ASSERT_EQ(body->subMeshes.Count(), 1);
  EXPECT_GE(body->subMeshes[0].material->textures.Count(), 1);
  EXPECT_LE(body->vertices.Count(), 65535);
  std::set<std::pair<int32, int32>> edges;
  const TArray<uint16>& indices = body->subMeshes[0].indices;
  EXPECT_EQ(indices.Count() % 3, 0);
  for (int32 i = 0; i + 2 < indices.Count(); i += 3) {
    for (int32 e = 0; e < 3; ++e) {
      const int32 a = indices[i + e], b = indices[i + (e + 1) % 3];
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  }
  EXPECT_LE(2 * edges.size(), 65535u);

  // The skeleton: at most 127 bones; a biped has all ten names.
  g_assertFailed = 0;
  TSkeleton skeleton;
  skeleton.Build(scene, "Bip01");
  EXPECT_EQ(g_assertFailed, 0);
  EXPECT_LE(skeleton.GetBones().Count(), TSkeleton::kMaxBones);
  if (skeleton.FindBone("Bip01_L_UpperArm", false) >= 0) {
    for (const char* name : {"Bip01_L_Forearm", "Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_L_Thigh", "Bip01_L_Calf",
                             "Bip01_R_Thigh", "Bip01_R_Calf", "Bip01_Head", "Bip01_Neck"}) {
      EXPECT_GE(skeleton.FindBone(name, false), 0) << name;
    }
  }
  // Keys in increasing time, none twice.
  for (const TSceneNode& node : scene.nodes) {
    for (int32 i = 1; i < node.tracks.rotationKeys.Count(); ++i) {
      EXPECT_LT(node.tracks.rotationKeys[i - 1].time, node.tracks.rotationKeys[i].time) << node.name.CStr();
    }
    for (int32 i = 1; i < node.tracks.positionKeys.Count(); ++i) {
      EXPECT_LT(node.tracks.positionKeys[i - 1].time, node.tracks.positionKeys[i].time) << node.name.CStr();
    }
  }
}

TEST_P(ShippedCharacter, PlaysTheFramesItsCallersAskFor) {
  const int32 k = GetParam();
  if (k == DESIGN_VOVUDERIR) {
    const TSceneNode* spot = scene.FindNode("_JetpackSpot");
    ASSERT_NE(spot, nullptr);
    TSkeleton skeleton;
    skeleton.Build(scene, "Bip01");
    EXPECT_GE(skeleton.FindBone(spot->parent->name.CStr(), false), 0) << "under a bone";
    // The cycles wrap, and are not standing still.
    EXPECT_TRUE(SamePose(scene, 10, 30));
    EXPECT_TRUE(SamePose(scene, 40, 60));
    EXPECT_TRUE(SamePose(scene, 70, 90));
    EXPECT_FALSE(SamePose(scene, 10, 20));
    EXPECT_FALSE(SamePose(scene, 40, 50));
    EXPECT_FALSE(SamePose(scene, 100, 105));
    EXPECT_FALSE(SamePose(scene, 130, 140));
    EXPECT_FALSE(SamePose(scene, 160, 165));
  } else if (k == DESIGN_STATUE) {
    for (int32 f = 10; f < 16; ++f) {
      EXPECT_FALSE(SamePose(scene, f, f + 1)) << "poses " << f << " and " << f + 1;
    }
  }
}

// A drawn design stands where its drawing meets the sheet's ground line, so
// the line must be where the default body's lowest point (the feet, the
// stem's foot, the trunk's) maps onto the sheet; the worn jetpack and the
// flying fairies have no ground.
TEST_P(ShippedCharacter, StandingKindsShowTheGroundWhereTheDefaultBodyStands) {
  const int32 k = GetParam();
  const bool standing = k == DESIGN_VOVUDERIR || k == DESIGN_FLOWER || k == DESIGN_TREE || k == DESIGN_STATUE;
  const TSceneNode* ground = scene.FindNode("Ground");
  EXPECT_EQ(ground != nullptr, standing);
  if (ground == nullptr) {
    EXPECT_EQ(scene.FindMesh("Ground"), nullptr);
    return;
  }
  const TSceneNode* bind = scene.FindNode("BindTransformer");
  const TSceneMesh* body = scene.FindMesh("Body");
  ASSERT_TRUE(bind && body);
  EXPECT_TRUE(IsInside(ground, bind));
  ASSERT_NE(ground->mesh, nullptr);
  EXPECT_EQ(ground->mesh->name, TString("Ground"));
  EXPECT_GE(ground->mesh->subMeshes[0].material->parameters.Count(), 1) << "a colour slot, printed light";

  const TSceneNode* bodyNode = nullptr;
  for (const TSceneNode& node : scene.nodes) {
    bodyNode = bodyNode != nullptr || node.mesh != body ? bodyNode : &node;
  }
  ASSERT_NE(bodyNode, nullptr);
  float lowest = 1e9f;
  for (const TVertWithNorm& v : body->vertices) {
    lowest = std::fmin(lowest, v.y);
  }
  lowest += bodyNode->GetWorldMatrix(0).m[3][1];
  const TMatrix sheet = bind->GetWorldMatrix(0);
  const float feetOnSheet = (lowest - sheet.m[3][1]) / sheet.m[1][1];
  const TVec3 line = ground->GetWorldMatrix(256).GetRow(3);
  EXPECT_NEAR(line.y, feetOnSheet, 0.01f);

  // The line crosses the whole frame.
  float left = 1.0f, right = -1.0f;
  for (int32 i = 0; const TSceneNode* point = scene.FindNode(TString::Formatted("FramePoint%02i", i).CStr()); ++i) {
    const TVec3 p = point->GetWorldMatrix(256).GetRow(3);
    left = std::fmin(left, p.x);
    right = std::fmax(right, p.x);
  }
  float lineLeft = 1e9f, lineRight = -1e9f;
  for (const TVertWithNorm& v : ground->mesh->vertices) {
    lineLeft = std::fmin(lineLeft, line.x + v.x);
    lineRight = std::fmax(lineRight, line.x + v.x);
  }
  EXPECT_LT(lineLeft, left);
  EXPECT_GT(lineRight, right);
  EXPECT_GT(lineLeft, -1.0f) << "inside the dot rectangle";
  EXPECT_LT(lineRight, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ShippedCharacter, ::testing::Range(0, kDesignKindCount));

}  // namespace
