// Cameras checked against drawn pixels: where Project says a point lands is
// where the device draws it.
#include <cmath>

#include "GlFixture.h"

namespace gltest {
namespace {

constexpr uint32 kRed = 0xFFFF0000;

// The pixel that a screen (clip) point falls in.
void PixelOf(const TVec3& screen, int32& x, int32& y) {
  x = int32(std::floor((screen.x + 1.0f) * 0.5f * kWidth));
  y = int32(std::floor((1.0f - screen.y) * 0.5f * kHeight));
}

class CameraPixelTest : public GlTest {
 protected:
  // A small clockwise square around a point, facing the camera along +z.
  void DrawMarker(const TVec3& p, float half) {
    SetShape({{p.x - half, p.y + half, p.z},
              {p.x + half, p.y + half, p.z},
              {p.x + half, p.y - half, p.z},
              {p.x - half, p.y - half, p.z}},
             kRed);
    Draw(colorProgram);
  }
};

TEST_F(CameraPixelTest, PerspectiveProjectionMatchesDrawnPixels) {
  TCamera camera;
  MatrixIdentity(camera.matrix);
  camera.matrix.m[3][0] = 1.0f;  // the camera stands at (1, 0, -2)
  camera.matrix.m[3][2] = -2.0f;
  camera.fov = 3.14159265f / 2.0f;
  camera.nearZ = 1.0f;
  camera.farZ = 100.0f;

  const TVec3 points[] = {{3.0f, 1.0f, 10.0f}, {-2.0f, -2.5f, 8.0f}, {2.5f, 1.5f, 30.0f}};
  for (const TVec3& point : points) {
    BeginFrame();
    TRenderer::Instance().SetCamera(camera);
    DrawMarker(point, 0.05f * point.z);
    const TArray<uint32> pixels = EndFrame();
    const TVec3 screen = camera.Project(point);
    EXPECT_GT(screen.z, 0.0f);
    EXPECT_LT(screen.z, 1.0f);
    int32 x = 0;
    int32 y = 0;
    PixelOf(screen, x, y);
    ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
    EXPECT_EQ(At(pixels, x, y) & 0xFFFFFF, kRed & 0xFFFFFF) << point.x << "," << point.y << "," << point.z;
    // The mirror image of the point on the screen stays empty.
    EXPECT_NE(At(pixels, kWidth - 1 - x, kHeight - 1 - y) & 0xFFFFFF, kRed & 0xFFFFFF);
    // And the screen point unprojects to the world point.
    const TVec3 back = camera.Unproject(screen);
    EXPECT_NEAR(back.x, point.x, 1e-3f);
    EXPECT_NEAR(back.y, point.y, 1e-3f);
    EXPECT_NEAR(back.z, point.z, 1e-2f);
  }
}

TEST_F(CameraPixelTest, ScreenCameraPutsTheOriginAtTheLowerLeft) {
  BeginFrame();
  TRenderer::Instance().SetCamera(g_screenCamera);
  DrawMarker({400.0f, 300.0f, 0.0f}, 20.0f);  // the centre
  DrawMarker({0.0f, 0.0f, 0.0f}, 20.0f);      // the lower-left corner
  const TArray<uint32> pixels = EndFrame();
  EXPECT_EQ(At(pixels, 32, 32) & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_EQ(At(pixels, 0, kHeight - 1) & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_NE(At(pixels, 0, 0) & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_NE(At(pixels, kWidth - 1, kHeight - 1) & 0xFFFFFF, kRed & 0xFFFFFF);
}

}  // namespace
}  // namespace gltest
