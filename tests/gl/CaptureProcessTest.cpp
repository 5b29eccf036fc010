// The capture process on the real device: camera frames of a synthetic page
// handed over one by one, the page straightened on the graphics card and
// thresholded, the preview thread, the overlay, loaded and captured pages.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/CaptureProcess.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "platform/CameraHandFed.h"
#include "support/MarkedPage.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"
#include "tools/pagesim/CpuRectifier.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kPage = TCaptureProcess::kPageSize;
constexpr int32 kPreview = TCaptureProcess::kPreviewSize;

// Artefacts for a person to look at.
std::string Artefact(const std::string& name) {
  const fs::path folder = fs::path(ZEPHRANE_BUILD_DIR) / "capture-process";
  fs::create_directories(folder);
  return (folder / name).string();
}

// A page held up to the camera with one ink disk at (x, y) (page units).
pagesim::TSyntheticFrame PageFrame(float x, float y, bool drawPage = true) {
  pagesim::TFrameParams params;
  params.ink.Append({pagesim::TInkShape::kDisk, x, y, 0.0f, 0.0f, 0.1f, 0.0f});
  params.drawPage = drawPage;
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(params, frame);
  return frame;
}

// The same frame with one dot painted over in the paper beside it: four
// dots remain.
pagesim::TSyntheticFrame FourDotFrame() {
  pagesim::TSyntheticFrame frame = PageFrame(0.5f, 0.5f);
  const float cx = frame.dots[3][0], cy = frame.dots[3][1];
  const float cornerX = frame.dots[4][0], cornerY = frame.dots[4][1];
  // A paper pixel: a fifth of the way from the bottom-right dot to the
  // bottom-left one.
  const int32 px = int32(cx + (cornerX - cx) * 0.2f), py = int32(cy + (cornerY - cy) * 0.2f);
  const uint8* paper = &frame.rgb[(py * pagesim::kFrameWidth + px) * 3];
  const uint8 r = paper[0], g = paper[1], b = paper[2];
  for (int32 y = int32(cy) - 25; y <= int32(cy) + 25; ++y) {
    for (int32 x = int32(cx) - 25; x <= int32(cx) + 25; ++x) {
      if (x >= 0 && x < pagesim::kFrameWidth && y >= 0 && y < pagesim::kFrameHeight) {
        uint8* p = &frame.rgb[(y * pagesim::kFrameWidth + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
      }
    }
  }
  return frame;
}

// Ink pixels of a mask inside a box (page pixels, bounds excluded at the top).
int32 InkIn(const TArray<uint8>& mask, int32 side, int32 x0, int32 y0, int32 x1, int32 y1) {
  int32 ink = 0;
  for (int32 y = y0; y < y1; ++y) {
    for (int32 x = x0; x < x1; ++x) {
      ink += mask[y * side + x] == 0 ? 1 : 0;
    }
  }
  return ink;
}

bool Same(const TArray<uint8>& a, const TArray<uint8>& b) {
  return a.Count() == b.Count() && std::memcmp(a.Data(), b.Data(), size_t(a.Count())) == 0;
}

int32 InkCount(const TArray<uint8>& mask) {
  int32 ink = 0;
  for (const uint8 v : mask) {
    ink += v == 0 ? 1 : 0;
  }
  return ink;
}

class CaptureProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().Init(false, 64, 64)) << "no OpenGL 3.3 device";
    process = std::make_unique<TCaptureProcess>();
  }

  void TearDown() override {
    EndFrame();
    process.reset();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
  }

  // Starts the process on a hand-fed camera.
  void StartWithCamera() {
    auto owned = std::make_unique<platform::THandFedCameraKit>();
    kit = owned.get();
    ASSERT_TRUE(process->Start(std::move(owned)));
  }

  void BeginFrame() {
    if (!TRenderer::Instance().IsSceneOpen()) {
      ASSERT_TRUE(TRenderer::Instance().BeginScene());
    }
  }

  void EndFrame() {
    if (TRenderer::Instance().IsSceneOpen()) {
      TRenderer::Instance().EndScene();
    }
  }

  // One command-center frame: the camera frame, the update, the preview.
  void Frame(const pagesim::TSyntheticFrame& frame, bool preview = true) {
    ASSERT_TRUE(kit->Deliver(frame.rgb.Data()));
    BeginFrame();
    process->UpdateFromCamera();
    if (preview) {
      process->ProcessPage(false);
    }
    EndFrame();
  }

  // Lit pixels of the overlay.
  int32 OverlayLit() {
    TTextureLocal copy;
    copy.Create(TEXFMT_X8R8G8B8, TCaptureProcess::kOverlayWidth, TCaptureProcess::kOverlayHeight);
    copy.CopyFrom(*process->overlayTarget->GetTexture());
    const uint32* pixels = reinterpret_cast<const uint32*>(copy.Lock());
    int32 lit = 0;
    for (int32 i = 0; pixels != nullptr && i < TCaptureProcess::kOverlayWidth * TCaptureProcess::kOverlayHeight; ++i) {
      lit += (pixels[i] & 0xFFFFFF) != 0 ? 1 : 0;
    }
    copy.Unlock();
    return lit;
  }

  // A page picture: white paper, black ink in a square.
  static std::vector<uint32> PagePicture(int32 x0, int32 y0, int32 x1, int32 y1) {
    std::vector<uint32> pixels(size_t(kPage) * kPage, 0xFFFFFFFFu);
    for (int32 y = y0; y < y1; ++y) {
      for (int32 x = x0; x < x1; ++x) {
        pixels[size_t(y) * kPage + x] = 0xFF101010u;
      }
    }
    return pixels;
  }

  std::unique_ptr<TCaptureProcess> process;
  platform::THandFedCameraKit* kit = nullptr;
};

TEST_F(CaptureProcessTest, CaptureFromTextureThresholdsThePicture) {
  process->Start(nullptr);  // no camera: captured pages still work
  ASSERT_EQ(process->camera, nullptr);

  // A picture with ink and shading: the mask is the processor thresholder's.
  std::vector<uint32> page = PagePicture(300, 200, 500, 260);
  for (int32 y = 0; y < kPage; ++y) {
    for (int32 x = 600; x < 900; ++x) {
      const uint32 grey = uint32(180 + (x + y) % 60);
      page[size_t(y) * kPage + x] = 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
  }
  for (int32 y = 700; y < 720; ++y) {
    for (int32 x = 100; x < 900; ++x) {
      page[size_t(y) * kPage + x] = 0xFF202060u;
    }
  }
  const struct {
    const char* name;
    std::vector<uint32> pixels;
  } cases[] = {{"white", std::vector<uint32>(size_t(kPage) * kPage, 0xFFFFFFFFu)}, {"page", page}};
  for (const auto& c : cases) {
    TRefPtr<TResTexture> texture(new TResTexture(
        TRenderer::Instance().CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_FILE, kPage, kPage, c.pixels.data())));
    process->framesWithoutPage = 50;
    BeginFrame();
    process->CaptureFromTexture(texture);
    EndFrame();
    EXPECT_EQ(process->framesWithoutPage, 0) << c.name;

    auto thresholder = std::make_unique<TInkThresholder>();
    thresholder->Init(kPage, kPage);
    TArray<uint8> expected;
    expected.SetCount(kPage * kPage);
    thresholder->Process(c.pixels.data(), kPage * kPage, expected.Data(), expected.Count());
    int32 differ = 0;
    for (int32 i = 0; i < kPage * kPage; ++i) {
      differ += process->maskBytes[i] != expected[i] ? 1 : 0;
    }
    EXPECT_EQ(differ, 0) << c.name;
    if (std::string(c.name) == "white") {
      EXPECT_EQ(InkCount(process->maskBytes), 0);
    } else {
      EXPECT_GT(InkIn(process->maskBytes, kPage, 300, 200, 500, 260), 190 * 50);
    }
  }
}

// The mask has row 0 at the top of the page: ink loaded into the top-left
// corner is found there, not mirrored. A page that cannot be loaded leaves
// blank paper, not the page before it.
TEST_F(CaptureProcessTest, LoadedPageKeepsItsCornerAndAFailedLoadIsBlank) {
  testfiles::ScratchLog log;
  testfiles::ScratchFolder folder;
  process->Start(nullptr);
  const std::vector<uint32> page = PagePicture(100, 60, 260, 160);
  const std::string path = folder.Path("corner.png");
  ASSERT_TRUE(pagesim::WriteBgraPng(path.c_str(), kPage, kPage, page.data()));

  BeginFrame();
  process->LoadPage(path.c_str());
  EndFrame();
  const TArray<uint8>& mask = process->maskBytes;
  EXPECT_GT(InkIn(mask, kPage, 100, 60, 260, 160), 150 * 90);
  EXPECT_EQ(InkCount(mask), InkIn(mask, kPage, 100, 60, 260, 160)) << "ink only in the top-left corner";
  EXPECT_EQ(InkIn(mask, kPage, 100, kPage - 160, 260, kPage - 60), 0) << "upside down";
  EXPECT_EQ(InkIn(mask, kPage, kPage - 260, 60, kPage - 100, 160), 0) << "mirrored";

  // The mask texture holds the same bytes.
  TTextureLocal copy;
  copy.Create(TEXFMT_L8, kPage, kPage);
  copy.CopyFrom(*process->GetMaskTexture()->GetTexture());
  const uint8* bytes = copy.Lock();
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, mask.Data(), size_t(kPage) * kPage), 0);
  copy.Unlock();

  const std::string missing = folder.Path("no-such-page.png");
  BeginFrame();
  process->LoadPage(missing.c_str());
  EndFrame();
  EXPECT_EQ(InkCount(process->maskBytes), 0) << "the previous page was thresholded again";
  EXPECT_GE(log.Count("TCaptureProcess::LoadPage(): cannot load \"" + missing + "\""), 1) << log.Text();
}

TEST_F(CaptureProcessTest, FramesCountWithAndWithoutThePage) {
  StartWithCamera();
  const pagesim::TSyntheticFrame page = PageFrame(0.5f, 0.5f);
  const pagesim::TSyntheticFrame fourDots = FourDotFrame();
  const pagesim::TSyntheticFrame room = PageFrame(0.5f, 0.5f, false);

  // Before the first fit nothing shows: no outline, a blank preview, and
  // the frames count as frames without the page.
  for (int32 i = 0; i < 3; ++i) {
    Frame(room);
  }
  EXPECT_EQ(process->framesWithoutPage, 3);
  EXPECT_FALSE(process->pose.HasFit());
  EXPECT_EQ(OverlayLit(), 0);
  EXPECT_EQ(InkCount(process->previewBytes), 0);
  // A scan then gives blank paper, not the page loaded before it.
  testfiles::ScratchFolder folder;
  const std::vector<uint32> loaded = PagePicture(400, 400, 600, 600);
  const std::string path = folder.Path("loaded.png");
  ASSERT_TRUE(pagesim::WriteBgraPng(path.c_str(), kPage, kPage, loaded.data()));
  BeginFrame();
  process->LoadPage(path.c_str());
  EndFrame();
  ASSERT_GT(InkCount(process->maskBytes), 0);
  BeginFrame();
  process->ProcessPage(true);
  EndFrame();
  EXPECT_EQ(InkCount(process->maskBytes), 0);

  Frame(page);
  ASSERT_TRUE(process->pose.HasFit());
  EXPECT_EQ(process->framesWithoutPage, 0);
  EXPECT_EQ(process->framesWithPage, 1);
  EXPECT_GT(OverlayLit(), 200) << "the page outline";
  TVec2 corners[4];
  for (int32 k = 0; k < 4; ++k) {
    corners[k] = process->pose.imageCorners[k];
  }

  // Four dots are no page: the pose stays where it was.
  Frame(fourDots);
  EXPECT_EQ(process->framesWithoutPage, 1);
  EXPECT_EQ(process->framesWithPage, 0);
  for (int32 k = 0; k < 4; ++k) {
    EXPECT_EQ(process->pose.imageCorners[k].x, corners[k].x);
    EXPECT_EQ(process->pose.imageCorners[k].y, corners[k].y);
  }

  // The outline stays for 99 frames without the page and goes on the 100th.
  for (int32 i = 2; i < TCaptureProcess::kPageLostFrames; ++i) {
    Frame(room, i == TCaptureProcess::kPageLostFrames - 1);
  }
  EXPECT_EQ(process->framesWithoutPage, 99);
  EXPECT_GT(OverlayLit(), 200);
  Frame(room);
  EXPECT_EQ(process->framesWithoutPage, 100);
  EXPECT_EQ(OverlayLit(), 0);

  Frame(page);
  EXPECT_EQ(process->framesWithoutPage, 0);
  EXPECT_GT(OverlayLit(), 200);
}

// The preview shows the mask of an earlier hand-over; a scan thresholds the
// frame it is given, with the page's top at row 0.
TEST_F(CaptureProcessTest, PreviewLagsAndScanFindsTheInk) {
  StartWithCamera();
  const pagesim::TSyntheticFrame topLeft = PageFrame(0.25f, 0.25f);
  const pagesim::TSyntheticFrame bottomRight = PageFrame(0.75f, 0.75f);
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); };
  const int32 half = kPreview / 2;

  Frame(topLeft);  // hands over the top-left picture
  EXPECT_EQ(InkCount(process->previewBytes), 0);
  settle();
  Frame(bottomRight);  // the worker still holds the first: blank
  EXPECT_EQ(InkCount(process->previewBytes), 0);
  settle();
  Frame(bottomRight);  // now the top-left mask comes back
  const TArray<uint8>& preview = process->previewBytes;
  EXPECT_GT(InkIn(preview, kPreview, 0, 0, half, half), 100);
  EXPECT_EQ(InkIn(preview, kPreview, half, half, kPreview, kPreview), 0);
  settle();
  Frame(bottomRight);
  EXPECT_EQ(InkIn(preview, kPreview, 0, 0, half, half), 0);
  EXPECT_GT(InkIn(preview, kPreview, half, half, kPreview, kPreview), 100);

  BeginFrame();
  process->ProcessPage(true);
  EndFrame();
  const TArray<uint8>& mask = process->maskBytes;
  pagesim::WritePng(Artefact("scan-mask.png").c_str(), kPage, kPage, 1, mask.Data());
  EXPECT_EQ(InkIn(mask, kPage, 0, 0, kPage / 2, kPage / 2), 0);
  EXPECT_GT(InkIn(mask, kPage, kPage / 2, kPage / 2, kPage, kPage), 20000);
}

TEST_F(CaptureProcessTest, WithoutACameraProcessPageChangesNothing) {
  testfiles::ScratchFolder folder;
  EXPECT_FALSE(process->Start(nullptr));
  const std::vector<uint32> page = PagePicture(400, 400, 600, 600);
  const std::string path = folder.Path("page.png");
  ASSERT_TRUE(pagesim::WriteBgraPng(path.c_str(), kPage, kPage, page.data()));
  BeginFrame();
  process->LoadPage(path.c_str());
  EndFrame();
  const TArray<uint8> mask = process->maskBytes;
  const TArray<uint8> preview = process->previewBytes;
  ASSERT_GT(InkCount(mask), 0);

  BeginFrame();
  process->UpdateFromCamera();
  process->ProcessPage(true);
  process->ProcessPage(false);
  process->RenderDebugView();
  EndFrame();
  EXPECT_TRUE(Same(process->maskBytes, mask));
  EXPECT_TRUE(Same(process->previewBytes, preview));
  EXPECT_EQ(process->framesWithoutPage, 0);
}

// The straightened page on the card against the processor rectifier, at
// several poses: the masks agree on nearly every pixel, and marks near the
// page's corners land on the same pixels.
TEST_F(CaptureProcessTest, CardAndProcessorStraightenAlike) {
  StartWithCamera();
  const markedpage::TPose poses[] = {
      {15.0f, 8.0f, 5.0f, 9.0f}, {35.0f, -12.0f, -6.0f, 9.5f}, {50.0f, 5.0f, 10.0f, 10.0f}};
  int32 n = 0;
  for (const markedpage::TPose& p : poses) {
    const pagesim::TSyntheticFrame frame = markedpage::MarkedPageFrame(p);
    Frame(frame, false);
    ASSERT_TRUE(process->pose.HasFit()) << "pose " << n;
    BeginFrame();
    process->ProcessPage(true);
    EndFrame();

    const TArray<uint8> cameraRows = pagesim::ReverseRows(frame.rgb, pagesim::kFrameWidth, pagesim::kFrameHeight, 3);
    TArray<uint32> cpuPage;
    ASSERT_TRUE(pagesim::RectifyPage(process->pose, cameraRows.Data(), pagesim::kFrameWidth, pagesim::kFrameHeight,
                                     kPage, cpuPage));
    auto thresholder = std::make_unique<TInkThresholder>();
    thresholder->Init(kPage, kPage);
    TArray<uint8> cpuMask;
    cpuMask.SetCount(kPage * kPage);
    thresholder->Process(cpuPage, cpuMask);

    TArray<uint32> gpuPage;
    gpuPage.SetCount(kPage * kPage);
    const uint8* read = process->pageReadback.Lock();
    ASSERT_NE(read, nullptr);
    std::memcpy(gpuPage.Data(), read, size_t(kPage) * kPage * 4);
    process->pageReadback.Unlock();
    pagesim::WriteBgraPng(Artefact("gpu-page-" + std::to_string(n) + ".png").c_str(), kPage, kPage, gpuPage.Data());
    pagesim::WritePng(Artefact("gpu-mask-" + std::to_string(n) + ".png").c_str(), kPage, kPage, 1,
                      process->maskBytes.Data());

    int32 agree = 0;
    for (int32 i = 0; i < kPage * kPage; ++i) {
      agree += process->maskBytes[i] == cpuMask[i] ? 1 : 0;
    }
    EXPECT_GE(double(agree) / double(kPage * kPage), 0.995) << "pose " << n;

    // The centre of each corner mark in both pages, by darkness.
    for (const auto& m : markedpage::kMarks) {
      const auto centre = [&](const TArray<uint32>& pixels, double& cx, double& cy) {
        const auto grey = [&](int32 x, int32 y) {
          const uint32 q = pixels[y * kPage + x];
          return (int32((q >> 16) & 0xFF) + int32((q >> 8) & 0xFF) + int32(q & 0xFF)) / 3;
        };
        markedpage::MarkCentre(kPage, m[0], m[1], grey, cx, cy);
      };
      double gx, gy, cx, cy;
      centre(gpuPage, gx, gy);
      centre(cpuPage, cx, cy);
      EXPECT_LT(std::hypot(gx - cx, gy - cy), 1.0) << "pose " << n << " mark " << m[0] << ", " << m[1];
      EXPECT_LT(std::hypot(gx - (m[0] * kPage - 0.5), gy - (m[1] * kPage - 0.5)), 3.0)
          << "pose " << n << " mark " << m[0] << ", " << m[1];
    }
    ++n;
  }
}

TEST_F(CaptureProcessTest, PauseStopsAndResumesTheCamera) {
  testfiles::ScratchLog log;
  StartWithCamera();
  EXPECT_TRUE(kit->IsCapturing());
  process->SetPause(true);
  EXPECT_FALSE(kit->IsCapturing());
  EXPECT_FALSE(process->camera->capturing);
  process->SetPause(false);
  EXPECT_TRUE(kit->IsCapturing());
  EXPECT_EQ(log.Count("TCaptureProcess::SetPause(true)"), 1) << log.Text();
  EXPECT_EQ(log.Count("TCaptureProcess::SetPause(false)"), 1) << log.Text();

  // Stop lets the camera go; a second Stop does nothing.
  process->Stop();
  EXPECT_EQ(process->camera, nullptr);
  EXPECT_EQ(process->GetMaskTexture(), nullptr);
  process->Stop();
  process->SetPause(false);
  EXPECT_EQ(log.Count("TCaptureProcess::SetPause(false)"), 1);
}

// The debug view on a 4 : 3 target: the camera picture in the lower left
// with the found dots ringed in blue, the straightened page beside it, the
// top left left dark.
TEST_F(CaptureProcessTest, DebugViewShowsTheCameraPictureAndThePage) {
#if defined(__SANITIZE_ADDRESS__)
  // Re-opening the device leaves Mesa's threads of the first one behind, and
  // the leak checker faults while it stops them at exit.
  GTEST_SKIP() << "re-opens the device, which the leak checker cannot follow";
#endif
  process.reset();
  TRenderer::Instance().Shutdown();
  TResManager::Instance().Flush();  // effects belong to the device they were made on
  ASSERT_TRUE(TRenderer::Instance().Init(false, 800, 600));
  process = std::make_unique<TCaptureProcess>();
  StartWithCamera();
  Frame(PageFrame(0.5f, 0.5f), false);
  ASSERT_TRUE(process->pose.HasFit());

  TRenderer& renderer = TRenderer::Instance();
  BeginFrame();
  renderer.SetRenderTarget(nullptr);
  renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 1.0f));
  renderer.ClearDepth();
  process->RenderDebugView();
  EndFrame();
  TArray<uint32> pixels;
  ASSERT_TRUE(renderer.ReadBackBuffer(pixels));
  pagesim::WriteBgraPng(Artefact("debug-view.png").c_str(), 800, 600, pixels.Data());

  const auto at = [&](int32 x, int32 y) { return pixels[y * 800 + x]; };
  const auto grey = [](uint32 p) { return (int32((p >> 16) & 0xFF) + int32((p >> 8) & 0xFF) + int32(p & 0xFF)) / 3; };
  int32 blue = 0, lowerLeftLit = 0, topLeftLit = 0;
  for (int32 y = 0; y < 300; ++y) {
    for (int32 x = 0; x < 400; ++x) {
      topLeftLit += grey(at(x, y)) > 40 ? 1 : 0;
      const uint32 p = at(x, y + 300);
      lowerLeftLit += grey(p) > 40 ? 1 : 0;
      blue += (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 ? 1 : 0;
    }
  }
  EXPECT_GT(lowerLeftLit, 400 * 300 / 2) << "the camera picture";
  EXPECT_GT(blue, 5 * 20) << "rings around the dots";
  // The page: 400 wide, 480 tall (5 : 6) from the bottom of the right half.
  EXPECT_GT(grey(at(600, 600 - 60)), 120) << "paper near the bottom of the page";
  EXPECT_GT(grey(at(600, 600 - 420)), 120) << "paper near its top";
  EXPECT_LT(grey(at(600, 40)), 40) << "above the page";
  // Only the fit error's digits lie above the camera picture on the left.
  EXPECT_LT(topLeftLit, 400 * 300 / 10);
}

}  // namespace
