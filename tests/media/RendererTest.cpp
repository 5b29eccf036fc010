// The renderer on the null device: sizes, registries, frames, the lost and
// reset round trip, and life without a device.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/NullRenderer.h"

namespace nulltest {
namespace {

// The tests drive the single TRenderer on a null device and check two sides of each call: what the
// renderer reports and what the device behind `gpu` recorded, such as viewport, draws, presents,
// bytes and live objects. Complaints show up in g_assertFailed, which the tests set back to 0 by
// hand before the next expected one, and in the log text read through Logged(). Because the
// renderer is one shared object, a test that shuts it down opens it again before it ends, and raw
// buffers and textures are handed back explicitly.
TEST(NextPow2Test, PowersOfTwoStayAndOthersRoundUp) {
  // Pairs of input and expected result. Zero stays zero instead of becoming 1, and one past a
  // power of two goes to the next: 1025 gives 2048.
  const int32 cases[][2] = {{0, 0},       {1, 1},       {2, 2},       {3, 4},       {5, 8},
                            {768, 1024},  {1024, 1024}, {1025, 2048}, {1280, 2048}, {4096, 4096}};
  for (const auto& c : cases) {
    EXPECT_EQ(NextPow2(c[0]), c[1]) << c[0];
  }
}

class RendererTest : public NullRendererTest {};

// The requested target size is rounded up to powers of two and then capped by the depth surface:
// 4096x100 becomes 4096x128 and then 2048x128. The depth surface is not simply the rounded back
// buffer, since 480 would round to 512 but 1024 is expected; a floor of 1024 a side fits all three
// rows.
TEST_F(RendererTest, DepthSurfaceAndTargetsAreCappedAtTheMaximumTargetSize) {
  struct Case {
    int32 width, height;                 // the back buffer
    int32 maxWidth, maxHeight;           // the depth surface
    int32 targetWidth, targetHeight;     // a requested target
    int32 madeWidth, madeHeight;         // what it became
  };
  const Case cases[] = {
      {1024, 768, 1024, 1024, 300, 200, 512, 256},
      {1280, 1024, 2048, 1024, 4096, 100, 2048, 128},
      {640, 480, 1024, 1024, 2048, 2048, 1024, 1024},
  };
  for (const Case& c : cases) {
    TRenderer& renderer = TRenderer::Instance();
    // Close the device that is already open, so that each case gets one with its own back buffer
    // size.
    renderer.Shutdown();
    Open(c.width, c.height);
    EXPECT_EQ(renderer.GetMaxTargetWidth(), c.maxWidth);
    EXPECT_EQ(renderer.GetMaxTargetHeight(), c.maxHeight);
    EXPECT_EQ(gpu->DepthStencilWidth(), c.maxWidth);
    EXPECT_EQ(gpu->DepthStencilHeight(), c.maxHeight);

    TRefPtr<TResTexture> target = renderer.CreateRenderTarget(c.targetWidth, c.targetHeight, TEXFMT_A8R8G8B8);
    ASSERT_NE(target->GetTexture(), nullptr);
    EXPECT_EQ(target->GetWidth(), c.madeWidth);
    EXPECT_EQ(target->GetHeight(), c.madeHeight);
    // The content size is the size made, not the size asked for: 512 for a request of 300.
    EXPECT_EQ(target->GetContentWidth(), c.madeWidth);
    EXPECT_EQ(target->GetTexture()->GetWidth(), c.madeWidth);
    // Binding a target sets the viewport to the target's size, and binding null puts back the back
    // buffer's size.
    renderer.SetRenderTarget(target.Get());
    EXPECT_EQ(gpu->Viewport()[2], c.madeWidth);
    EXPECT_EQ(gpu->Viewport()[3], c.madeHeight);
    renderer.SetRenderTarget(nullptr);
    EXPECT_EQ(gpu->Viewport()[2], c.width);
    EXPECT_EQ(gpu->Viewport()[3], c.height);
  }
  // This line comes from the first case, so the log has to survive the Shutdown and Open calls of
  // the later ones.
  EXPECT_NE(Logged().find("TRenderer::CreateRenderTarget() succeeded: 512x256 format=2"), std::string::npos);
}

TEST_F(RendererTest, BufferRegistryHoldsAThousandAndTheNextIsMadeButNotRegistered) {
  TRenderer& renderer = TRenderer::Instance();
  EXPECT_EQ(renderer.GetBufferCount(), 1);  // the shared quad indices
  std::vector<TVertBuffer*> buffers;
  // The count starts at 1, so `buffers` ends up holding one fewer than kMaxRegistered. The loop
  // relies on every creation raising the count.
  while (renderer.GetBufferCount() < TRenderer::kMaxRegistered) {
    buffers.push_back(renderer.CreateVertBuffer(4));
  }
  EXPECT_EQ(g_assertFailed, 0);
  TVertBuffer* extra = renderer.CreateVertBuffer(4);
  ASSERT_NE(extra, nullptr);
  EXPECT_NE(extra->GetHandle(), 0u);  // usable all the same
  EXPECT_EQ(renderer.GetBufferCount(), TRenderer::kMaxRegistered);
  EXPECT_EQ(g_assertFailed, 1);

  // Destroying an unregistered buffer raises the flag, deletes it and leaves
  // the registry alone.
  g_assertFailed = 0;
  renderer.DestroyBuffer(extra);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(renderer.GetBufferCount(), TRenderer::kMaxRegistered);

  g_assertFailed = 0;
  // Taken by reference, because DestroyBuffer sets the caller's pointer to null.
  for (TVertBuffer*& buffer : buffers) {
    renderer.DestroyBuffer(buffer);
  }
  EXPECT_EQ(g_assertFailed, 0);
  EXPECT_EQ(renderer.GetBufferCount(), 1);
  // Only the shared quad indices are left on the device, which shows that the unregistered
  // buffer's device memory was released as well.
  EXPECT_EQ(gpu->LiveBufferCount(), 1);
}

TEST_F(RendererTest, OnlyRenderTargetsAndDynamicTexturesAreRegistered) {
  TRenderer& renderer = TRenderer::Instance();
  TTexture* textures[4];
  // Goes through the kinds by number. Kinds 1 and 3 are the registered ones, hence the count of 2
  // below.
  for (int32 kind = 0; kind < 4; ++kind) {
    textures[kind] = renderer.CreateTexture(TEXFMT_A8R8G8B8, kind, 8, 8, nullptr);
    ASSERT_NE(textures[kind], nullptr);
  }
  EXPECT_EQ(renderer.GetTextureCount(), 2);
  for (TTexture*& texture : textures) {
    renderer.DestroyTexture(texture);
    EXPECT_EQ(texture, nullptr);
  }
  EXPECT_EQ(renderer.GetTextureCount(), 0);
  // The device count also covers the two kinds that the registry never saw.
  EXPECT_EQ(gpu->LiveTextureCount(), 0);
  EXPECT_EQ(g_assertFailed, 0);  // kinds 0 and 2 were never registered: no complaint

  // A block format is for files only.
  TTexture* block = renderer.CreateTexture(TEXFMT_DXT1, TEXKIND_FILE, 8, 8, nullptr);
  EXPECT_EQ(g_assertFailed, 1);
  renderer.DestroyTexture(block);
}

TEST_F(RendererTest, SceneOpensOnceAndSetsItsRenderStates) {
  TRenderer& renderer = TRenderer::Instance();
  renderer.EndScene();  // without BeginScene: nothing
  EXPECT_EQ(gpu->PresentCount(), 0);

  // These states differ from the ones BeginScene has to set. They go straight to the device, so
  // the checks below cannot pass on values left there earlier.
  platform::TGpuRenderStates odd;
  odd.zWrite = false;
  odd.zFunc = platform::TGpuCompare::Always;
  odd.cull = platform::TGpuCull::None;
  gpu->SetRenderStates(odd);
  EXPECT_TRUE(renderer.BeginScene());
  // A second BeginScene is refused while the scene is open. Likewise the second EndScene below
  // presents nothing, so the count stays at 1 until a new scene has been opened and closed.
  EXPECT_FALSE(renderer.BeginScene());
  EXPECT_TRUE(gpu->RenderStates().zWrite);
  EXPECT_EQ(gpu->RenderStates().zFunc, platform::TGpuCompare::LessEqual);
  EXPECT_EQ(gpu->RenderStates().cull, platform::TGpuCull::CCW);
  renderer.EndScene();
  EXPECT_EQ(gpu->PresentCount(), 1);
  renderer.EndScene();
  EXPECT_EQ(gpu->PresentCount(), 1);
  EXPECT_TRUE(renderer.BeginScene());
  renderer.EndScene();
}

TEST_F(RendererTest, ClearsFillTheTargetAndClearRenderTargetReturnsToTheBackBuffer) {
  TRenderer& renderer = TRenderer::Instance();
  TRefPtr<TResTexture> target = renderer.CreateRenderTarget(16, 16, TEXFMT_X8R8G8B8);
  renderer.ClearRenderTarget(target.Get(), TColor(0x80402010));
  EXPECT_EQ(renderer.GetRenderTarget(), nullptr);
  EXPECT_EQ(gpu->RenderTarget(), 0u);
  // The last four bytes are the last pixel written, so a fill that stopped early would show here.
  // The alpha byte 0x80 is kept even though the format is X8R8G8B8.
  const std::vector<uint8_t>& bytes = *gpu->TextureBytes(target->GetTexture()->GetHandle());
  uint32 last = 0;
  std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(last, 0x80402010u);
}

TEST_F(RendererTest, DrawIndexedDrawsTheUsedIndicesOnly) {
  TRenderer& renderer = TRenderer::Instance();
  TVertWithNormBuffer* vertices = renderer.CreateVertWithNormBuffer(4);
  TIndexBuffer* indices = renderer.CreateIndexBuffer(6, 4);
  // Room for six indices, of which three are used: the draw must have 3 / 3 = 1 triangle, where
  // the full buffer would give 2. The vertex range passed on is 1 to 3, taken from the first
  // vertex and the count.
  indices->SetUsedCount(3);
  indices->SetFirstVertex(1);
  indices->SetVertexCount(3);
  renderer.SetVertexBuffer(vertices);
  renderer.DrawIndexed(indices);
  renderer.DrawLine({1, 2, 3}, {4, 5, 6});
  ASSERT_EQ(gpu->Draws().size(), 2u);
  const platform::TNullDraw& draw = gpu->Draws()[0];
  EXPECT_EQ(draw.primitiveCount, 1);
  EXPECT_EQ(draw.minIndex, 1);
  EXPECT_EQ(draw.vertexCount, 3);
  EXPECT_EQ(draw.startIndex, 0);
  EXPECT_EQ(draw.vertexBuffer, vertices->GetHandle());
  EXPECT_EQ(draw.indexBuffer, indices->GetHandle());
  EXPECT_EQ(draw.vertexFormat, platform::TGpuVertexFormat::XYZ_NORMAL_DIFFUSE_TEX1);
  const platform::TNullDraw& line = gpu->Draws()[1];
  EXPECT_EQ(line.kind, platform::TNullDraw::Line);
  // The line's end points are stored one after the other: elements 0 to 2 are the start and 3 to 5
  // the end.
  EXPECT_EQ(line.line[0], 1.0f);
  EXPECT_EQ(line.line[5], 6.0f);
  renderer.DestroyBuffer(vertices);
  renderer.DestroyBuffer(indices);
}

TEST_F(RendererTest, SharedQuadIndicesRunInQuadOrder) {
  TIndexBuffer* quads = TRenderer::Instance().GetQuadIndexBuffer();
  ASSERT_NE(quads, nullptr);
  // Six indices a quad make 12000 / 6 = 2000 quads, which use 2000 * 4 = 8000 vertices.
  EXPECT_EQ(quads->GetElementCount(), 12000);
  const std::vector<uint8_t>& bytes = *gpu->BufferBytes(quads->GetHandle());
  const uint16* indices = reinterpret_cast<const uint16*>(bytes.data());
  // Quad q adds 4q to the pattern 0, 1, 2, 0, 2, 3. The last quad is 1999, so the final index is
  // 1999 * 4 + 3 = 7999.
  const uint16 expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  EXPECT_EQ(std::memcmp(indices, expected, sizeof(expected)), 0);
  EXPECT_EQ(indices[11999], 7999);
}

TEST_F(RendererTest, ShadowPassIgnoresCameraChanges) {
  TRenderer& renderer = TRenderer::Instance();
  TCamera camera;
  MatrixIdentity(camera.matrix);
  // Row 3 holds the position, so the camera stands at x = 5.
  camera.matrix.m[3][0] = 5.0f;
  renderer.SetPass(TRenderer::kPassShadow);
  renderer.SetCamera(camera);
  // The matrix is still the identity, so the camera given during the shadow pass was dropped. It
  // is not kept for later either, which is why SetCamera is called again after the pass changes.
  EXPECT_EQ(renderer.GetCameraMatrix(), g_identityMatrix);
  renderer.SetPass(TRenderer::kPassNormal);
  renderer.SetCamera(camera);
  EXPECT_EQ(renderer.GetCameraMatrix(), camera.matrix);
  // The view matrix is the inverse of the camera matrix: a camera at +5 moves the world by -5.
  EXPECT_EQ(renderer.GetViewMatrix().m[3][0], -5.0f);
}

TEST_F(RendererTest, LostAndResetRestoreEveryRegisteredBufferAndTextureByteForByte) {
  TRenderer& renderer = TRenderer::Instance();
  TVertBuffer* quads = renderer.CreateVertBuffer(4);
  TVertWithNormBuffer* mesh = renderer.CreateVertWithNormBuffer(3);
  TIndexBuffer* indices = renderer.CreateIndexBuffer(6, 3);
  TDeviceBufferBase* buffers[] = {quads, mesh, indices};
  std::vector<std::vector<uint8_t>> before;
  // The seed gives each buffer its own pattern, starting at 31, 62 and 93, so contents restored
  // into the wrong buffer would not match.
  int32 seed = 1;
  for (TDeviceBufferBase* buffer : buffers) {
    const TLockedBytes locked = buffer->Lock();
    ASSERT_EQ(locked.bytes, buffer->SizeInBytes());
    for (int32 i = 0; i < locked.bytes; ++i) {
      static_cast<uint8*>(locked.data)[i] = uint8(seed * 31 + i * 7);
    }
    buffer->Unlock();
    // A copy of the device's bytes, taken after Unlock because that is when the written data has
    // to be there.
    before.push_back(*gpu->BufferBytes(buffer->GetHandle()));
    ++seed;
  }
  TRefPtr<TResTexture> target = renderer.CreateRenderTarget(32, 32, TEXFMT_A8R8G8B8);
  renderer.ClearRenderTarget(target.Get(), TColor(0xFF336699));
  std::vector<uint8> grey(64 * 64);
  for (size_t i = 0; i < grey.size(); ++i) {
    grey[i] = uint8(i);
  }
  TTexture* dynamic = renderer.CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, 64, 64, grey.data());
  // Copied by value, since the device's own storage does not outlive the loss.
  const std::vector<uint8_t> targetBefore = *gpu->TextureBytes(target->GetTexture()->GetHandle());

  renderer.OnDeviceLost();
  EXPECT_TRUE(renderer.IsDeviceLost());
  EXPECT_FALSE(renderer.BeginScene());
  EXPECT_EQ(gpu->LiveBufferCount(), 0);
  EXPECT_FALSE(gpu->HasDepthStencil());
  // One copy each for the render target and the dynamic texture. Buffers add nothing to this
  // count, although they are restored too.
  EXPECT_EQ(renderer.GetLocalCopyCount(), 2);
  EXPECT_EQ(g_assertFailed, 0);

  renderer.OnDeviceReset();
  EXPECT_FALSE(renderer.IsDeviceLost());
  EXPECT_TRUE(gpu->HasDepthStencil());
  EXPECT_EQ(renderer.GetLocalCopyCount(), 0);
  // The handles are asked for again after the reset, because the device buffers were made anew.
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(buffers[i]->GetHandle(), 0u);
    EXPECT_EQ(*gpu->BufferBytes(buffers[i]->GetHandle()), before[i]) << "buffer " << i;
  }
  EXPECT_EQ(*gpu->TextureBytes(target->GetTexture()->GetHandle()), targetBefore);
  const std::vector<uint8_t>& dynamicAfter = *gpu->TextureBytes(dynamic->GetHandle());
  // Compares just the 4096 bytes of `grey`; whatever the texture stores after them is not looked
  // at.
  EXPECT_TRUE(std::equal(grey.begin(), grey.end(), dynamicAfter.begin()));
  // The shared quad indices came back too.
  const uint16* quadIndices =
      reinterpret_cast<const uint16*>(gpu->BufferBytes(renderer.GetQuadIndexBuffer()->GetHandle())->data());
  EXPECT_EQ(quadIndices[5], 3);
  EXPECT_EQ(g_assertFailed, 0);
  EXPECT_NE(Logged().find("TRenderer: Device lost"), std::string::npos);
  EXPECT_NE(Logged().find("TRenderer: Device restored"), std::string::npos);

  // One-shot: a reset without a loss, or a second loss, only raise the flag;
  // neither may wipe what the first round trip kept.
  renderer.OnDeviceReset();
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(*gpu->TextureBytes(target->GetTexture()->GetHandle()), targetBefore);
  g_assertFailed = 0;
  renderer.OnDeviceLost();
  renderer.OnDeviceLost();
  EXPECT_EQ(g_assertFailed, 1);
  // Still the two copies of the first loss: the second call neither added to them nor dropped
  // them.
  EXPECT_EQ(renderer.GetLocalCopyCount(), 2);
  g_assertFailed = 0;
  renderer.OnDeviceReset();
  EXPECT_EQ(g_assertFailed, 0);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(*gpu->BufferBytes(buffers[i]->GetHandle()), before[i]) << "buffer " << i << " after a double loss";
  }
  EXPECT_EQ(*gpu->TextureBytes(target->GetTexture()->GetHandle()), targetBefore);

  renderer.DestroyBuffer(quads);
  renderer.DestroyBuffer(mesh);
  renderer.DestroyBuffer(indices);
  renderer.DestroyTexture(dynamic);
}

TEST_F(RendererTest, NoLocalCopiesAreMadeWhileShuttingDown) {
  TRenderer& renderer = TRenderer::Instance();
  TRefPtr<TResTexture> target = renderer.CreateRenderTarget(32, 32, TEXFMT_A8R8G8B8);
  // Has to be set before the loss, since the copies are made in OnDeviceLost. The texture object
  // stays, but its handle becomes 0.
  renderer.SetShuttingDown(true);
  renderer.OnDeviceLost();
  EXPECT_EQ(renderer.GetLocalCopyCount(), 0);
  EXPECT_EQ(target->GetTexture()->GetHandle(), 0u);
}

TEST_F(RendererTest, FailedRenderTargetHasNoTextureAndIsRefused) {
  TRenderer& renderer = TRenderer::Instance();
  TRefPtr<TResTexture> good = renderer.CreateRenderTarget(64, 64, TEXFMT_A8R8G8B8);
  renderer.SetRenderTarget(good.Get());
  // Failure is switched on for this one creation only, so `good` keeps its texture and stays
  // bound.
  gpu->SetFailCreations(true);
  TRefPtr<TResTexture> target = renderer.CreateRenderTarget(300, 200, TEXFMT_A8R8G8B8);
  gpu->SetFailCreations(false);
  EXPECT_EQ(target->GetTexture(), nullptr);
  // The description gives the rounded size, 512x256 for 300x200, even though no texture was made.
  EXPECT_EQ(TRenderer::DescribeTexture(*target), TString("512x256 format=2"));
  renderer.SetRenderTarget(target.Get());
  // The previous target and viewport stay.
  EXPECT_EQ(renderer.GetRenderTarget(), good.Get());
  EXPECT_EQ(gpu->Viewport()[2], 64);
  const std::string log = Logged();
  EXPECT_NE(log.find("TRenderer::CreateRenderTarget() failed: 512x256 format=2"), std::string::npos);
  EXPECT_NE(log.find("TRenderer::SetRenderTarget(): Failed to get surface from rendertarget 0 (512x256 format=2)"),
            std::string::npos);
}

TEST_F(RendererTest, WithoutADeviceEveryCallFailsCleanly) {
  TRenderer& renderer = TRenderer::Instance();
  renderer.Shutdown();
  EXPECT_EQ(renderer.GetGpu(), nullptr);
  EXPECT_FALSE(renderer.BeginScene());
  renderer.EndScene();
  renderer.Clear(TColor(1, 1, 1, 1));

  // Buffers still hold their bytes, so callers that fill them do not crash.
  TVertWithNormBuffer* vertices = renderer.CreateVertWithNormBuffer(3);
  ASSERT_NE(vertices, nullptr);
  const TLockedBytes locked = vertices->Lock();
  ASSERT_NE(locked.data, nullptr);
  // Three vertices of 36 bytes: position 12, normal 12, colour 4 and texture coordinates 8.
  EXPECT_EQ(locked.bytes, 108);
  std::memset(locked.data, 0xFF, size_t(locked.bytes));
  vertices->Unlock();
  renderer.SetVertexBuffer(vertices);
  renderer.DestroyBuffer(vertices);

  EXPECT_EQ(renderer.CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_DYNAMIC, 8, 8, nullptr), nullptr);
  TRefPtr<TResTexture> target = renderer.CreateRenderTarget(64, 64, TEXFMT_A8R8G8B8);
  EXPECT_EQ(target->GetTexture(), nullptr);
  renderer.SetRenderTarget(target.Get());
  TArray<uint32> pixels;
  EXPECT_FALSE(renderer.ReadBackBuffer(pixels));
  Open(1024, 768);  // for TearDown
}

TEST_F(RendererTest, InitWithoutOpenGlFailsAndSaysWhy) {
  TRenderer& renderer = TRenderer::Instance();
  renderer.Shutdown();
  // SDL's dummy video driver has no OpenGL at all.
  const char* previous = std::getenv("SDL_VIDEODRIVER");
  // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  const std::string saved = previous != nullptr ? previous : "";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  EXPECT_FALSE(renderer.Init(false, 320, 240));
  EXPECT_FALSE(renderer.IsOpened());
  EXPECT_EQ(renderer.GetGpu(), nullptr);
  EXPECT_FALSE(renderer.BeginScene());
  // An unset variable is removed again instead of being set to an empty string. This happens
  // before Open, so later tests see the environment as it was.
  if (previous != nullptr) {
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
  EXPECT_NE(Logged().find("TRenderer::Init(): "), std::string::npos);
  Open(1024, 768);
}

}  // namespace
}  // namespace nulltest
