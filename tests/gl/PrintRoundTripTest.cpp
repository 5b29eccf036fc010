// The point of the whole game, end to end: a task page printed by the game,
// drawn on by the player and photographed at a tilt, is found by its red
// dots, straightened, and thresholded; the printed icons, labels, texts,
// rulers and frame leave no ink, and the ring drawn around a platform mark
// becomes that mark's platform when the level is built on the mask; a
// design sheet's frame and ground line leave no ink under a drawn figure. Pictures
// go under the build folder ("print-roundtrip-*.png").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "capture/DotDetector.h"
#include "capture/InkThresholder.h"
#include "capture/Outline.h"
#include "capture/Outliner.h"
#include "capture/PagePose.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "tools/pagesim/CpuRectifier.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/SyntheticFrame.h"
#include "tools/pagesim/TaskPrint.h"
#include "tools/regions/RegionReport.h"
#include "world/Level.h"
#include "world/Platforms.h"
#include "world/PrintPage.h"
#include "world/Task.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kMask = 1024;

std::string Out(const char* name) { return (fs::path(ZEPHRANE_BUILD_DIR) / name).string(); }

// The real device over the built data folder, for as long as it lives.
class TBuiltDataDevice {
 public:
  TBuiltDataDevice() {
    SetDataFolder(TString((fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/").string().c_str()));
    opened = TRenderer::Instance().Init(false, 800, 600);
  }
  ~TBuiltDataDevice() {
    TResManager::Instance().Flush();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }
  TBuiltDataDevice(const TBuiltDataDevice&) = delete;
  TBuiltDataDevice& operator=(const TBuiltDataDevice&) = delete;

  bool opened = false;
};

TMarker Marker(int32 type, float x, float y, float angleDegrees = 0.0f, int32 h0 = 1, int32 h1 = 2,
               const char* text = "") {
  TMarker m;
  m.type = type;
  m.x = x;
  m.y = y;
  m.angle = angleDegrees * 3.14159265f / 180.0f;
  m.height0 = h0;
  m.height1 = h1;
  m.text = text;
  return m;
}

// A task with these markers, as the game prints it on the card: the sheet
// as the paper takes it (TFrameParams::printedPage).
void PrintOnTheCard(TTask& task, const TMarker* markers, int32 count, TArray<uint8>& sheet) {
  for (int32 i = 0; i < count; ++i) {
    task.markers.markers[task.markers.count++] = markers[i];
  }
  TArray<uint8> printed;
  {
    const TBuiltDataDevice device;
    ASSERT_TRUE(device.opened) << "no OpenGL 3.3 device";
    TPrintPage page;
    page.Init(nullptr, nullptr);
    page.SetTask(task);
    ASSERT_TRUE(page.RenderPrintImage(printed));
  }
  sheet = pagesim::PaperFromPrintImage(printed);
}

// The photo of a page, and the game's capture of it: dots, pose, the
// straightened page, the mask; pictures saved as "<name>-photo.png",
// "<name>-page.png" and "<name>-mask.png".
void CapturePhoto(const pagesim::TFrameParams& params, const std::string& name, TInkThresholder& thresholder,
                  TArray<uint8>& mask) {
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(params, frame);
  ASSERT_TRUE(frame.pageInFront);
  pagesim::WritePng(Out((name + "-photo.png").c_str()).c_str(), pagesim::kFrameWidth, pagesim::kFrameHeight, 3,
                    frame.rgb.Data());
  const TArray<uint8> camera = pagesim::ReverseRows(frame.rgb, pagesim::kFrameWidth, pagesim::kFrameHeight, 3);
  const std::unique_ptr<TDotDetector> detector(new TDotDetector());
  detector->Detect(camera);
  TPagePose pose;
  ASSERT_TRUE(pose.Search(*detector, 5.0f, 6.0f));
  ASSERT_TRUE(pose.HasFit());
  TArray<uint32> straight;
  ASSERT_TRUE(pagesim::RectifyPage(pose, camera.Data(), pagesim::kFrameWidth, pagesim::kFrameHeight, kMask, straight));
  pagesim::WriteBgraPng(Out((name + "-page.png").c_str()).c_str(), kMask, kMask, straight.Data());
  thresholder.Init(kMask, kMask);
  mask.SetCount(kMask * kMask);
  thresholder.Process(straight, mask);
  pagesim::WritePng(Out((name + "-mask.png").c_str()).c_str(), kMask, kMask, 1, mask.Data());
}

TEST(PrintRoundTrip, PrintedPagePhotographedAtATiltGivesTheDrawnPlatformAndNoPrintedInk) {
  TTask task;
  task.name = "Flower Meadow";
  task.continue_ = "BLOOM7";
  const TMarker markers[] = {
      Marker(MARKER_PLATFORM_ABS, 0.32f, 0.45f, 0, 2),  // the one the player rings
      Marker(MARKER_PLATFORM_REL, 0.70f, 0.25f, 0, -1),
      Marker(MARKER_PLATFORM_RAMP_ABS, 0.72f, 0.62f, 30, 1, 3),
      Marker(MARKER_ELEVATOR, 0.15f, 0.80f, 0, 1, 4),
      Marker(MARKER_STAR, 0.50f, 0.15f, 0, 3),
      Marker(MARKER_ENEMY, 0.55f, 0.80f),
      Marker(MARKER_BUTTERFLY, 0.85f, 0.85f),
      Marker(MARKER_PLAYER, 0.12f, 0.20f),
      Marker(MARKER_GOAL, 0.88f, 0.42f, 0, 2),
      Marker(MARKER_ARROW, 0.45f, 0.65f, 45),
      Marker(MARKER_TEXT, 0.50f, 0.92f, 0, 0, 1, "Ring the platforms you want"),
  };
  TArray<uint8> sheet;
  ASSERT_NO_FATAL_FAILURE(PrintOnTheCard(task, markers, int32(std::size(markers)), sheet));

  // The player rings the first platform's mark with a felt pen; the page is
  // held up tilted, turned and rolled.
  pagesim::TFrameParams params;
  params.printedPage = sheet.Data();
  params.tiltDegrees = 18.0f;
  params.turnDegrees = -10.0f;
  params.rollDegrees = 7.0f;
  params.distance = 11.0f;
  pagesim::TInkShape ring;
  ring.kind = pagesim::TInkShape::kRing;
  ring.x0 = markers[0].x;
  ring.y0 = markers[0].y;
  ring.radius = 0.09f;
  ring.width = 0.014f;
  params.ink.Append(ring);
  // The game's capture: dots, pose, the straightened page, the mask.
  const std::unique_ptr<TInkThresholder> thresholder(new TInkThresholder());
  TArray<uint8> mask;
  ASSERT_NO_FATAL_FAILURE(CapturePhoto(params, "print-roundtrip", *thresholder, mask));

  // No ink where the game printed: around every other mark (its icon and
  // labels, 64 page units and a little more) and in the TEXT marker's box.
  for (int32 i = 1; i < task.markers.count; ++i) {
    const TMarker& m = task.markers.markers[i];
    const bool text = m.type == MARKER_TEXT;
    const float halfX = (text ? 130.0f : 44.0f) / 750.0f, below = (text ? 80.0f : 44.0f) / 900.0f;
    const float above = (text ? 0.0f : 44.0f) / 900.0f;
    int32 ink = 0;
    for (int32 y = int32((m.y - above) * kMask); y <= int32((m.y + below) * kMask); ++y) {
      for (int32 x = int32((m.x - halfX) * kMask); x <= int32((m.x + halfX) * kMask); ++x) {
        if (x >= 0 && y >= 0 && x < kMask && y < kMask && mask[y * kMask + x] == thresholder->inkValue) ++ink;
      }
    }
    EXPECT_EQ(ink, 0) << "printed marker " << i << " (type " << m.type << ") reads as ink";
  }

  // The drawn ring is the page's one shape, around the platform's mark.
  TOutline root;
  FindPageRegions(mask.Data(), kMask, kMask, root);
  TArray<uint8> outlines;
  regions::DrawOutlines(mask.Data(), kMask, kMask, root, outlines);
  pagesim::WritePng(Out("print-roundtrip-regions.png").c_str(), kMask, kMask, 3, outlines.Data());
  ASSERT_EQ(root.children.Count(), 1);
  EXPECT_TRUE(root.children[0].ContainsPoint(uint16(markers[0].x * kMask), uint16(markers[0].y * kMask)));
  for (int32 i = 1; i < task.markers.count; ++i) {
    const TMarker& m = task.markers.markers[i];
    EXPECT_FALSE(root.children[0].ContainsPoint(uint16(m.x * kMask), uint16(m.y * kMask))) << i;
  }

  // Nothing else on the whole page reads as ink: every ink pixel lies on the
  // ring, inside its outline's box (a stray frame line, ruler or dot edge
  // would show up here even where it closes no region).
  TOutlineRect ringBox;
  root.children[0].Bounds(ringBox);
  ASSERT_LT(ringBox.minX, ringBox.maxX);
  int32 strayInk = 0;
  for (int32 y = 0; y < kMask; ++y) {
    for (int32 x = 0; x < kMask; ++x) {
      const bool nearRing = x >= ringBox.minX - 4 && x <= ringBox.maxX + 4 && y >= ringBox.minY - 4 &&
                            y <= ringBox.maxY + 4;
      strayInk += !nearRing && mask[y * kMask + x] == thresholder->inkValue ? 1 : 0;
    }
  }
  EXPECT_EQ(strayInk, 0);

  // The level built on this mask: the ringed mark's platform takes the ring;
  // the other platform marks find no drawn region and stand on columns.
  {
    const TBuiltDataDevice device;
    ASSERT_TRUE(device.opened) << "no OpenGL 3.3 device";
    // The mask as the capture hands it to the level: one grey byte a pixel.
    const TRefPtr<TResTexture> maskTexture(
        new TResTexture(TRenderer::Instance().CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, kMask, kMask, mask.Data())));
    ASSERT_NE(maskTexture->GetTexture(), nullptr);
    const std::unique_ptr<TPlatforms> platforms(new TPlatforms());
    EXPECT_TRUE(platforms->Build(TLevel::DefaultPageMatrix(), maskTexture.Get(), task.markers.markers,
                                 task.markers.count, root, false));
    ASSERT_EQ(platforms->platformCount, 1);
    const TPlatforms::TPlatform& platform = platforms->platforms[0];
    EXPECT_EQ(platform.region, &root.children[0]);
    EXPECT_EQ(platform.marker.x, markers[0].x);
    EXPECT_EQ(platform.marker.y, markers[0].y);
    ASSERT_NE(platform.mesh.vertexBuffer, nullptr);
    EXPECT_GT(platform.mesh.vertexBuffer->GetUsedCount(), 0);
    EXPECT_EQ(platforms->unplacedCount, 2);  // the relative platform and the ramp
  }
}

// The page simulator's print of a task page is the game's: printed on the
// card and on the processor, the two pictures agree but for the edges'
// filtering, so the simulator's printed pages show what players draw on.
TEST(PrintRoundTrip, TheSimulatedTaskPrintIsTheGamesPrint) {
  TTask task;
  task.name = "Cloud Steps";
  task.continue_ = "RAIN42";
  const TMarker markers[] = {
      Marker(MARKER_PLATFORM_ABS, 0.15f, 0.3f, 0, 3),
      Marker(MARKER_PLATFORM_REL, 0.4f, 0.3f, 0, -2),
      Marker(MARKER_PLATFORM_RAMP_ABS, 0.65f, 0.3f, 25, 1, 4),
      Marker(MARKER_PLATFORM_RAMP_REL, 0.85f, 0.3f, 160, 10, -1),
      Marker(MARKER_ELEVATOR, 0.2f, 0.6f, 0, 1, 12),
      Marker(MARKER_STAR, 0.4f, 0.6f, 0, 5),
      Marker(MARKER_GOAL, 0.6f, 0.6f, 0, 7),
      Marker(MARKER_ARROW, 0.8f, 0.6f, -45),
      Marker(MARKER_TEXT, 0.5f, 0.85f, 0, 0, 0, "Jump across the clouds"),
  };
  TArray<uint8> card;
  ASSERT_NO_FATAL_FAILURE(PrintOnTheCard(task, markers, int32(std::size(markers)), card));
  pagesim::TTaskPrint print;
  std::string problem;
  ASSERT_TRUE(print.Load((fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/").string().c_str(), &problem)) << problem;
  TArray<uint8> simulated;
  print.Print(task, simulated);
  ASSERT_EQ(simulated.Count(), card.Count());
  pagesim::WritePng(Out("print-simulated-card.png").c_str(), TPrintPage::kPrintWidth, TPrintPage::kPrintHeight, 3,
                    card.Data());
  pagesim::WritePng(Out("print-simulated-cpu.png").c_str(), TPrintPage::kPrintWidth, TPrintPage::kPrintHeight, 3,
                    simulated.Data());
  int32 printedOnCard = 0, apart = 0;
  double difference = 0.0;
  for (int32 i = 0; i < card.Count(); ++i) {
    const int32 d = std::abs(int32(card[i]) - int32(simulated[i]));
    printedOnCard += card[i] < 250 ? 1 : 0;
    apart += d > 48 ? 1 : 0;
    difference += d;
  }
  std::printf("printed %d apart %d mean difference %.3f\n", printedOnCard, apart, difference / card.Count());
  EXPECT_GT(printedOnCard, 20000);
  EXPECT_LT(difference / card.Count(), 0.5);
  // Edges filtered a little differently, a few pixels in a thousand.
  EXPECT_LT(apart, card.Count() / 500);
}

// A design sheet goes the same way: the hero drawn standing on the printed
// ground line, photographed at a tilt, leaves the figure as the only ink;
// the frame, the ground line, its hatching and its label read as paper.
TEST(PrintRoundTrip, DesignSheetsGroundLineAndLabelReadAsPaperUnderADrawnFigure) {
  TArray<uint8> printed;
  TVec2 ground;
  {
    const TBuiltDataDevice device;
    ASSERT_TRUE(device.opened) << "no OpenGL 3.3 device";
    auto scenes = std::make_unique<TCharacterScene[]>(kDesignKindCount);
    TCharacterScene& hero = scenes[DESIGN_VOVUDERIR];
    hero.Init(g_designKinds[DESIGN_VOVUDERIR].displayName, g_designKinds[DESIGN_VOVUDERIR].sceneFile);
    ASSERT_TRUE(hero.hasGround);
    ground = hero.groundPoint;
    TPrintPage page;
    page.Init(scenes.get(), nullptr);
    page.SetDesign(DESIGN_VOVUDERIR);
    ASSERT_TRUE(page.RenderPrintImage(printed));
  }
  const TArray<uint8> sheet = pagesim::PaperFromPrintImage(printed);
  pagesim::WritePng(Out("print-roundtrip-design-sheet.png").c_str(), TPrintPage::kPrintWidth,
                    TPrintPage::kPrintHeight, 3, sheet.Data());

  // Page fractions (0 at the top left) of the ground's middle; a round body
  // with two legs whose feet touch the line.
  const float gx = 0.5f + 0.5f * ground.x, gy = 0.5f - 0.5f * ground.y;
  pagesim::TFrameParams params;
  params.printedPage = sheet.Data();
  params.tiltDegrees = 15.0f;
  params.turnDegrees = 8.0f;
  params.rollDegrees = -5.0f;
  params.distance = 11.0f;
  pagesim::TInkShape body;
  body.kind = pagesim::TInkShape::kDisk;
  body.x0 = gx;
  body.y0 = gy - 0.3f;
  body.radius = 0.1f;
  params.ink.Append(body);
  for (const float side : {-1.0f, 1.0f}) {
    pagesim::TInkShape leg;
    leg.kind = pagesim::TInkShape::kStroke;
    leg.x0 = gx + side * 0.03f;
    leg.y0 = gy - 0.22f;
    leg.x1 = gx + side * 0.06f;
    leg.y1 = gy;
    leg.width = 0.014f;
    params.ink.Append(leg);
  }
  const std::unique_ptr<TInkThresholder> thresholder(new TInkThresholder());
  TArray<uint8> mask;
  ASSERT_NO_FATAL_FAILURE(CapturePhoto(params, "print-roundtrip-design", *thresholder, mask));

  // The figure is there, and every ink pixel lies within its box: none on
  // the line past the feet, in the hatching or the label below it, or on the
  // frame.
  const int32 minX = int32((gx - 0.1f) * kMask) - 8, maxX = int32((gx + 0.1f) * kMask) + 8;
  const int32 minY = int32((gy - 0.4f) * kMask) - 8, maxY = int32(gy * kMask) + 8;
  int32 figure = 0, stray = 0;
  for (int32 y = 0; y < kMask; ++y) {
    for (int32 x = 0; x < kMask; ++x) {
      if (mask[y * kMask + x] != thresholder->inkValue) continue;
      const bool inBox = x >= minX && x <= maxX && y >= minY && y <= maxY;
      figure += inBox ? 1 : 0;
      stray += inBox ? 0 : 1;
    }
  }
  EXPECT_GT(figure, 1000);
  EXPECT_EQ(stray, 0);
}

}  // namespace
