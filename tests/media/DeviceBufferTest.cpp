// Device buffers: sizes, the CPU copy and creation rules.
#include <cstring>

#include "media/NullRenderer.h"

namespace nulltest {
namespace {

class DeviceBufferTest : public NullRendererTest {};

// The byte sizes follow from the counts: 4 vertices of 24 bytes make 96, 4 of 36 with normals make
// 144, and 6 indices of 2 bytes make 12.
TEST_F(DeviceBufferTest, SizesFollowTheElementTypes) {
  TRenderer& renderer = TRenderer::Instance();
  TVertBuffer* quads = renderer.CreateVertBuffer(4);
  TVertWithNormBuffer* mesh = renderer.CreateVertWithNormBuffer(4);
  TIndexBuffer* indices = renderer.CreateIndexBuffer(6, 4);
  EXPECT_EQ(quads->SizeInBytes(), 96);
  EXPECT_EQ(mesh->SizeInBytes(), 144);
  EXPECT_EQ(indices->SizeInBytes(), 12);
  EXPECT_EQ(indices->GetUsedCount(), 6);
  EXPECT_EQ(indices->GetFirstVertex(), 0);
  EXPECT_EQ(indices->GetVertexCount(), 4);
  EXPECT_EQ(gpu->BufferBytes(mesh->GetHandle())->size(), 144u);
  renderer.DestroyBuffer(quads);
  renderer.DestroyBuffer(mesh);
  renderer.DestroyBuffer(indices);
}

// Two 24-byte vertices give the 48 locked bytes. Only the first is written, and it is compared on
// the device after Unlock.
TEST_F(DeviceBufferTest, LockHandsOutTheCopyAndUnlockSendsIt) {
  TVertBuffer* quads = TRenderer::Instance().CreateVertBuffer(2);
  const TLockedBytes locked = quads->Lock();
  EXPECT_TRUE(quads->IsLocked());
  ASSERT_EQ(locked.bytes, 48);
  TVert vertex{1, 2, 3, 0xFF00FF00, 0.25f, 0.75f};
  std::memcpy(locked.data, &vertex, sizeof(vertex));
  EXPECT_EQ((*gpu->BufferBytes(quads->GetHandle()))[0], 0);  // not yet on the device
  quads->Unlock();
  EXPECT_FALSE(quads->IsLocked());
  EXPECT_EQ(std::memcmp(gpu->BufferBytes(quads->GetHandle())->data(), &vertex, sizeof(vertex)), 0);
  TRenderer::Instance().DestroyBuffer(quads);
}

TEST_F(DeviceBufferTest, CreateTwiceIsRefusedAndReleaseDropsTheDeviceBuffer) {
  TIndexBuffer* indices = TRenderer::Instance().CreateIndexBuffer(6, 4);
  // Kept because GetHandle returns 0 after ReleaseDevice, while the old value is still needed to
  // ask the device whether the buffer is gone.
  const platform::TGpuHandle handle = indices->GetHandle();
  EXPECT_FALSE(indices->Create(gpu));
  // The refused second Create counts as one failed assert and leaves the existing handle in place.
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(indices->GetHandle(), handle);
  indices->ReleaseDevice();
  EXPECT_EQ(indices->GetHandle(), 0u);
  EXPECT_EQ(gpu->BufferBytes(handle), nullptr);
  // Once released, the same object can be created again.
  EXPECT_TRUE(indices->Create(gpu));
  TRenderer::Instance().DestroyBuffer(indices);
  EXPECT_EQ(gpu->LiveBufferCount(), 1);  // the shared quad indices
}

}  // namespace
}  // namespace nulltest
