// The terrain around the page is drawn without looking the shadow map up,
// which leaves its picture unchanged only while every terrain triangle, as a
// level places the planet, lies wholly beyond the map's square (where the
// map's receivers count as lit). A bigger terrain, a smaller border or a
// moved light would put hills under the map, and this says so.
#include <gtest/gtest.h>

#include <memory>

#include "LevelFixture.h"
#include "media/ShadowMap.h"
#include "world/Level.h"
#include "world/Platforms.h"

namespace {

class PlanetReachTest : public leveltest::LevelDataTest {
 protected:
  void SetUp() override {
    LevelDataTest::SetUp();
    platforms = std::make_unique<TPlatforms>();
    platforms->LoadPlanet("planet.sce");
    const TOutline paper;
    ASSERT_TRUE(platforms->Build(TLevel::DefaultPageMatrix(), nullptr, nullptr, 0, paper, false));
  }
  void TearDown() override {
    platforms.reset();
    LevelDataTest::TearDown();
  }

  std::unique_ptr<TPlatforms> platforms;
};

TEST_F(PlanetReachTest, EveryTerrainTriangleLiesBeyondTheShadowMap) {
  const TDynamicMesh* terrain = platforms->planetScene.FindMesh("Terrain");
  const TSceneSpatial* node = platforms->planetScene.FindNode("Terrain");
  ASSERT_NE(terrain, nullptr);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(terrain->vertexBuffer, nullptr);
  TMatrix lightView;
  ASSERT_TRUE(MatrixInverse(lightView, TShadowMap::LightMatrix()));
  const TMatrix toMap = node->worldMatrix * lightView;

  const TVertWithNorm* vertices = terrain->vertexBuffer->Elements();
  const int32 vertexCount = terrain->vertexBuffer->GetUsedCount();
  int32 triangles = 0;
  int32 underTheMap = 0;
  for (const TDynamicMesh::TSubMesh& sub : terrain->subMeshes) {
    const uint16* indices = sub.indices->Elements();
    for (int32 i = 0; i + 2 < sub.indices->GetUsedCount(); i += 3) {
      // Beyond one side of the square with all three corners: the whole
      // triangle is.
      bool beyond[4] = {true, true, true, true};
      for (int32 k = 0; k < 3; ++k) {
        ASSERT_LT(indices[i + k], vertexCount);
        const TVertWithNorm& v = vertices[indices[i + k]];
        const TVec3 p = Vec3TransformCoord(TVec3{v.x, v.y, v.z}, toMap);
        beyond[0] = beyond[0] && p.x > 1.0f;
        beyond[1] = beyond[1] && p.x < -1.0f;
        beyond[2] = beyond[2] && p.y > 1.0f;
        beyond[3] = beyond[3] && p.y < -1.0f;
      }
      ++triangles;
      underTheMap += beyond[0] || beyond[1] || beyond[2] || beyond[3] ? 0 : 1;
    }
  }
  EXPECT_GT(triangles, 1000);
  EXPECT_EQ(underTheMap, 0) << "of " << triangles << " terrain triangles";
}

}  // namespace
