// The seven shipped characters drawn on the real device at the frames the
// game plays, with their default bodies and with a drawn body. The pictures
// are written into the test's folder (character-*.png) for a person to look
// at; the checks are what a player would notice first: something is drawn,
// the walk's legs alternate, the jump crouches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "capture/CharacterScene.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "media/Renderer.h"
#include "platform/Image.h"

namespace {

constexpr int32 kSize = 192;

class CharacterDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().Init(false, kSize, kSize)) << "no OpenGL 3.3 device";
    SetDataFolder(TString(ZEPHRANE_BUILD_DIR) + "/bin/Data/");
  }

  void TearDown() override {
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  // A camera at eye looking at target, 4:3 with a vertical angle of 40°.
  static TCamera Looking(const TVec3& eye, const TVec3& target, float fovDegrees = 80.0f) {
    TCamera camera;
    camera.fov = fovDegrees * kPi / 180.0f;
    camera.nearZ = 1.0f;
    camera.farZ = 1000.0f;
    camera.matrix = g_identityMatrix;
    MatrixFromDirection(target - eye, {0.0f, 1.0f, 0.0f}, camera.matrix);
    camera.matrix.SetRow(3, eye);
    return camera;
  }

  // The character posed at a frame and drawn; the picture is saved and
  // returned (ARGB, rows from the top).
  TArray<uint32> Draw(TCharacterScene& character, float frame, const TCamera& camera, const std::string& file) {
    TRenderer& renderer = TRenderer::Instance();
    character.instance.QueueAnimation(uint32(frame * 256.0f), 1.0f);
    character.instance.Update(g_identityMatrix);
    EXPECT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.55f, 0.7f, 0.85f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(camera);
    character.instance.Render();
    renderer.EndScene();
    TArray<uint32> pixels;
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels));
    std::string error;
    EXPECT_TRUE(platform::WritePngFile(file.c_str(), platform::TGpuFormat::ARGB8, kSize, kSize, pixels.Data(), &error))
        << error;
    return pixels;
  }

  static bool IsBackground(uint32 argb) {
    const int32 r = int32((argb >> 16) & 0xff), g = int32((argb >> 8) & 0xff), b = int32(argb & 0xff);
    return std::abs(r - 140) < 4 && std::abs(g - 178) < 4 && std::abs(b - 217) < 4;
  }

  static int32 Covered(const TArray<uint32>& pixels, int32 x0 = 0, int32 y0 = 0, int32 x1 = kSize, int32 y1 = kSize) {
    int32 count = 0;
    for (int32 y = y0; y < y1; ++y) {
      for (int32 x = x0; x < x1; ++x) {
        count += IsBackground(pixels[y * kSize + x]) ? 0 : 1;
      }
    }
    return count;
  }

  // The lowest covered row: where the feet are.
  static int32 LowestRow(const TArray<uint32>& pixels) {
    for (int32 y = kSize - 1; y >= 0; --y) {
      if (Covered(pixels, 0, y, kSize, y + 1) > 0) {
        return y;
      }
    }
    return -1;
  }
  static int32 HighestRow(const TArray<uint32>& pixels) {
    for (int32 y = 0; y < kSize; ++y) {
      if (Covered(pixels, 0, y, kSize, y + 1) > 0) {
        return y;
      }
    }
    return -1;
  }
};

TEST_F(CharacterDraw, EveryKindIsDrawnAtItsFrames) {
  struct {
    int32 kind;
    TVec3 eye;
    TVec3 target;
    std::vector<float> frames;
  } const views[] = {
      {DESIGN_VOVUDERIR, {-14.0f, 16.0f, -30.0f}, {0.0f, 9.0f, 0.0f}, {0, 15, 45, 80, 100, 112, 130, 170}},
      {DESIGN_JETPACK, {-12.0f, 5.0f, 20.0f}, {0.0f, 0.0f, 1.5f}, {0}},
      {DESIGN_FLOWER, {-12.0f, 16.0f, -34.0f}, {0.0f, 12.0f, 0.0f}, {0}},
      {DESIGN_TREE, {-25.0f, 30.0f, -60.0f}, {0.0f, 22.0f, 0.0f}, {0}},
      {DESIGN_DERAZEDUD, {-9.0f, 4.0f, -17.0f}, {0.0f, 1.0f, 0.0f}, {0}},
      {DESIGN_ZADUDIRE, {9.0f, 4.0f, -17.0f}, {0.0f, 1.0f, 0.0f}, {0}},
      {DESIGN_STATUE, {-14.0f, 16.0f, -32.0f}, {0.0f, 9.0f, 0.0f}, {10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto& view : views) {
    SCOPED_TRACE(g_designKinds[view.kind].displayName);
    TCharacterScene character;
    character.Init(g_designKinds[view.kind].displayName, g_designKinds[view.kind].sceneFile);
    for (const float frame : view.frames) {
      const std::string file = std::string("character-") + g_designKinds[view.kind].displayName + "-" +
                               std::to_string(int32(frame)) + ".png";
      const TArray<uint32> pixels = Draw(character, frame, Looking(view.eye, view.target), file);
      EXPECT_GT(Covered(pixels), kSize * kSize / 40) << file;
    }
  }
}

// The printed sheet: "BindTransformer" at frame 1 maps the sheet's -1..1 onto
// the page, so with the identity camera the frame lands where its frame
// points say, in the colour the printer gives it.
TEST_F(CharacterDraw, SheetShowsTheFrameWhereItsPointsAre) {
  for (int32 k = 0; k < kDesignKindCount; ++k) {
    SCOPED_TRACE(g_designKinds[k].displayName);
    TCharacterScene character;
    character.Init(g_designKinds[k].displayName, g_designKinds[k].sceneFile);
    character.SetFrameColour(TVec3{0.94f, 1.0f, 1.0f});
    character.sheetInstance.Update(g_identityMatrix);
    TRenderer& renderer = TRenderer::Instance();
    ASSERT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(g_identityCamera);
    character.sheetInstance.Render();
    renderer.EndScene();
    TArray<uint32> pixels;
    ASSERT_TRUE(renderer.ReadBackBuffer(pixels));
    std::string error;
    const std::string file = std::string("character-sheet-") + g_designKinds[k].displayName + ".png";
    EXPECT_TRUE(platform::WritePngFile(file.c_str(), platform::TGpuFormat::ARGB8, kSize, kSize, pixels.Data(), &error));
    // Each frame point (page-mask pixels of 1024) is on the drawn frame.
    for (const TVec2& p : character.framePoints) {
      const int32 x = std::min(kSize - 1, int32(p.x / 1024.0f * kSize));
      const int32 y = std::min(kSize - 1, int32(p.y / 1024.0f * kSize));
      bool near = false;
      for (int32 dy = -1; dy <= 1; ++dy) {
        for (int32 dx = -1; dx <= 1; ++dx) {
          const int32 px = std::clamp(x + dx, 0, kSize - 1), py = std::clamp(y + dy, 0, kSize - 1);
          near = near || pixels[py * kSize + px] == 0xFFF0FFFFu;
        }
      }
      EXPECT_TRUE(near) << p.x << ", " << p.y;
    }
  }
}

TEST_F(CharacterDraw, WalkAlternatesTheLegsAndTheJumpCrouches) {
  TCharacterScene hero;
  hero.Init("Vovuderir", "character-hero.sce");
  // From the hero's left side (+x), facing -z: forward is to the left of
  // the picture.
  const TCamera side = Looking({40.0f, 9.0f, 0.0f}, {0.0f, 9.0f, 0.0f});
  const auto lowerHalf = [](const TArray<uint32>& p, bool front) {
    return front ? Covered(p, 0, kSize / 2, kSize / 2, kSize) : Covered(p, kSize / 2, kSize / 2, kSize, kSize);
  };
  const TArray<uint32> contactLeft = Draw(hero, 10, side, "character-walk-side-10.png");
  const TArray<uint32> passing = Draw(hero, 15, side, "character-walk-side-15.png");
  const TArray<uint32> contactRight = Draw(hero, 20, side, "character-walk-side-20.png");
  const TArray<uint32> wrapped = Draw(hero, 30, side, "character-walk-side-30.png");
  Draw(hero, 50, side, "character-run-side-50.png");
  // At both contacts the legs spread: more of the legs ahead of and behind
  // the hips than while passing.
  EXPECT_GT(lowerHalf(contactLeft, true), lowerHalf(passing, true));
  EXPECT_GT(lowerHalf(contactRight, true), lowerHalf(passing, true));
  // The cycle wraps.
  EXPECT_EQ(Covered(contactLeft), Covered(wrapped));

  // The jump's crouch is lower than standing, its push-off higher.
  // Far away and narrow, so a knee coming forward does not look lower.
  const TCamera front = Looking({0.0f, 10.0f, -90.0f}, {0.0f, 10.0f, 0.0f}, 36.0f);
  const TArray<uint32> stand = Draw(hero, 0, front, "character-jump-front-0.png");
  const TArray<uint32> crouch = Draw(hero, 100, front, "character-jump-front-100.png");
  const TArray<uint32> extend = Draw(hero, 105, front, "character-jump-front-105.png");
  EXPECT_GT(HighestRow(crouch), HighestRow(stand) + 5);
  EXPECT_LT(HighestRow(extend), HighestRow(stand));
  EXPECT_LE(std::abs(LowestRow(crouch) - LowestRow(stand)), 3) << "the crouch keeps the feet on the ground";
}

TEST_F(CharacterDraw, DrawnHeroIsDrawnWithItsDrawing) {
  TCharacterScene hero;
  hero.Init("Vovuderir", "character-hero.sce");
  // A stick figure in the frame, in thick ink.
  std::vector<uint8> mask(1024 * 1024, 255);
  const auto disc = [&](float cx, float cy, float r) {
    for (int32 y = int32(cy - r); y <= int32(cy + r); ++y) {
      for (int32 x = int32(cx - r); x <= int32(cx + r); ++x) {
        if ((float(x) - cx) * (float(x) - cx) + (float(y) - cy) * (float(y) - cy) <= r * r) {
          mask[size_t(y) * 1024 + size_t(x)] = 0;
        }
      }
    }
  };
  const auto stroke = [&](float x0, float y0, float x1, float y1, float r) {
    for (int32 i = 0; i <= 100; ++i) {
      disc(x0 + (x1 - x0) * float(i) / 100.0f, y0 + (y1 - y0) * float(i) / 100.0f, r);
    }
  };
  disc(512, 200, 70);
  stroke(512, 260, 512, 560, 55);
  stroke(480, 330, 370, 520, 28);
  stroke(544, 330, 654, 520, 28);
  stroke(490, 560, 460, 880, 32);
  stroke(534, 560, 564, 880, 32);
  // Some lines drawn on top, as paper inside the ink, so the texture shows.
  for (int32 y = 180; y < 190; ++y) {
    for (int32 x = 480; x < 545; ++x) {
      mask[size_t(y) * 1024 + size_t(x)] = 255;
    }
  }
  TTexture* texture = TRenderer::Instance().CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, 1024, 1024, mask.data());
  ASSERT_TRUE(hero.BuildFromMask(*texture, std::span<const uint8>(mask.data(), mask.size())));
  TRenderer::Instance().DestroyTexture(texture);
  const TCamera front = Looking({-10.0f, 12.0f, -34.0f}, {0.0f, 9.0f, 0.0f});
  for (const int32 frame : {0, 15, 45, 100, 170}) {
    const TArray<uint32> pixels = Draw(hero, float(frame), front, "character-drawn-" + std::to_string(frame) + ".png");
    EXPECT_GT(Covered(pixels), kSize * kSize / 40);
  }
  // Seen from behind, the back of the head is black; the jetpack sits on
  // the back where "_JetpackSpot" puts it.
  TCharacterScene jetpack;
  jetpack.Init("Jetpack", "character-jetpack.sce");
  hero.instance.QueueAnimation(0, 1.0f);
  hero.instance.Update(g_identityMatrix);
  TSceneSpatial* spot = hero.instance.FindNode("_JetpackSpot");
  ASSERT_NE(spot, nullptr);
  TMatrix place = spot->worldMatrix;
  for (int32 r = 0; r < 3; ++r) {
    place.SetRow(r, place.GetRow(r) * 0.75f);
  }
  jetpack.instance.Update(place);
  TRenderer& renderer = TRenderer::Instance();
  ASSERT_TRUE(renderer.BeginScene());
  renderer.SetRenderTarget(nullptr);
  renderer.Clear(TColor(0.55f, 0.7f, 0.85f, 1.0f));
  renderer.ClearDepth();
  renderer.SetCamera(Looking({-20.0f, 16.0f, 26.0f}, {0.0f, 10.0f, 0.0f}));
  hero.instance.Render();
  jetpack.instance.Render();
  renderer.EndScene();
  TArray<uint32> pixels;
  ASSERT_TRUE(renderer.ReadBackBuffer(pixels));
  std::string error;
  EXPECT_TRUE(platform::WritePngFile("character-drawn-jetpack.png", platform::TGpuFormat::ARGB8, kSize, kSize,
                                     pixels.Data(), &error));
  Draw(hero, 0, Looking({0.0f, 14.0f, 34.0f}, {0.0f, 12.0f, 0.0f}), "character-drawn-back.png");
}

}  // namespace
