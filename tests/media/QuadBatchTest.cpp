// The quad batch on the null device: what lands in the buffers, and the
// draws it records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "core/Matrix.h"
#include "core/Memory.h"
#include "core/Resource.h"
#include "media/QuadBatch.h"
#include "media/Renderer.h"
#include "platform/NullGpu.h"

namespace {

// Every test starts on a renderer of its own, brought up by InitNull with a 64 by 64 size, and
// with g_assertFailed at 0. That flag is a global shared by all tests, so it is cleared on both
// sides of a test and one test's deliberate misuse cannot show up in the next.
class QuadBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no batch is built when the
    // renderer did not start.
    ASSERT_TRUE(TRenderer::Instance().InitNull(64, 64));
    g_assertFailed = 0;
  }
  void TearDown() override {
    g_assertFailed = 0;
    // Batches are locals of the test bodies, so their destructors have already run by now and the
    // renderer is still up when they do.
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
  }

  // The cast is unchecked and holds only because SetUp chose the null device. Call it between
  // SetUp and TearDown.
  platform::TNullGpu& Gpu() { return *static_cast<platform::TNullGpu*>(TRenderer::Instance().GetGpu()); }

  // Copies just the filled part, indexCount indices and not the whole capacity, so a test can
  // compare it with a literal list.
  static std::vector<uint16> Indices(const TQuadBatchEntry& entry) {
    return std::vector<uint16>(entry.indices, entry.indices + entry.indexCount);
  }
};

// One row of the clip table: the box, the quad handed in and the quad expected back. When added is
// false the last four fields are left empty and the test returns before reading them.
struct TClipCase {
  const char* name;
  TVec3 clipMin, clipMax;
  TVec3 a, b;          // the quad's corners
  TVec2 uvA, uvB;      // its texture coordinates at those corners
  bool added;
  TVec3 a2, b2;        // corners as added
  TVec2 uvA2, uvB2;    // texture coordinates as added
};

// Minimum above maximum on all three axes, which the batch takes as no clipping. The third case of
// the table shows that one inverted axis, there z from 1 to -1, is enough.
const TVec3 kOffMin = {FLT_MAX, FLT_MAX, FLT_MAX};
const TVec3 kOffMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
const TVec3 kBoxMin = {0, 0, -1};
const TVec3 kBoxMax = {100, 100, 1};

// Texture coordinates are cut by the same share as the edge. In the left edge case x runs from -50
// to 50 and is cut at 0, half way, so u starts at 0.5. Cut on all four sides, -50 to 150 loses 50
// of 200 at each end, giving 0.25 and 0.75. The last case begins exactly on the edge at x 100: it
// is kept and squeezed to zero width with both u at 0, while a quad that arrives with zero width
// is rejected.
const TClipCase kClipCases[] = {
    {"NoClipKeepsAZeroWidthQuad", kOffMin, kOffMax, {5, 5, 0}, {5, 50, 0}, {0, 1}, {1, 0},
     true, {5, 5, 0}, {5, 50, 0}, {0, 1}, {1, 0}},
    {"NoClipKeepsAQuadFarAway", kOffMin, kOffMax, {-500, 0, 0}, {-400, 10, 0}, {0, 1}, {1, 0},
     true, {-500, 0, 0}, {-400, 10, 0}, {0, 1}, {1, 0}},
    {"OneInvertedAxisSwitchesClippingOff", {0, 0, 1}, {100, 100, -1}, {-50, 0, 0}, {50, 100, 0}, {0, 1}, {1, 0},
     true, {-50, 0, 0}, {50, 100, 0}, {0, 1}, {1, 0}},
    {"LeftEdgeCutsTheTextureInProportion", kBoxMin, kBoxMax, {-50, 0, 0}, {50, 100, 0}, {0, 1}, {1, 0},
     true, {0, 0, 0}, {50, 100, 0}, {0.5f, 1}, {1, 0}},
    {"BottomEdgeCutsV", kBoxMin, kBoxMax, {10, -100, 0}, {20, 100, 0}, {0, 1}, {1, 0},
     true, {10, 0, 0}, {20, 100, 0}, {0, 0.5f}, {1, 0}},
    {"CutOnAllFourSides", kBoxMin, kBoxMax, {-50, -50, 0}, {150, 150, 0}, {0, 0}, {1, 1},
     true, {0, 0, 0}, {100, 100, 0}, {0.25f, 0.25f}, {0.75f, 0.75f}},
    {"DepthIsClampedToo", kBoxMin, kBoxMax, {10, 10, -5}, {20, 20, 5}, {0, 0}, {1, 1},
     true, {10, 10, -1}, {20, 20, 1}, {0, 0}, {1, 1}},
    {"InsideIsUnchanged", kBoxMin, kBoxMax, {10, 10, 0}, {20, 30, 0}, {0, 1}, {1, 0},
     true, {10, 10, 0}, {20, 30, 0}, {0, 1}, {1, 0}},
    {"RightOfTheBoxIsRejected", kBoxMin, kBoxMax, {150, 0, 0}, {200, 50, 0}, {0, 1}, {1, 0}, false, {}, {}, {}, {}},
    {"BelowTheBoxIsRejected", kBoxMin, kBoxMax, {0, -60, 0}, {50, -10, 0}, {0, 1}, {1, 0}, false, {}, {}, {}, {}},
    {"BehindTheBoxIsRejected", kBoxMin, kBoxMax, {0, 0, 2}, {50, 50, 3}, {0, 1}, {1, 0}, false, {}, {}, {}, {}},
    {"ZeroWidthIsRejected", kBoxMin, kBoxMax, {0, 0, 0}, {0, 50, 0}, {0, 1}, {1, 0}, false, {}, {}, {}, {}},
    {"ZeroHeightIsRejected", kBoxMin, kBoxMax, {0, 20, 0}, {50, 20, 0}, {0, 1}, {1, 0}, false, {}, {}, {}, {}},
    {"TouchingTheEdgeIsKept", kBoxMin, kBoxMax, {100, 0, 0}, {120, 10, 0}, {0, 0}, {1, 1},
     true, {100, 0, 0}, {100, 10, 0}, {0, 0}, {0, 1}},
};

class QuadBatchClip : public QuadBatchTest, public ::testing::WithParamInterface<TClipCase> {};

// Runs one row through a batch with a single entry and reads the vertices back before End, while
// the batch is still filling.
TEST_P(QuadBatchClip, AddsRejectsOrCuts) {
  const TClipCase& c = GetParam();
  TQuadBatch batch;
  batch.Init(1, 4);
  batch.Begin();
  batch.SetClipBox(c.clipMin, c.clipMax);
  const int32 entry = batch.AddEntry(TMaterial());
  batch.AddQuad(entry, c.a, c.b, c.uvA, c.uvB, 0x80112233u);
  const TQuadBatchEntry& e = batch.GetEntry(entry);
  // A rejected quad must leave no trace in either count. End is called on this path as well, so
  // the batch is closed whichever way the row goes.
  if (!c.added) {
    EXPECT_EQ(e.vertexCount, 0);
    EXPECT_EQ(e.indexCount, 0);
    batch.End();
    return;
  }
  // Fatal, because the loop below reads four vertices.
  ASSERT_EQ(e.vertexCount, 4);
  // Vertex order: minimum corner, top-left, maximum corner, bottom-right; the
  // two side corners take the middle depth.
  const float zMiddle = (c.a2.z + c.b2.z) / 2;
  // For the left edge case this gives (0, 0) with uv (0.5, 1), (0, 100) with (0.5, 0), (50, 100)
  // with (1, 0) and (50, 0) with (1, 1). The clamped depths -1 and 1 give side corners at 0.
  const TVert expected[4] = {
      {c.a2.x, c.a2.y, c.a2.z, 0x80112233u, c.uvA2.x, c.uvA2.y},
      {c.a2.x, c.b2.y, zMiddle, 0x80112233u, c.uvA2.x, c.uvB2.y},
      {c.b2.x, c.b2.y, c.b2.z, 0x80112233u, c.uvB2.x, c.uvB2.y},
      {c.b2.x, c.a2.y, zMiddle, 0x80112233u, c.uvB2.x, c.uvA2.y},
  };
  for (int32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(e.vertices[k].x, expected[k].x);
    EXPECT_FLOAT_EQ(e.vertices[k].y, expected[k].y);
    EXPECT_FLOAT_EQ(e.vertices[k].z, expected[k].z);
    EXPECT_FLOAT_EQ(e.vertices[k].u, expected[k].u);
    EXPECT_FLOAT_EQ(e.vertices[k].v, expected[k].v);
    EXPECT_EQ(e.vertices[k].color, 0x80112233u);
  }
  batch.End();
}

// The row's name becomes part of the test name, so gtest needs it to be unique and made of letters
// and digits only.
INSTANTIATE_TEST_SUITE_P(Cases, QuadBatchClip, ::testing::ValuesIn(kClipCases),
                         [](const ::testing::TestParamInfo<TClipCase>& info) { return std::string(info.param.name); });

TEST_F(QuadBatchTest, BothVertexOrdersAndTheirIndices) {
  TQuadBatch batch;
  batch.Init(1, 4);
  batch.Begin();
  const int32 entry = batch.AddEntry(TMaterial());
  batch.AddQuad(entry, {0, 0, 0}, {1, 1, 0}, {0, 0}, {1, 1}, 0xffffffffu);
  // Four different colours, so a swapped vertex would be noticed.
  const TVert free[4] = {{0, 0, 0, 1u, 0, 0}, {0, 5, 0, 2u, 0, 1}, {5, 5, 0, 3u, 1, 1}, {5, 0, 0, 4u, 1, 0}};
  // The entry already holds four vertices, so n is 4 here and the indices come out as 4, 5, 6 and
  // 4, 6, 7.
  batch.AddQuadVertices(entry, free);
  const TQuadBatchEntry& e = batch.GetEntry(entry);
  // Rectangles: (n, n+1, n+3) and (n+1, n+2, n+3); free quads: (n, n+1, n+2) and (n, n+2, n+3).
  EXPECT_EQ(Indices(e), (std::vector<uint16>{0, 1, 3, 1, 2, 3, 4, 5, 6, 4, 6, 7}));
  ASSERT_EQ(e.vertexCount, 8);
  for (int32 k = 0; k < 4; ++k) {
    EXPECT_EQ(e.vertices[4 + k].color, free[k].color);
    EXPECT_EQ(e.vertices[4 + k].x, free[k].x);
    EXPECT_EQ(e.vertices[4 + k].v, free[k].v);
  }
  batch.End();
}

TEST_F(QuadBatchTest, BatchMatrixMovesQuadsAfterTheClipTest) {
  TQuadBatch batch;
  batch.Init(1, 4);
  batch.Begin();
  batch.SetClipBox({0, 0, -1}, {100, 100, 1});
  TMatrix shift;
  MatrixIdentity(shift);
  // Translation sits in the fourth row, so this adds 1000 to x.
  shift.m[3][0] = 1000.0f;  // far outside the box once moved
  batch.SetMatrix(shift);
  const int32 entry = batch.AddEntry(TMaterial());
  // Rectangles are clipped in batch coordinates, before the matrix...
  batch.AddQuad(entry, {-10, 0, 0}, {10, 10, 0}, {0, 0}, {1, 1}, 0xffffffffu);
  // The reference is taken once and used to the end of the filling: the counts read through it
  // follow the later calls.
  const TQuadBatchEntry& e = batch.GetEntry(entry);
  ASSERT_EQ(e.vertexCount, 4);
  // Clipping first turns x -10 to 10 into 0 to 10, and the shift then gives 1000 and 1010. With
  // the matrix applied first the whole quad would be outside the box and the count would be 0.
  EXPECT_FLOAT_EQ(e.vertices[0].x, 1000.0f);
  EXPECT_FLOAT_EQ(e.vertices[2].x, 1010.0f);
  // ...free quads after it, and only as a whole.
  const TVert inside[4] = {{10, 10, 0, 0, 0, 0}, {10, 20, 0, 0, 0, 0}, {20, 20, 0, 0, 0, 0}, {20, 10, 0, 0, 0, 0}};
  // Inside the box as given, but x 10 to 20 becomes 1010 to 1020 and the quad is dropped.
  batch.AddQuadVertices(entry, inside);
  EXPECT_EQ(e.vertexCount, 4);
  MatrixIdentity(shift);
  batch.SetMatrix(shift);
  const TVert across[4] = {{-50, 10, 0, 0, 0, 0}, {-50, 20, 0, 0, 0, 0}, {50, 20, 0, 0, 0, 0}, {50, 10, 0, 0, 0, 0}};
  // Straddles the left edge at 0, yet it is added uncut: its first x stays -50.
  batch.AddQuadVertices(entry, across);
  ASSERT_EQ(e.vertexCount, 8);
  EXPECT_FLOAT_EQ(e.vertices[4].x, -50.0f);
  const TVert above[4] = {{0, 101, 0, 0, 0, 0}, {0, 120, 0, 0, 0, 0}, {50, 120, 0, 0, 0, 0}, {50, 101, 0, 0, 0, 0}};
  batch.AddQuadVertices(entry, above);
  EXPECT_EQ(e.vertexCount, 8);
  batch.End();
  // Begin puts the identity back.
  batch.Begin();
  EXPECT_FLOAT_EQ(batch.GetMatrix().m[3][0], 0.0f);
  batch.End();
}

// Room for one quad means 4 vertices and 6 indices. Overflow is an accepted case and not misuse:
// both ways of adding return quietly, the first quad keeps its colour and the check flag stays 0.
TEST_F(QuadBatchTest, FullEntryIgnoresFurtherQuads) {
  TQuadBatch batch;
  batch.Init(1, 1);
  batch.Begin();
  const int32 entry = batch.AddEntry(TMaterial());
  batch.AddQuad(entry, {0, 0, 0}, {1, 1, 0}, {0, 0}, {1, 1}, 0xff0000ffu);
  batch.AddQuad(entry, {5, 5, 0}, {6, 6, 0}, {0, 0}, {1, 1}, 0xffff0000u);
  const TVert free[4] = {};
  batch.AddQuadVertices(entry, free);
  const TQuadBatchEntry& e = batch.GetEntry(entry);
  EXPECT_EQ(e.vertexCount, 4);
  EXPECT_EQ(e.indexCount, 6);
  EXPECT_EQ(e.vertices[0].color, 0xff0000ffu);
  batch.End();
  EXPECT_EQ(g_assertFailed, 0);
}

TEST_F(QuadBatchTest, MisuseRaisesTheCheckFlagAndAddsNothing) {
  TQuadBatch batch;
  batch.Init(1, 2);
  batch.Begin();
  batch.Begin();
  EXPECT_EQ(g_assertFailed, 1);
  // Cleared after each provoked failure, so the next check can only see the misuse that follows
  // it.
  g_assertFailed = 0;

  EXPECT_EQ(batch.AddEntry(TMaterial()), 0);
  EXPECT_EQ(batch.AddEntry(TMaterial()), -1);  // every entry in use
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  // With one entry in use the only valid index is 0, so -1 and 1 are just outside on either side.
  // The flag is expected to be 1 after both calls: do not read it as a number of bad calls.
  batch.AddQuad(-1, {0, 0, 0}, {1, 1, 0}, {0, 0}, {1, 1}, 0);
  batch.AddQuad(1, {0, 0, 0}, {1, 1, 0}, {0, 0}, {1, 1}, 0);
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(batch.GetEntry(0).vertexCount, 0);
  batch.End();
  g_assertFailed = 0;

  // Outside Begin/End the buffers are not written.
  batch.AddQuad(0, {0, 0, 0}, {1, 1, 0}, {0, 0}, {1, 1}, 0);
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(batch.GetEntry(0).vertexCount, 0);
}

TEST_F(QuadBatchTest, EndHandsTheCountsToTheBuffersAndRefillKeepsThem) {
  TQuadBatch batch;
  batch.Init(2, 8);
  batch.Begin();
  const int32 first = batch.AddEntry(TMaterial());
  const int32 second = batch.AddEntry(TMaterial());
  for (int32 k = 0; k < 3; ++k) {
    batch.AddQuad(first, {float(k), 0, 0}, {float(k) + 1, 1, 0}, {0, 0}, {1, 1}, 0xffffffffu);
  }
  batch.AddQuad(second, {0, 0, 0}, {1, 1, 0}, {0, 0}, {1, 1}, 0xffffffffu);
  batch.End();
  const TQuadBatchEntry& e = batch.GetEntry(first);
  // Three quads use 3 * 6 = 18 indices and 3 * 4 = 12 vertices. The element counts are the
  // capacity for 8 quads, 48 and 32, and do not depend on the fill.
  EXPECT_EQ(e.indexBuffer->GetUsedCount(), 18);
  EXPECT_EQ(e.indexBuffer->GetVertexCount(), 12);
  EXPECT_EQ(e.indexBuffer->GetElementCount(), 48);
  EXPECT_EQ(e.vertexBuffer->GetElementCount(), 32);
  EXPECT_FALSE(e.indexBuffer->IsLocked());
  EXPECT_FALSE(e.vertexBuffer->IsLocked());

  // The device buffer received the quads.
  const std::vector<uint8>* bytes = Gpu().BufferBytes(e.vertexBuffer->GetHandle());
  ASSERT_NE(bytes, nullptr);
  TVert third;
  // Skips two quads of four vertices to reach the minimum corner of the third, which was added
  // with k = 2.
  std::memcpy(&third, bytes->data() + sizeof(TVert) * 8, sizeof(TVert));
  EXPECT_FLOAT_EQ(third.x, 2.0f);

  // Remembered to show that a refill reuses the same buffer objects and creates none. The refill
  // adds no quads, so the used count must drop from 18 to 0.
  const TIndexBuffer* indexBuffer = e.indexBuffer;
  const TVertBuffer* vertexBuffer = e.vertexBuffer;
  const int32 buffers = TRenderer::Instance().GetBufferCount();
  batch.Begin();
  batch.AddEntry(TMaterial());
  batch.End();
  EXPECT_EQ(e.indexBuffer, indexBuffer);
  EXPECT_EQ(e.vertexBuffer, vertexBuffer);
  EXPECT_EQ(TRenderer::Instance().GetBufferCount(), buffers);
  EXPECT_EQ(e.indexBuffer->GetUsedCount(), 0);
}

TEST_F(QuadBatchTest, DrawIssuesOneDrawPerFilledEntry) {
  TQuadBatch batch;
  batch.Init(3, 4);
  batch.Begin();
  const int32 first = batch.AddEntry(TMaterial());
  // Placed between two filled entries, so Draw has to skip it and still go on to the third.
  batch.AddEntry(TMaterial());  // stays empty
  const int32 third = batch.AddEntry(TMaterial());
  batch.AddQuad(first, {0, 0, 0}, {1, 1, 0}, {0, 0}, {1, 1}, 0xffffffffu);
  batch.AddQuad(third, {0, 0, 0}, {1, 1, 0}, {0, 0}, {1, 1}, 0xffffffffu);
  batch.AddQuad(third, {2, 0, 0}, {3, 1, 0}, {0, 0}, {1, 1}, 0xffffffffu);
  batch.End();

  Gpu().ClearDraws();
  TMatrix world;
  MatrixIdentity(world);
  world.m[3][1] = 7.0f;
  batch.Draw(world);
  EXPECT_EQ(TRenderer::Instance().GetWorldMatrix().m[3][1], 7.0f);
  const std::vector<platform::TNullDraw>& draws = Gpu().Draws();
  // Two triangles per quad: the first entry gives 2 primitives, the third gives 4 from 8 vertices.
  // Fatal on a wrong size, since both elements are read below.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].vertexFormat, platform::TGpuVertexFormat::XYZ_DIFFUSE_TEX1);
  EXPECT_EQ(draws[0].vertexBuffer, batch.GetEntry(first).vertexBuffer->GetHandle());
  EXPECT_EQ(draws[0].primitiveCount, 2);
  EXPECT_EQ(draws[1].primitiveCount, 4);
  EXPECT_EQ(draws[1].vertexCount, 8);

  // Entries without quads draw nothing at all.
  TQuadBatch empty;
  empty.Init(2, 4);
  empty.Begin();
  empty.AddEntry(TMaterial());
  empty.End();
  Gpu().ClearDraws();
  empty.Draw(world);
  EXPECT_TRUE(Gpu().Draws().empty());
}

TEST_F(QuadBatchTest, RecolouringThroughLock) {
  TQuadBatch batch;
  batch.Init(1, 4);
  batch.Begin();
  const int32 entry = batch.AddEntry(TMaterial());
  batch.AddQuad(entry, {0, 0, 0}, {1, 1, 0}, {0, 0}, {1, 1}, 0xff000000u);
  batch.AddQuad(entry, {2, 0, 0}, {3, 1, 0}, {0, 0}, {1, 1}, 0xff000000u);
  batch.End();

  // Unlike Begin, Lock reopens the batch with its contents: afterwards there are still 8 vertices
  // and 12 indices.
  batch.Lock();
  EXPECT_TRUE(batch.IsLocked());
  batch.SetQuadColour(entry, 1, 0xffff0000u);
  batch.SetQuadColour(entry, 2, 0xff00ff00u);   // no third quad: ignored
  batch.SetQuadColour(entry, -1, 0xff00ff00u);  // ignored
  batch.Unlock();
  EXPECT_EQ(g_assertFailed, 0);

  const TQuadBatchEntry& e = batch.GetEntry(entry);
  EXPECT_EQ(e.vertexCount, 8);
  EXPECT_EQ(e.indexBuffer->GetUsedCount(), 12);
  const std::vector<uint8>* bytes = Gpu().BufferBytes(e.vertexBuffer->GetHandle());
  ASSERT_NE(bytes, nullptr);
  const TVert* vertices = reinterpret_cast<const TVert*>(bytes->data());
  // Quad 1 owns vertices 4 to 7. Reading the device's bytes shows that the new colour got there
  // and that quad 0 was left alone.
  for (int32 k = 0; k < 4; ++k) {
    EXPECT_EQ(vertices[k].color, 0xff000000u);
    EXPECT_EQ(vertices[4 + k].color, 0xffff0000u);
  }
}

TEST_F(QuadBatchTest, DestroyingTheBatchFreesItsBuffers) {
  const int32 before = TRenderer::Instance().GetBufferCount();
  {
    TQuadBatch batch;
    batch.Init(4, 16);
    batch.Begin();
    batch.AddEntry(TMaterial());
    batch.AddEntry(TMaterial());
    // Two entries with a vertex and an index buffer each make 4, although Init made room for four
    // entries. Buffers thus belong to entries that were added.
    EXPECT_EQ(TRenderer::Instance().GetBufferCount(), before + 4);
    // Destroyed while still filling.
  }
  EXPECT_EQ(TRenderer::Instance().GetBufferCount(), before);
  EXPECT_EQ(g_assertFailed, 0);
}

}  // namespace
