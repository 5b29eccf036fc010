// The intro's and the HUD's data as the code reads them: the space view
// with its camera over at least 90 frames, the beam rooted where it meets
// the page, and the HUD atlas's filled and empty icons.
#include <gtest/gtest.h>

#include <algorithm>

#include "LevelFixture.h"
#include "media/Scene.h"
#include "media/SceneInstance.h"
#include "media/Texture.h"
#include "platform/Image.h"

namespace {

using LaserDataTest = leveltest::LevelDataTest;

// These tests load the shipped scene and texture files through the resource manager and check the
// properties that the intro and the HUD depend on. Scenes are instantiated from their "ROOT" node,
// then queried for cameras or meshes, while the icon atlas is also decoded to pixels. Key times
// count 256 units to a frame, and this helper returns the latest position, scale or rotation key
// over all nodes, or 0 when there are none.
uint32 LastKeyTime(const TResScene& scene) {
  uint32 last = 0;
  for (int32 i = 0; i < scene.nodes.Count(); ++i) {
    const TTransformTracks& t = scene.nodes[i].tracks;
    for (const TVectorKey& k : t.positionKeys) last = std::max(last, k.time);
    for (const TVectorKey& k : t.scaleKeys) last = std::max(last, k.time);
    for (const TRotationKey& k : t.rotationKeys) last = std::max(last, k.time);
  }
  return last;
}

TEST_F(LaserDataTest, SpaceViewHasItsCameraAndPlaysNinetyFrames) {
  TRefPtr<TResScene> scene = TResManager::Get<TResScene>("spaceLaser.sce");
  ASSERT_TRUE(scene);
  ASSERT_NE(scene->FindNode("ROOT"), nullptr);
  EXPECT_GE(LastKeyTime(*scene), 90u * 256u);
  TSceneInstance view;
  view.Instantiate(scene.Get(), "ROOT");
  // Fatal, because the next line indexes camera 0.
  ASSERT_EQ(view.GetCameras().Count(), 1);
  ASSERT_GT(view.GetCameras()[0].sceneCamera->fovKeys.Count(), 0) << "a camera without FOV keys shows clip space";
  // The camera moves in on the planet over the shot.
  view.QueueAnimation(0, 1.0f);
  // A queued time reaches the camera matrix only through Update, so each sample needs its own pair
  // of calls. Row 3 holds the position, and the lengths compared below are distances from the
  // origin.
  view.Update(g_identityMatrix);
  const TVec3 first = view.GetCamera().matrix.GetRow(3);
  view.QueueAnimation(90 * 256, 1.0f);
  view.Update(g_identityMatrix);
  const TVec3 last = view.GetCamera().matrix.GetRow(3);
  EXPECT_LT(Vec3Length(last), Vec3Length(first));
  EXPECT_GT(view.GetCamera().fov, 0.0f);
}

TEST_F(LaserDataTest, BeamStandsOnItsOrigin) {
  TRefPtr<TResScene> scene = TResManager::Get<TResScene>("laser.sce");
  ASSERT_TRUE(scene);
  TSceneInstance beam;
  beam.Instantiate(scene.Get(), "ROOT");
  ASSERT_GT(beam.GetMeshes().Count(), 0);
  const TSceneMesh* mesh = scene->FindMesh("Beam");
  ASSERT_NE(mesh, nullptr);
  // Reversed extremes let the first vertex replace both; a mesh without vertices would keep them
  // and fail the checks below.
  float lowest = 1e9f;
  float highest = -1e9f;
  for (const TVertWithNorm& v : mesh->vertices) {
    lowest = std::min(lowest, v.y);
    highest = std::max(highest, v.y);
  }
  EXPECT_NEAR(lowest, 0.0f, 0.1f) << "the origin is where the beam meets the page";
  EXPECT_GT(highest, 100.0f) << "it comes from the sky";
}

TEST_F(LaserDataTest, HudAtlasHoldsFilledAndEmptyIcons) {
  TRefPtr<TResTexture> texture = TResManager::Get<TResTexture>("HudIcons.dds");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetWidth() % 64, 0);
  EXPECT_EQ(texture->GetHeight() % 64, 0);
  platform::TImage image;
  std::string error;
  ASSERT_TRUE(platform::ReadImageFile((GetDataFolder() + "HudIcons.dds").CStr(), &image, &error)) << error;
  // The sampling below hard-codes a 256-pixel row and 64-pixel cells, giving 4 columns by 2 rows,
  // so any other size must stop here.
  ASSERT_EQ(image.width, 256);
  ASSERT_EQ(image.height, 128);
  // Sums the alpha of one cell and counts its nearly opaque pixels. Cell (1, 1) starts at pixel
  // (64, 64), whose alpha is byte (64 * 256 + 64) * 4 + 3 = 65795.
  auto alphaSum = [&](int32 column, int32 row, int32& opaque) {
    int64 sum = 0;
    opaque = 0;
    for (int32 y = row * 64; y < row * 64 + 64; ++y) {
      for (int32 x = column * 64; x < column * 64 + 64; ++x) {
        const uint8 a = image.bytes[(y * 256 + x) * 4 + 3];
        sum += a;
        opaque += a > 200 ? 1 : 0;
      }
    }
    return sum;
  };
  for (int32 column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    int32 filledOpaque = 0;
    int32 emptyOpaque = 0;
    const int64 filled = alphaSum(column, 0, filledOpaque);
    const int64 empty = alphaSum(column, 1, emptyOpaque);
    // 4096 / 5 is 819 in integers, so at least 820 pixels need alpha above 200.
    EXPECT_GT(filledOpaque, 64 * 64 / 5) << "a solid icon";
    EXPECT_GT(empty, 0) << "the empty icon shows its outline";
    EXPECT_LT(empty, filled) << "and is fainter than the filled one";
  }
  int32 unused = 0;
  // Alpha sums cannot be negative, so a total of 0 proves that both cells of the fourth column are
  // fully transparent.
  EXPECT_EQ(alphaSum(3, 0, unused) + alphaSum(3, 1, unused), 0);
}

}  // namespace
