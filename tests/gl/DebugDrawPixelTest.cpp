// Debug lines, circles and stroke text on the real device, in clip space
// (g_identityCamera) and on the 800 x 600 interface screen (g_screenCamera).
// The 64 x 64 back buffer puts pixel (c, r)'s centre at clip
// ((c + 0.5) / 32 - 1, 1 - (r + 0.5) / 32).
#include <gtest/gtest.h>

#include <cmath>

#include "GlFixture.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "media/DebugDraw.h"

namespace {

using gltest::kHeight;
using gltest::kWidth;

constexpr uint32 kBlack = 0xff000000u;

float ClipX(int32 column) { return (float(column) + 0.5f) / 32.0f - 1.0f; }
float ClipY(int32 row) { return 1.0f - (float(row) + 0.5f) / 32.0f; }

class DebugDrawPixels : public gltest::GlTest {
 protected:
  void TearDown() override {
    GlTest::TearDown();
    // Effects belong to the device that closed; the next test opens another.
    TResManager::Instance().Flush();
  }

  // Whether any pixel within one of (x, y) has that colour.
  static bool NearPixel(const TArray<uint32>& pixels, int32 x, int32 y, uint32 argb) {
    for (int32 dy = -1; dy <= 1; ++dy) {
      for (int32 dx = -1; dx <= 1; ++dx) {
        const int32 px = x + dx, py = y + dy;
        if (px >= 0 && px < kWidth && py >= 0 && py < kHeight && At(pixels, px, py) == argb) {
          return true;
        }
      }
    }
    return false;
  }
};

TEST_F(DebugDrawPixels, LinesLandOnTheirPixelsAndTheDefaultColourShows) {
  TRenderer& renderer = TRenderer::Instance();
  BeginFrame();
  // The default colour is red with alpha 0; "debug-wire" draws it opaque.
  DebugBegin();
  renderer.DrawLine({ClipX(8), ClipY(16), 0.5f}, {ClipX(56), ClipY(16), 0.5f});
  DebugSetColour(TColor(0.0f, 1.0f, 0.0f, 1.0f));
  renderer.DrawLine({ClipX(40), ClipY(4), 0.5f}, {ClipX(40), ClipY(60), 0.5f});
  const TArray<uint32> pixels = EndFrame();

  // The green line crosses the red one at (40, 16).
  for (int32 x = 10; x <= 50; ++x) {
    if (x == 40) {
      continue;
    }
    EXPECT_EQ(At(pixels, x, 16), 0xffff0000u) << x;
    EXPECT_EQ(At(pixels, x, 14), kBlack) << x;
    EXPECT_EQ(At(pixels, x, 18), kBlack) << x;
  }
  for (int32 y = 6; y <= 58; ++y) {
    if (y == 16) {
      continue;
    }
    EXPECT_EQ(At(pixels, 40, y), 0xff00ff00u) << y;
    EXPECT_EQ(At(pixels, 38, y), kBlack) << y;
    EXPECT_EQ(At(pixels, 42, y), kBlack) << y;
  }
  EXPECT_EQ(At(pixels, 4, 16), kBlack);  // before the line starts
}

TEST_F(DebugDrawPixels, ACircleLiesOnItsRadiusAndSpokesReachTheCentre) {
  for (const bool spokes : {false, true}) {
    BeginFrame();
    DebugBegin();
    DebugSetColour(TColor(1.0f, 1.0f, 1.0f, 1.0f));
    // Radius 0.5 in clip space is 16 pixels around the corner of (31, 31)
    // and (32, 32).
    DebugDrawCircle({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.5f}, 0.5f, 33, spokes);
    const TArray<uint32> pixels = EndFrame();

    for (int32 k = 0; k < 32; ++k) {
      const float angle = float(k) * kPi / 16.0f;
      const int32 x = int32(std::floor(32.0f + 16.0f * std::cos(angle)));
      const int32 y = int32(std::floor(32.0f - 16.0f * std::sin(angle)));
      EXPECT_TRUE(NearPixel(pixels, x, y, 0xffffffffu)) << "vertex " << k << (spokes ? " with spokes" : "");
    }
    int32 drawn = 0;
    for (int32 y = 0; y < kHeight; ++y) {
      for (int32 x = 0; x < kWidth; ++x) {
        if (At(pixels, x, y) == kBlack) {
          continue;
        }
        ++drawn;
        const float r = std::hypot(float(x) + 0.5f - 32.0f, float(y) + 0.5f - 32.0f);
        if (!spokes) {
          EXPECT_NEAR(r, 16.0f, 1.5f) << x << ", " << y;
        }
        EXPECT_LE(r, 17.5f) << x << ", " << y;
      }
    }
    EXPECT_GT(drawn, 80);
    EXPECT_EQ(NearPixel(pixels, 32, 32, 0xffffffffu), spokes);
    EXPECT_EQ(NearPixel(pixels, 40, 32, 0xffffffffu), spokes);  // on the spoke at angle 0
  }
}

TEST_F(DebugDrawPixels, StrokeTextOnTheInterfaceScreen) {
  TRenderer& renderer = TRenderer::Instance();
  BeginFrame();
  renderer.SetCamera(g_screenCamera);
  DebugBegin();
  DebugSetColour(TColor(1.0f, 1.0f, 0.0f, 1.0f));
  // A "T" 200 units high: its bar on row 20 from column 26.5 to 34.5, its
  // stem down column 30 to row 41 (12.5 screen units a column, 9.375 a row).
  DebugDrawText3D("t", {401.25f, 307.8125f, -0.5f}, {1.0f, 0.0f, 0.0f}, 200.0f);
  const TArray<uint32> pixels = EndFrame();
  const uint32 yellow = 0xffffff00u;
  for (const int32 x : {27, 28, 32, 33}) {
    EXPECT_EQ(At(pixels, x, 20), yellow) << x;
  }
  for (const int32 y : {24, 30, 38}) {
    EXPECT_EQ(At(pixels, 30, y), yellow) << y;
    EXPECT_EQ(At(pixels, 33, y), kBlack) << y;
  }
  EXPECT_EQ(At(pixels, 30, 17), kBlack);
  EXPECT_EQ(At(pixels, 30, 45), kBlack);
  EXPECT_EQ(At(pixels, 24, 20), kBlack);
}

}  // namespace
