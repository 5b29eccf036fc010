// The shipped "enemy.sce" and "elevator.sce" keep what their entities rely
// on: the nodes they instantiate, the enemy's feet at its origin under a body
// sphere of radius 1, and the piston's 7 x 7 deck one unit above the
// standing point over a column as deep as the collider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include "core/Resource.h"
#include "media/Scene.h"
#include "world/LifeFixture.h"

namespace {

using lifetest::LifeTest;

// The box around every mesh shown in the subtree of the named node, in the
// node's own space (the generated scenes carry no transforms).
bool SubtreeBox(TResScene& scene, const char* name, TVec3& lo, TVec3& hi) {
  const TSceneNode* root = scene.FindNode(name);
  if (root == nullptr) {
    return false;
  }
  lo = TVec3{FLT_MAX, FLT_MAX, FLT_MAX};
  hi = TVec3{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  const TSceneNode* stack[64];
  int32 depth = 0;
  stack[depth++] = root;
  while (depth > 0) {
    const TSceneNode* node = stack[--depth];
    EXPECT_TRUE(node->tracks.positionKeys.IsEmpty() && node->tracks.rotationKeys.IsEmpty()) << node->name.CStr();
    if (node->mesh != nullptr) {
      for (const TVertWithNorm& v : node->mesh->vertices) {
        lo = TVec3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = TVec3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
      }
    }
    for (const TSceneNode* child = node->firstChild; child != nullptr && depth < 64; child = child->nextSibling) {
      stack[depth++] = child;
    }
  }
  return lo.x <= hi.x;
}

TEST_F(LifeTest, EnemyAndElevatorScenesHaveWhatTheirEntitiesUse) {
  TRefPtr<TResScene> enemy = TResManager::Get<TResScene>("enemy.sce");
  ASSERT_TRUE(enemy);
  TVec3 lo, hi;
  ASSERT_TRUE(SubtreeBox(*enemy, "ROOT", lo, hi));
  // Standing on its point at the origin, about as tall as its body sphere.
  EXPECT_NEAR(lo.y, 0.0f, 0.01f);
  EXPECT_GT(hi.y, 1.8f);
  EXPECT_LT(hi.y, 2.4f);
  EXPECT_LT(std::max(-lo.x, hi.x), 2.0f);

  TRefPtr<TResScene> elevator = TResManager::Get<TResScene>("elevator.sce");
  ASSERT_TRUE(elevator);
  ASSERT_TRUE(SubtreeBox(*elevator, "Piston", lo, hi));
  EXPECT_NEAR(hi.y, 1.0f, 1e-4f);
  EXPECT_NEAR(lo.y, -59.0f, 1e-4f);
  EXPECT_NEAR(hi.x - lo.x, 7.0f, 1e-4f);
  EXPECT_NEAR(hi.z - lo.z, 7.0f, 1e-4f);
  ASSERT_TRUE(SubtreeBox(*elevator, "Base", lo, hi));
  EXPECT_NEAR(lo.y, 0.0f, 1e-4f);
  // The housing leaves room for the column to slide through.
  EXPECT_GT(hi.x - lo.x, 7.0f);
}

}  // namespace
