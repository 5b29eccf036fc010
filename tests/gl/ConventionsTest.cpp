// Each Direct3D convention that the device layer keeps, proved with pixels.
#include "GlFixture.h"

namespace gltest {
namespace {

constexpr uint32 kRed = 0xFFFF0000;
constexpr uint32 kGreen = 0xFF00FF00;
constexpr uint32 kBlack = 0xFF000000;

// Opaque colour words compare without the unused alpha of the back buffer.
uint32 Rgb(uint32 argb) { return argb & 0x00FFFFFF; }

TEST_F(GlTest, TopOfClipSpaceIsRowZeroOfTheBackBuffer) {
  BeginFrame();
  // A band over the top half of clip space (y from 0 to 1).
  SetShape({{-1, 1, 0.5f}, {1, 1, 0.5f}, {1, 0, 0.5f}, {-1, 0, 0.5f}}, kRed);
  Draw(colorProgram);
  const TArray<uint32> pixels = EndFrame();
  EXPECT_EQ(Rgb(At(pixels, 32, 2)), Rgb(kRed));
  EXPECT_EQ(Rgb(At(pixels, 32, 61)), Rgb(kBlack));
}

TEST_F(GlTest, ClockwiseOnScreenIsFrontAndCullModesMeanWhatDirect3DSays) {
  // Clockwise on the screen (y up in clip space): top left, top right, bottom right.
  const std::initializer_list<TVec3> clockwise = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
  const std::initializer_list<TVec3> counterClockwise = {{-1, 1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}};
  struct Case {
    platform::TGpuCull cull;
    bool clockwiseDrawn;
    bool counterClockwiseDrawn;
  };
  const Case cases[] = {{platform::TGpuCull::CCW, true, false},
                        {platform::TGpuCull::CW, false, true},
                        {platform::TGpuCull::None, true, true}};
  for (const Case& c : cases) {
    for (int32 shape = 0; shape < 2; ++shape) {
      BeginFrame();
      platform::TGpuRenderStates states = gpu->RenderStates();
      states.cull = c.cull;
      gpu->SetRenderStates(states);
      SetShape(shape == 0 ? clockwise : counterClockwise, kGreen);
      Draw(colorProgram);
      const TArray<uint32> pixels = EndFrame();
      const bool drawn = Rgb(At(pixels, 60, 10)) == Rgb(kGreen);
      EXPECT_EQ(drawn, shape == 0 ? c.clockwiseDrawn : c.counterClockwiseDrawn)
          << "cull " << int(c.cull) << " shape " << shape;
    }
  }
}

TEST_F(GlTest, BeginSceneCullsCounterClockwiseTriangles) {
  BeginFrame();
  SetShape({{-1, 1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}}, kGreen);
  Draw(colorProgram);
  EXPECT_EQ(Rgb(At(EndFrame(), 60, 10)), Rgb(kBlack));
}

TEST_F(GlTest, ClipDepthRunsFromZeroToOne) {
  // Depth below 0 is clipped as in Direct3D (GL's own range would keep it).
  BeginFrame();
  SetShape({{-1, 1, -0.25f}, {1, 1, -0.25f}, {1, -1, -0.25f}, {-1, -1, -0.25f}}, kRed);
  Draw(colorProgram);
  EXPECT_EQ(Rgb(At(EndFrame(), 32, 32)), Rgb(kBlack));

  // A near quad at 0.2 hides a far one at 0.8 drawn later, and depth 1.0
  // still passes LESSEQUAL against the cleared 1.0.
  BeginFrame();
  SetShape({{-1, 1, 0.2f}, {1, 1, 0.2f}, {1, -1, 0.2f}, {-1, -1, 0.2f}}, kRed);
  Draw(colorProgram);
  SetShape({{-1, 1, 0.8f}, {1, 1, 0.8f}, {1, -1, 0.8f}, {-1, -1, 0.8f}}, kGreen);
  Draw(colorProgram);
  SetShape({{-1, 1, 1.0f}, {0, 1, 1.0f}, {0, 0, 1.0f}, {-1, 0, 1.0f}}, kGreen);
  const TArray<uint32> before = EndFrame();
  EXPECT_EQ(Rgb(At(before, 48, 48)), Rgb(kRed));

  BeginFrame();
  SetShape({{-1, 1, 1.0f}, {1, 1, 1.0f}, {1, -1, 1.0f}, {-1, -1, 1.0f}}, kGreen);
  Draw(colorProgram);
  EXPECT_EQ(Rgb(At(EndFrame(), 32, 32)), Rgb(kGreen));
}

TEST_F(GlTest, VertexColoursAreArgbWords) {
  BeginFrame();
  SetShape({{-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}, {-1, -1, 0.5f}}, 0xFF204080);
  Draw(colorProgram);
  EXPECT_EQ(Rgb(At(EndFrame(), 32, 32)), 0x204080u);
}

TEST_F(GlTest, MatricesAreRowVectorsWithTranslationInTheFourthRow) {
  BeginFrame();
  // A quad over the left half, moved right by 1 through row 3 of the world matrix.
  TMatrix world = g_identityMatrix;
  world.m[3][0] = 1.0f;
  TRenderer::Instance().SetWorldMatrix(world);
  SetShape({{-1, 1, 0.5f}, {0, 1, 0.5f}, {0, -1, 0.5f}, {-1, -1, 0.5f}}, kRed);
  Draw(colorProgram);
  const TArray<uint32> pixels = EndFrame();
  EXPECT_EQ(Rgb(At(pixels, 48, 32)), Rgb(kRed));
  EXPECT_EQ(Rgb(At(pixels, 16, 32)), Rgb(kBlack));
}

TEST_F(GlTest, DrawLineDrawsOneLineWithTheBoundProgram) {
  BeginFrame();
  gpu->SetProgram(colorProgram);
  gpu->SetUniformMatrix(gpu->FindUniform(colorProgram, "WorldViewProjection"), g_identityMatrix.Data());
  // A vertical line from the top centre down to the middle; the program's
  // colour input is unset for lines and reads as opaque black, so clear white.
  TRenderer::Instance().Clear(TColor(1.0f, 1.0f, 1.0f, 1.0f));
  TRenderer::Instance().DrawLine({0.01f, 1.0f, 0.5f}, {0.01f, 0.0f, 0.5f});
  const TArray<uint32> pixels = EndFrame();
  EXPECT_EQ(Rgb(At(pixels, 32, 5)), Rgb(kBlack));
  EXPECT_EQ(Rgb(At(pixels, 32, 25)), Rgb(kBlack));
  EXPECT_EQ(Rgb(At(pixels, 32, 50)), 0xFFFFFFu);
  EXPECT_EQ(Rgb(At(pixels, 20, 5)), 0xFFFFFFu);
}

TEST_F(GlTest, TextureRowZeroIsAtVZero) {
  // A 2 × 2 texture: top row red, bottom row green.
  const uint32 texels[4] = {kRed, kRed, kGreen, kGreen};
  TTexture* texture = TRenderer::Instance().CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_FILE, 2, 2, texels);
  ASSERT_NE(texture, nullptr);
  platform::TGpuSampler point;
  point.minFilter = point.magFilter = platform::TGpuFilter::Point;
  point.mipFilter = platform::TGpuFilter::None;
  gpu->SetSampler(0, point);
  BeginFrame();
  gpu->SetTexture(0, texture->GetHandle());
  SetShape({{-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}, {-1, -1, 0.5f}}, kBlack, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  Draw(textureProgram);
  const TArray<uint32> pixels = EndFrame();
  EXPECT_EQ(Rgb(At(pixels, 32, 8)), Rgb(kRed));
  EXPECT_EQ(Rgb(At(pixels, 32, 56)), Rgb(kGreen));
  TRenderer::Instance().DestroyTexture(texture);
}

}  // namespace
}  // namespace gltest
