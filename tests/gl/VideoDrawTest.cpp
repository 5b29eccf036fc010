// The video texture on the real device: a 4:3 clip on a 16:9 back buffer
// shows upright between two black side bars. The picture is written under the
// build folder ("video-letterbox.png") to be looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "media/VideoTexture.h"
#include "platform/Image.h"
#include "platform/Video.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Encodes a two-colour clip into a scratch folder, plays it through a video texture, draws it once
// and compares pixels of the back buffer with the clip's colours. The fixture starts the renderer
// before the test body and shuts it down afterwards. The back buffer is 256 by 144, so a 4:3
// picture of full height is 144 * 4 / 3 = 192 wide and leaves 32 columns on each side.
constexpr int32 kWidth = 256;
constexpr int32 kHeight = 144;

// 32 × 24, red above and blue below, a few frames long.
bool WriteRedOverBlueClip(const std::string& path, std::string* error) {
  std::unique_ptr<platform::TVideoWriter> writer = platform::TVideoWriter::Create(path.c_str(), 32, 24, 20, 1000000,
                                                                                  error);
  if (writer == nullptr) {
    return false;
  }
  std::vector<uint8> rgb(32 * 24 * 3);
  for (int32 y = 0; y < 24; ++y) {
    for (int32 x = 0; x < 32; ++x) {
      uint8* p = &rgb[size_t(y * 32 + x) * 3];
      p[0] = y < 12 ? 220 : 30;
      p[1] = 30;
      p[2] = y < 12 ? 30 : 220;
    }
  }
  // The frames are identical, so the result does not depend on which of them the player has
  // reached when the picture is drawn.
  for (int32 frame = 0; frame < 6; ++frame) {
    if (!writer->AddFrame(rgb.data(), error)) {
      return false;
    }
  }
  return writer->Finish(error);
}

// Compares the three low bytes and ignores the top one, alpha. The channels are made signed
// because an unsigned difference would wrap; with a tolerance of 40, 0xdc matches 0xb4 but not
// 0xb3.
bool Near(uint32 argb, uint32 rgb, int32 tolerance) {
  for (int32 shift = 0; shift < 24; shift += 8) {
    const int32 a = int32(argb >> shift & 0xff);
    const int32 b = int32(rgb >> shift & 0xff);
    if (a - b > tolerance || b - a > tolerance) {
      return false;
    }
  }
  return true;
}

class VideoDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataFolder(TString((fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/").string().c_str()));
    // When this fails, GoogleTest skips the test body but still runs TearDown.
    ASSERT_TRUE(TRenderer::Instance().Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    g_assertFailed = 0;
  }
  void TearDown() override {
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  testfiles::ScratchFolder folder;
};

TEST_F(VideoDraw, FourByThreeClipShowsUprightBetweenSideBars) {
  std::string error;
  ASSERT_TRUE(WriteRedOverBlueClip(folder.Path("clip.webm"), &error)) << error;
  const fs::path relative = fs::relative(folder.Folder() / "clip.webm", fs::path(GetExeDirectory().CStr()));
  {
    // The inner block destroys the video while the renderer is still up, and before the assert
    // count is checked.
    TVideoTexture video;
    ASSERT_TRUE(video.Start(TString(relative.string().c_str())));
    // The first frame is due at once; give the player's thread a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    video.graph->Update();

    TRenderer& renderer = TRenderer::Instance();
    ASSERT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(g_identityCamera);
    video.batch.Draw(g_identityMatrix);
    renderer.EndScene();
    video.graph->Stop();

    TArray<uint32> pixels;
    ASSERT_TRUE(renderer.ReadBackBuffer(pixels));
    // Written before the pixel checks, so a run that fails them still leaves its picture.
    const std::string png = (fs::path(ZEPHRANE_BUILD_DIR) / "video-letterbox.png").string();
    EXPECT_TRUE(platform::WritePngFile(png.c_str(), platform::TGpuFormat::ARGB8, kWidth, kHeight, pixels.Data(),
                                       &error))
        << error;
    auto at = [&pixels](int32 x, int32 y) { return pixels[y * kWidth + x]; };
    // The picture covers the middle three quarters: 32..224.
    for (int32 y : {10, 72, 134}) {
      EXPECT_TRUE(Near(at(20, y), 0x000000u, 8)) << "left bar at row " << y;
      EXPECT_TRUE(Near(at(236, y), 0x000000u, 8)) << "right bar at row " << y;
    }
    // Rows 20 and 124 lie 52 rows either side of the colour border at 72, and an upside-down
    // picture would swap them. The tolerance is wider than for the bars because video coding
    // shifts colours.
    for (int32 x : {40, 128, 216}) {
      EXPECT_TRUE(Near(at(x, 20), 0xdc1e1eu, 40)) << std::hex << at(x, 20) << " should be red at the top";
      EXPECT_TRUE(Near(at(x, 124), 0x1e1edcu, 40)) << std::hex << at(x, 124) << " should be blue at the bottom";
    }
  }
  EXPECT_EQ(g_assertFailed, 0);
}

}  // namespace
