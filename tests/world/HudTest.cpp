// The HUD: hidden until reset, the three rows' layout, filled and empty
// icons from the atlas, the pop of an icon that changes, and nothing drawn
// into the shadow map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "LevelFixture.h"
#include "media/QuadBatch.h"
#include "platform/NullGpu.h"
#include "world/Hud.h"
#include "world/LevelStatus.h"

namespace {

using HudTest = leveltest::LevelDataTest;

struct TQuadBox {
  float minX, minY, maxX, maxY;
  float minV;  // the atlas half: 0 filled, 0.5 empty
  float minU;
};

std::vector<TQuadBox> Quads(THud& hud) {
  std::vector<TQuadBox> boxes;
  if (hud.quads.GetUsedEntries() == 0) {
    return boxes;
  }
  hud.quads.Lock();
  const TQuadBatchEntry& entry = hud.quads.GetEntry(0);
  for (int32 q = 0; q < entry.vertexCount / 4; ++q) {
    TQuadBox box{1e9f, 1e9f, -1e9f, -1e9f, 1e9f, 1e9f};
    for (int32 k = 0; k < 4; ++k) {
      const TVert& v = entry.vertices[4 * q + k];
      box.minX = std::min(box.minX, v.x);
      box.minY = std::min(box.minY, v.y);
      box.maxX = std::max(box.maxX, v.x);
      box.maxY = std::max(box.maxY, v.y);
      box.minV = std::min(box.minV, v.v);
      box.minU = std::min(box.minU, v.u);
    }
    boxes.push_back(box);
  }
  hud.quads.Unlock();
  return boxes;
}

float CentreX(const TQuadBox& b) { return (b.minX + b.maxX) * 0.5f; }
float Size(const TQuadBox& b) { return b.maxX - b.minX; }

TEST_F(HudTest, RowsLayOutHealthStarsAndButterflies) {
  THud hud;
  hud.Load();
  EXPECT_FALSE(hud.visible) << "hidden until the first reset";
  TLevelStatus status;
  status.starCount = 4;
  status.butterflyCount = 2;
  hud.Reset(status);
  ASSERT_TRUE(hud.visible);

  const std::vector<TQuadBox> quads = Quads(hud);
  ASSERT_EQ(quads.size(), 3u + 4u + 2u);
  const float expectedX[] = {80, 122, 164,            // health from the left
                             316, 358, 400, 442,      // four stars centred on 400
                             720, 678};               // butterflies from the right
  const float expectedU[] = {0, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f};
  for (size_t i = 0; i < quads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(CentreX(quads[i]), expectedX[i], 1e-3f);
    EXPECT_NEAR((quads[i].minY + quads[i].maxY) * 0.5f, 40.0f, 1e-3f);
    EXPECT_NEAR(Size(quads[i]), 32.0f, 1e-3f) << "at rest";
    EXPECT_NEAR(quads[i].minU, expectedU[i], 1e-6f);
    // Health starts full; stars and butterflies empty.
    EXPECT_NEAR(quads[i].minV, i < 3 ? 0.0f : 0.5f, 1e-6f);
  }
}

TEST_F(HudTest, LevelWithoutStarsOrButterfliesShowsOnlyHealth) {
  THud hud;
  hud.Load();
  TLevelStatus status;
  hud.Reset(status);
  EXPECT_EQ(Quads(hud).size(), 3u);
}

TEST_F(HudTest, IconsPopWhenTheyChangeAndShrinkWithinHalfASecond) {
  THud hud;
  hud.Load();
  TLevelStatus status;
  status.starCount = 3;
  status.butterflyCount = 1;
  hud.Reset(status);

  // A hit empties the third health icon: it pops.
  status.health = 2;
  hud.Update(0.0f, status);
  std::vector<TQuadBox> quads = Quads(hud);
  EXPECT_NEAR(Size(quads[2]), 64.0f, 1e-3f) << "twice its size when it just changed";
  EXPECT_NEAR(quads[2].minV, 0.5f, 1e-6f) << "drawn empty";
  EXPECT_NEAR(Size(quads[1]), 32.0f, 1e-3f);
  EXPECT_EQ(hud.rows[THud::kHealth].filled, 2);

  // A quarter second on: pop 0.5, scale 2 - 0.25.
  hud.Update(0.25f, status);
  quads = Quads(hud);
  EXPECT_NEAR(Size(quads[2]), 32.0f * 1.75f, 1e-3f);
  hud.Update(0.3f, status);
  quads = Quads(hud);
  EXPECT_NEAR(Size(quads[2]), 32.0f, 1e-3f) << "at rest after half a second";
  EXPECT_EQ(hud.rows[THud::kHealth].pop[2], 0.0f);

  // A butterfly restores the health it took: that icon pops full again, and
  // the butterfly fills.
  status.health = 3;
  status.butterfliesCollected = 1;
  hud.Update(0.01f, status);
  quads = Quads(hud);
  EXPECT_NEAR(quads[2].minV, 0.0f, 1e-6f);
  EXPECT_NEAR(Size(quads[2]), 64.0f, 1e-3f);
  const TQuadBox& butterfly = quads.back();
  EXPECT_NEAR(butterfly.minV, 0.0f, 1e-6f);
  EXPECT_NEAR(Size(butterfly), 64.0f, 1e-3f);

  // Two stars at once: both pop, the third stays empty at rest.
  status.starsCollected = 2;
  hud.Update(0.01f, status);
  quads = Quads(hud);
  EXPECT_NEAR(Size(quads[3]), 64.0f, 1e-3f);
  EXPECT_NEAR(Size(quads[4]), 64.0f, 1e-3f);
  EXPECT_NEAR(Size(quads[5]), 32.0f, 1e-3f);
  EXPECT_NEAR(quads[5].minV, 0.5f, 1e-6f);
}

TEST_F(HudTest, RowAnimateReportsOnlyRealChanges) {
  THudRow row;
  row.total = 3;
  row.filled = 3;
  EXPECT_FALSE(row.Animate(0.1f, 3)) << "nothing to do";
  EXPECT_TRUE(row.Animate(0.1f, 1));
  EXPECT_EQ(row.filled, 1);
  EXPECT_EQ(row.pop[1], 1.0f);
  EXPECT_EQ(row.pop[2], 1.0f);
  EXPECT_EQ(row.pop[0], 0.0f);
  EXPECT_TRUE(row.Animate(0.2f, 1)) << "still popping";
  EXPECT_NEAR(row.pop[1], 0.6f, 1e-6f);
  EXPECT_TRUE(row.Animate(1.0f, 1));
  EXPECT_FALSE(row.Animate(1.0f, 1)) << "at rest";
  // Health below zero empties every icon without reaching outside the row.
  EXPECT_TRUE(row.Animate(0.0f, -2));
  EXPECT_EQ(row.filled, -2);
  EXPECT_EQ(row.pop[0], 1.0f);
}

TEST_F(HudTest, UpdateDoesNothingWhileHidden) {
  THud hud;
  hud.Load();
  TLevelStatus status;
  status.health = 1;
  hud.Update(0.1f, status);
  EXPECT_EQ(hud.quads.GetUsedEntries(), 0);
  EXPECT_EQ(hud.rows[THud::kHealth].filled, 0);
}

TEST_F(HudTest, DrawsNothingIntoTheShadowMap) {
  THud hud;
  hud.Load();
  TLevelStatus status;
  status.starCount = 2;
  hud.Reset(status);
  auto* gpu = static_cast<platform::TNullGpu*>(TRenderer::Instance().GetGpu());
  TRenderer& renderer = TRenderer::Instance();
  ASSERT_TRUE(renderer.BeginScene());
  renderer.SetPass(TRenderer::kPassShadow);
  gpu->ClearDraws();
  hud.Render();
  EXPECT_TRUE(gpu->Draws().empty()) << "no draw in the shadow pass";
  renderer.SetPass(TRenderer::kPassNormal);
  hud.Render();
  EXPECT_EQ(gpu->Draws().size(), 1u);
  renderer.EndScene();
}

}  // namespace
