// Render targets, read-backs, the lost/reset round trip and PNG files on the
// real device.
#include <cstdio>
#include <string>

#include "GlFixture.h"
#include "platform/Image.h"

namespace gltest {
namespace {

// Draws one known picture, a red triangle on blue, and compares its pixels after different routes:
// a system-memory copy, a direct lock, the back buffer, a device loss and reset, and a PNG file.
// ReadThroughLocalCopy gives the reference pixels that the render target tests compare with, and
// DrawTriangleInto fills the fixture's shared vertex buffer, which the reset test then also
// checks. The last test uses a two-coloured page instead, because it is about scaling.
constexpr uint32 kRed = 0xFFFF0000;
constexpr uint32 kBlue = 0xFF0000FF;

// The level-0 pixels of a texture through a system-memory copy.
TArray<uint32> ReadThroughLocalCopy(const TTexture& texture) {
  TTextureLocal local;
  local.Create(texture.GetFormat(), texture.GetWidth(), texture.GetHeight());
  local.CopyFrom(texture);
  TArray<uint32> pixels;
  // The size comes from the texture, not from what the caller asked for, since a target can be
  // larger than requested. The copy below takes four bytes a pixel, so this helper suits 32-bit
  // formats only.
  pixels.SetCount(texture.GetWidth() * texture.GetHeight());
  const uint8* bits = local.Lock();
  EXPECT_NE(bits, nullptr);
  // EXPECT does not stop the function, so a failed lock must skip the copy here.
  if (bits != nullptr) {
    std::memcpy(pixels.Data(), bits, size_t(pixels.Count()) * 4u);
  }
  local.Unlock();
  return pixels;
}

class RenderTargetTest : public GlTest {
 protected:
  // Draws a red triangle over the top-left half of the target (clockwise:
  // top left, top right, bottom left) on blue.
  void DrawTriangleInto(TResTexture* target) {
    TRenderer& renderer = TRenderer::Instance();
    // A failure here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(target);
    renderer.Clear(TColor(kBlue));
    renderer.ClearDepth();
    // With identity camera and world matrices the positions are clip coordinates, so -1 to 1 spans
    // the whole target whatever its size.
    renderer.SetCamera(g_identityCamera);
    renderer.SetWorldMatrix(g_identityMatrix);
    SetShape({{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}}, kRed);
    Draw(colorProgram);
    // The target is unbound before anyone reads it back.
    renderer.SetRenderTarget(nullptr);
    renderer.EndScene();
  }
};

TEST_F(RenderTargetTest, TriangleDrawnIntoATargetReadsBackTopDown) {
  TRefPtr<TResTexture> target = TRenderer::Instance().CreateRenderTarget(300, 200, TEXFMT_A8R8G8B8);
  ASSERT_NE(target->GetTexture(), nullptr);
  // The requested 300 by 200 becomes 512 by 256, the next powers of two, and the pixel index below
  // uses the 512 as its row length.
  EXPECT_EQ(target->GetWidth(), 512);
  EXPECT_EQ(target->GetHeight(), 256);
  DrawTriangleInto(target.Get());

  const TArray<uint32> pixels = ReadThroughLocalCopy(*target->GetTexture());
  auto at = [&pixels](int32 x, int32 y) { return pixels[y * 512 + x]; };
  // A pixel is inside while x/512 + y/256 is below 1: (500, 3) gives 0.99 and is red, (300, 200)
  // gives 1.37 and is blue. Upside-down rows would swap the colours of these two, while (5, 5)
  // would stay red.
  EXPECT_EQ(at(5, 5), kRed);        // top left: inside
  EXPECT_EQ(at(506, 250), kBlue);   // bottom right: outside
  EXPECT_EQ(at(500, 3), kRed);      // along the top edge
  EXPECT_EQ(at(3, 250), kRed);      // down the left edge
  EXPECT_EQ(at(300, 200), kBlue);

  // Locking the target itself gives the same pixels.
  const uint8* bits = target->GetTexture()->Lock();
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(std::memcmp(bits, pixels.Data(), 512u * 256u * 4u), 0);
  target->GetTexture()->Unlock();
}

TEST_F(RenderTargetTest, TheSameTriangleOnTheBackBuffer) {
  BeginFrame();
  TRenderer::Instance().Clear(TColor(kBlue));
  SetShape({{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}}, kRed);
  Draw(colorProgram);
  const TArray<uint32> pixels = EndFrame();
  // The comparison masks out alpha, so only the colour of the back buffer counts.
  EXPECT_EQ(At(pixels, 2, 2) & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_EQ(At(pixels, 61, 61) & 0xFFFFFF, kBlue & 0xFFFFFF);
  EXPECT_EQ(At(pixels, 60, 1) & 0xFFFFFF, kRed & 0xFFFFFF);
}

TEST_F(RenderTargetTest, LostAndResetKeepBuffersTargetsAndDynamicTexturesByteForByte) {
  TRenderer& renderer = TRenderer::Instance();
  TRefPtr<TResTexture> target = renderer.CreateRenderTarget(64, 64, TEXFMT_A8R8G8B8);
  DrawTriangleInto(target.Get());
  const TArray<uint32> targetBefore = ReadThroughLocalCopy(*target->GetTexture());

  TArray<uint8> pattern;
  pattern.SetCount(16 * 16);
  for (int32 i = 0; i < pattern.Count(); ++i) {
    // The product wraps at 256, as 37 * 7 = 259 gives 3. Since 7 is odd, the 256 bytes are all
    // different, and a shifted or swapped byte shows up.
    pattern[i] = uint8(i * 7);
  }
  TTexture* dynamic = renderer.CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, 16, 16, pattern.Data());
  ASSERT_NE(dynamic, nullptr);
  TArray<uint8> vertexBytes;
  vertexBytes.SetCount(vertices->SizeInBytes());
  // The buffer still holds the triangle that DrawTriangleInto put there.
  std::memcpy(vertexBytes.Data(), vertices->Lock().data, size_t(vertexBytes.Count()));
  vertices->Unlock();

  renderer.OnDeviceLost();
  // While the device is lost no scene may begin and the handles are zero, but the buffer and
  // texture objects themselves stay valid and are used again after the reset.
  EXPECT_FALSE(renderer.BeginScene());
  EXPECT_EQ(vertices->GetHandle(), 0u);
  EXPECT_EQ(target->GetTexture()->GetHandle(), 0u);
  renderer.OnDeviceReset();
  EXPECT_EQ(renderer.GetLocalCopyCount(), 0);

  EXPECT_EQ(std::memcmp(vertices->Lock().data, vertexBytes.Data(), size_t(vertexBytes.Count())), 0);
  vertices->Unlock();
  // The restored pixels must be read before the redraw below, which would hide a lost picture.
  const TArray<uint32> targetAfter = ReadThroughLocalCopy(*target->GetTexture());
  EXPECT_EQ(std::memcmp(targetAfter.Data(), targetBefore.Data(), 64u * 64u * 4u), 0);
  TTextureLocal local;
  local.Create(TEXFMT_L8, 16, 16);
  local.CopyFrom(*dynamic);
  EXPECT_EQ(std::memcmp(local.Lock(), pattern.Data(), 256), 0);
  local.Unlock();

  // The restored buffers draw the same picture again.
  DrawTriangleInto(target.Get());
  const TArray<uint32> redrawn = ReadThroughLocalCopy(*target->GetTexture());
  EXPECT_EQ(std::memcmp(redrawn.Data(), targetBefore.Data(), 64u * 64u * 4u), 0);
  renderer.DestroyTexture(dynamic);
}

TEST_F(RenderTargetTest, SavedPngReadsBackWithTheSamePixels) {
  TRefPtr<TResTexture> target = TRenderer::Instance().CreateRenderTarget(64, 32, TEXFMT_A8R8G8B8);
  DrawTriangleInto(target.Get());
  const TArray<uint32> pixels = ReadThroughLocalCopy(*target->GetTexture());

  // Removes the file of an earlier run, so that the read below cannot succeed on old pixels.
  std::remove("Saved/Pages/target.png");
  // Saved with backslashes and read with slashes: both spellings must reach the same file.
  ASSERT_TRUE(target->GetTexture()->SaveSurface("Saved\\Pages\\target.png"));
  platform::TImage image;
  std::string error;
  ASSERT_TRUE(platform::ReadImageFile("Saved/Pages/target.png", &image, &error)) << error;
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 32);
  ASSERT_EQ(image.bytes.size(), 64u * 32u * 4u);
  // The image bytes must have the same channel order and row order as the locked texture, with no
  // padding between rows.
  EXPECT_EQ(std::memcmp(image.bytes.data(), pixels.Data(), image.bytes.size()), 0);

  // And back into a texture through LoadSurface.
  TTexture* copy = TRenderer::Instance().CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_DYNAMIC, 64, 32, nullptr);
  ASSERT_TRUE(copy->LoadSurface("Saved/Pages/target.png"));
  TTextureLocal local;
  local.Create(TEXFMT_A8R8G8B8, 64, 32);
  local.CopyFrom(*copy);
  EXPECT_EQ(std::memcmp(local.Lock(), pixels.Data(), 64u * 32u * 4u), 0);
  local.Unlock();
  TRenderer::Instance().DestroyTexture(copy);
}

TEST_F(RenderTargetTest, LoadSurfaceStretchesAPageOverTheWholeTexture) {
  // 640 × 480: red on the left half, blue on the right.
  std::vector<uint32> page(640 * 480);
  for (int32 y = 0; y < 480; ++y) {
    for (int32 x = 0; x < 640; ++x) {
      page[size_t(y * 640 + x)] = x < 320 ? kRed : kBlue;
    }
  }
  std::string error;
  ASSERT_TRUE(platform::WritePngFile("page640.png", platform::TGpuFormat::ARGB8, 640, 480, page.data(), &error));
  TTexture* texture = TRenderer::Instance().CreateTexture(TEXFMT_X8R8G8B8, TEXKIND_DYNAMIC, 1024, 1024, nullptr);
  ASSERT_TRUE(texture->LoadSurface("page640.png"));
  TTextureLocal local;
  local.Create(TEXFMT_X8R8G8B8, 1024, 1024);
  local.CopyFrom(*texture);
  const uint32* pixels = reinterpret_cast<const uint32*>(local.Lock());
  EXPECT_EQ(pixels[0] & 0xFFFFFF, kRed & 0xFFFFFF);
  // Column 400 maps to 400 * 640 / 1024 = 250, in the red half. Unstretched it would be blue,
  // being past 320, and row 1000 would lie below the page's 480 rows.
  EXPECT_EQ(pixels[1000 * 1024 + 400] & 0xFFFFFF, kRed & 0xFFFFFF);    // left of 512 (the page's 250)
  EXPECT_EQ(pixels[1000 * 1024 + 600] & 0xFFFFFF, kBlue & 0xFFFFFF);   // right of 512
  EXPECT_EQ(pixels[1023 * 1024 + 1023] & 0xFFFFFF, kBlue & 0xFFFFFF);
  local.Unlock();
  TRenderer::Instance().DestroyTexture(texture);
}

}  // namespace
}  // namespace gltest
