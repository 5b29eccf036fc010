// The video texture on the null device: the sizes it derives from a video,
// the letter-boxed quad, the frame conversion, files it cannot play, and a
// small clip (made here with the platform's writer) playing into the texture
// in order and looping.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Memory.h"
#include "core/Path.h"
#include "media/VideoTexture.h"
#include "platform/Video.h"
#include "support/NotAFile.h"
#include "support/ScratchFolder.h"
#include "media/NullRenderer.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Sizes

struct TSizeCase {
  const char* name;
  int32 width, height;
  int32 pitch;
  int32 textureWidth, textureHeight;
};

const TSizeCase kSizeCases[] = {
    {"Vga", 640, 480, 1920, 1024, 512},
    {"Pal", 720, 576, 2160, 1024, 1024},
    {"ThreePixelsWide", 3, 2, 12, 4, 2},
    {"OnePixelTakesTheSmallestTexture", 1, 1, 4, 2, 2},
    {"PowersOfTwoStay", 256, 128, 768, 256, 128},
    {"OnePastAPowerOfTwo", 257, 65, 772, 512, 128},
};

class VideoSizes : public nulltest::NullRendererTest, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(VideoSizes, PitchAndTextureFollowTheVideo) {
  const TSizeCase& c = GetParam();
  TTextureRenderer renderer;
  ASSERT_TRUE(renderer.SetFormat({c.width, c.height, platform::VideoRowPitch(c.width)}));
  EXPECT_EQ(renderer.GetVideoWidth(), c.width);
  EXPECT_EQ(renderer.GetVideoHeight(), c.height);
  EXPECT_EQ(renderer.GetPitch(), c.pitch);
  ASSERT_TRUE(renderer.GetTexture());
  const TTexture* texture = renderer.GetTexture()->GetTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), c.textureWidth);
  EXPECT_EQ(texture->GetHeight(), c.textureHeight);
  EXPECT_EQ(texture->GetFormat(), TEXFMT_X8R8G8B8);
  EXPECT_EQ(texture->GetKind(), TEXKIND_DYNAMIC);
}

INSTANTIATE_TEST_SUITE_P(Videos, VideoSizes, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<TSizeCase>& info) { return info.param.name; });

struct TLetterBoxCase {
  const char* name;
  int32 videoWidth, videoHeight, backWidth, backHeight;
  float sx, sy;
};

const TLetterBoxCase kLetterBoxCases[] = {
    {"SameShapeFillsTheScreen", 640, 480, 1024, 768, 1.0f, 1.0f},
    {"FourByThreeOnWideScreenHasSideBars", 640, 480, 1280, 720, 0.75f, 1.0f},
    {"WideVideoOnFourByThreeHasBarsAboveAndBelow", 1280, 720, 1024, 768, 1.0f, 0.75f},
    {"PalOnFourByThreeIsSlightlyNarrower", 720, 576, 1024, 768, 0.9375f, 1.0f},
    {"NoSizeShowsTheWholeScreen", 0, 0, 1024, 768, 1.0f, 1.0f},
};

class VideoLetterBox : public ::testing::TestWithParam<TLetterBoxCase> {};

TEST_P(VideoLetterBox, KeepsThePictureShape) {
  const TLetterBoxCase& c = GetParam();
  const TVideoLetterBox box = ComputeVideoLetterBox(c.videoWidth, c.videoHeight, c.backWidth, c.backHeight);
  EXPECT_FLOAT_EQ(box.sx, c.sx);
  EXPECT_FLOAT_EQ(box.sy, c.sy);
}

INSTANTIATE_TEST_SUITE_P(Screens, VideoLetterBox, ::testing::ValuesIn(kLetterBoxCases),
                         [](const ::testing::TestParamInfo<TLetterBoxCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The conversion into the texture

class VideoConversion : public nulltest::NullRendererTest {
 protected:
  const std::vector<uint8>& TextureBytes(const TTextureRenderer& renderer) {
    const std::vector<uint8>* bytes = gpu->TextureBytes(renderer.GetTexture()->GetTexture()->GetHandle());
    EXPECT_NE(bytes, nullptr);
    static const std::vector<uint8> none;
    return bytes != nullptr ? *bytes : none;
  }
};

TEST_F(VideoConversion, RowsKeepTheirOrderAndPixelsBecomeOpaqueWords) {
  TTextureRenderer renderer;
  ASSERT_TRUE(renderer.SetFormat({3, 2, 12}));
  // Two stored rows of three blue-green-red pixels; the row padding (0xEE)
  // must not reach the texture.
  const uint8 frame[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                           11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
  renderer.DeliverFrame(frame);
  renderer.CopyToTexture();

  const std::vector<uint8>& bytes = TextureBytes(renderer);
  ASSERT_EQ(bytes.size(), 4u * 2u * 4u);
  const uint8 firstRow[12] = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF};
  const uint8 secondRow[12] = {11, 12, 13, 0xFF, 14, 15, 16, 0xFF, 17, 18, 19, 0xFF};
  EXPECT_EQ(0, std::memcmp(bytes.data(), firstRow, sizeof(firstRow)));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 16, secondRow, sizeof(secondRow)));
  EXPECT_FALSE(renderer.GetTexture()->GetTexture()->IsLocked());
  EXPECT_EQ(g_assertFailed, 0);
}

// ---------------------------------------------------------------------------
// Files it cannot play

class VideoStartFailure : public nulltest::NullRendererTest {
 protected:
  // A name relative to the program's folder, as Start takes it.
  static TString NameFor(const fs::path& file) {
    return TString(fs::relative(file, fs::path(GetExeDirectory().CStr())).string().c_str());
  }

  testfiles::ScratchFolder folder;
};

TEST_F(VideoStartFailure, MissingFileLogsFileNotFoundAndShowsNothing) {
  TVideoTexture video;
  EXPECT_FALSE(video.Start(NameFor(folder.Folder() / "missing.webm")));
  EXPECT_EQ(video.graph, nullptr);
  EXPECT_EQ(video.batch.GetUsedEntries(), 0);
  const std::string log = Logged();
  EXPECT_NE(log.find(std::string("TVideoTexture::Create(): Creating graph from file: ") + GetExeDirectory().CStr() +
                     NameFor(folder.Folder() / "missing.webm").CStr()),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("TVideoTexture::Create(): File not found"), std::string::npos) << log;
  EXPECT_EQ(log.find("Succeeded"), std::string::npos) << log;
}

TEST_F(VideoStartFailure, UndecodableFileLogsTheSourceFailureAndShowsNothing) {
  folder.Write("noise.webm", std::string(4000, '\x5a'));
  TVideoTexture video;
  EXPECT_FALSE(video.Start(NameFor(folder.Folder() / "noise.webm")));
  EXPECT_EQ(video.graph, nullptr);
  EXPECT_EQ(video.batch.GetUsedEntries(), 0);
  const std::string log = Logged();
  EXPECT_NE(log.find("TVideoTexture::Create(): Could not add source filter to graph: hr=0x"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("File not found"), std::string::npos) << log;
}

TEST_F(VideoStartFailure, APipeOrDeviceAsTheTrailerIsUnreadable) {
  for (const testfiles::TNotAFile& file : testfiles::PipeAndDevice(folder.Path("trailer.webm"))) {
    EXPECT_TRUE(testfiles::TrueInAChild([&] {
      TVideoTexture video;
      const bool started = video.Start(NameFor(file.path));
      const std::string log = Logged();
      return !started && video.graph == nullptr &&
             log.find("TVideoTexture::Create(): Could not add source filter to graph") != std::string::npos &&
             log.find("not a regular file") != std::string::npos;
    })) << file.what;
  }
}

// ---------------------------------------------------------------------------
// A clip playing

constexpr int32 kClipWidth = 64;
constexpr int32 kClipHeight = 48;
constexpr int32 kClipFrames = 10;
constexpr int32 kClipRate = 20;

// Frame i: green 20 + 22 i everywhere, red 200 in the top half and 40 in the
// bottom half, blue 100.
int32 GreenOf(int32 frame) { return 20 + 22 * frame; }

bool WriteClip(const std::string& path, std::string* error) {
  std::unique_ptr<platform::TVideoWriter> writer =
      platform::TVideoWriter::Create(path.c_str(), kClipWidth, kClipHeight, kClipRate, 2000000, error);
  if (writer == nullptr) {
    return false;
  }
  std::vector<uint8> rgb(size_t(kClipWidth) * kClipHeight * 3);
  for (int32 frame = 0; frame < kClipFrames; ++frame) {
    for (int32 y = 0; y < kClipHeight; ++y) {
      for (int32 x = 0; x < kClipWidth; ++x) {
        uint8* pixel = &rgb[(size_t(y) * kClipWidth + size_t(x)) * 3];
        pixel[0] = y < kClipHeight / 2 ? 200 : 40;
        pixel[1] = uint8(GreenOf(frame));
        pixel[2] = 100;
      }
    }
    if (!writer->AddFrame(rgb.data(), error)) {
      return false;
    }
  }
  return writer->Finish(error);
}

class VideoPlayback : public VideoStartFailure {
 protected:
  void SetUp() override {
    VideoStartFailure::SetUp();
    // A wide back buffer, so the 4:3 clip gets side bars.
    TRenderer::Instance().Shutdown();
    Open(1280, 720);
    std::string error;
    ASSERT_TRUE(WriteClip(folder.Path("clip.webm"), &error)) << error;
  }

  // The frame index shown in texture row `row` (blue, green, red, alpha
  // words); -1 for the black of no frame yet, -2 for a colour of no frame.
  int32 FrameInRow(const std::vector<uint8>& bytes, int32 textureWidth, int32 row, int32* red) const {
    const uint8* pixel = &bytes[(size_t(row) * size_t(textureWidth) + kClipWidth / 2) * 4];
    *red = pixel[2];
    if (pixel[0] < 10 && pixel[1] < 10 && pixel[2] < 10) {
      return -1;
    }
    for (int32 frame = 0; frame < kClipFrames; ++frame) {
      if (std::abs(int32(pixel[1]) - GreenOf(frame)) <= 8) {
        return frame;
      }
    }
    return -2;
  }
};

TEST_F(VideoPlayback, QuadIsLetterBoxedWithTheTextureCoordinatesOfThePicture) {
  TVideoTexture video;
  ASSERT_TRUE(video.Start(NameFor(folder.Folder() / "clip.webm"))) << Logged();
  EXPECT_NE(Logged().find("TVideoTexture::Create(): Succeeded"), std::string::npos);
  ASSERT_EQ(video.batch.GetUsedEntries(), 1);
  const TQuadBatchEntry& entry = video.batch.GetEntry(0);
  ASSERT_EQ(entry.vertexCount, 4);
  EXPECT_EQ(entry.material.textures[0].texture.Get(), video.graph->GetRenderer()->GetTexture().Get());

  const std::vector<uint8>* bytes = gpu->BufferBytes(entry.vertexBuffer->GetHandle());
  ASSERT_NE(bytes, nullptr);
  std::vector<TVert> corners(4);
  std::memcpy(corners.data(), bytes->data(), sizeof(TVert) * 4);
  // The 64 × 48 clip is 4:3 on a 16:9 screen: 0.75 of the width, centred; its
  // texture is 64 × 64.
  const float bw = 1280.0f;
  const float bh = 720.0f;
  bool foundLowerLeft = false;
  bool foundUpperRight = false;
  for (const TVert& v : corners) {
    EXPECT_EQ(v.color, 0xffffffffu);
    if (v.x < 0.0f && v.y < 0.0f) {
      foundLowerLeft = true;
      EXPECT_FLOAT_EQ(v.x, 1.0f / bw - 0.75f);
      EXPECT_FLOAT_EQ(v.y, -1.0f - 1.0f / bh);
      EXPECT_FLOAT_EQ(v.u, 1.0f / 64.0f);
      EXPECT_FLOAT_EQ(v.v, 1.0f / 64.0f);
    }
    if (v.x > 0.0f && v.y > 0.0f) {
      foundUpperRight = true;
      EXPECT_FLOAT_EQ(v.x, 0.75f - 1.0f / bw);
      EXPECT_FLOAT_EQ(v.y, 1.0f + 1.0f / bh);
      EXPECT_FLOAT_EQ(v.u, 63.0f / 64.0f);
      EXPECT_FLOAT_EQ(v.v, 47.0f / 64.0f);
    }
  }
  EXPECT_TRUE(foundLowerLeft);
  EXPECT_TRUE(foundUpperRight);
}

TEST_F(VideoPlayback, FramesLandInOrderWholeAndLoop) {
  TVideoTexture video;
  ASSERT_TRUE(video.Start(NameFor(folder.Folder() / "clip.webm"))) << Logged();
  const TTexture* texture = video.graph->GetRenderer()->GetTexture()->GetTexture();
  ASSERT_EQ(texture->GetWidth(), 64);
  ASSERT_EQ(texture->GetHeight(), 64);

  // The clip lasts half a second and plays in real time. A busy machine can
  // keep this thread from looking for longer than a frame lasts, so a frame
  // can be missed in one run through the clip: the test watches until every
  // frame was seen and the clip has looped twice (a minute at most), and it
  // tells a loop from a missed frame by the half of the clip it lands in.
  std::vector<int32> shown;  // each frame index once per stretch it was shown
  std::vector<bool> seen(kClipFrames, false);
  int32 loops = 0;
  auto complete = [&] { return loops >= 2 && std::find(seen.begin(), seen.end(), false) == seen.end(); };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!complete() && std::chrono::steady_clock::now() < end) {
    video.graph->Update();
    const std::vector<uint8>* bytes = gpu->TextureBytes(texture->GetHandle());
    ASSERT_NE(bytes, nullptr);
    int32 bottomRed = 0;
    int32 topRed = 0;
    int32 middleRed = 0;
    // Texture row 0 holds the picture's bottom row; a frame is never torn.
    const int32 bottom = FrameInRow(*bytes, 64, 2, &bottomRed);
    const int32 middle = FrameInRow(*bytes, 64, kClipHeight / 2 - 2, &middleRed);
    const int32 top = FrameInRow(*bytes, 64, kClipHeight - 3, &topRed);
    ASSERT_EQ(bottom, top);
    ASSERT_EQ(bottom, middle);
    ASSERT_NE(bottom, -2) << "a colour no frame has";
    if (bottom >= 0) {
      EXPECT_NEAR(bottomRed, 40, 12);
      EXPECT_NEAR(topRed, 200, 12);
      if (shown.empty() || shown.back() != bottom) {
        if (!shown.empty() && bottom < shown.back()) {
          ++loops;
        }
        shown.push_back(bottom);
        seen[size_t(bottom)] = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  video.graph->Stop();

  // Within each run through the clip the frames only move forward; every
  // run starts again at the beginning after the end was shown.
  ASSERT_FALSE(shown.empty());
  const int32 half = kClipFrames / 2;
  EXPECT_LT(shown.front(), half) << "the clip starts at its beginning";
  for (size_t i = 1; i < shown.size(); ++i) {
    if (shown[i] < shown[i - 1]) {
      EXPECT_GE(shown[i - 1], half) << "the end was shown before the start again";
      EXPECT_LT(shown[i], half) << "a loop starts at the beginning";
    }
  }
  EXPECT_GE(loops, 2);
  for (int32 frame = 0; frame < kClipFrames; ++frame) {
    EXPECT_TRUE(seen[size_t(frame)]) << "frame " << frame << " never shown";
  }
  EXPECT_EQ(g_assertFailed, 0);
}

TEST_F(VideoPlayback, StartingAgainReplacesTheGraph) {
  TVideoTexture video;
  ASSERT_TRUE(video.Start(NameFor(folder.Folder() / "clip.webm")));
  const TVideoGraph* first = video.graph.get();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(video.Start(NameFor(folder.Folder() / "clip.webm")));
  ASSERT_NE(video.graph, nullptr);
  EXPECT_EQ(video.batch.GetUsedEntries(), 1);
  // A later start that fails leaves nothing playing and nothing shown.
  EXPECT_FALSE(video.Start(NameFor(folder.Folder() / "missing.webm")));
  EXPECT_EQ(video.graph, nullptr);
  EXPECT_EQ(video.batch.GetUsedEntries(), 0);
}

}  // namespace
