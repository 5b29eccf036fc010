// The page found and read on the hard photos players take: coloured print,
// cast shadows, curled and steep pages, coloured light, two pages in view,
// off-colour dots, and fat marker strokes with gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "../world/LevelPage.h"
#include "MaskDrawing.h"
#include "capture/DotDetector.h"
#include "capture/InkThresholder.h"
#include "capture/Outliner.h"
#include "capture/PagePose.h"
#include "tools/pagesim/CpuRectifier.h"
#include "tools/pagesim/SyntheticFrame.h"
#include "tools/pagesim/TaskPrint.h"
#include "world/Task.h"

namespace {

using pagesim::kFrameHeight;
using pagesim::kFrameWidth;

pagesim::TFrameParams HeldPage() {
  pagesim::TFrameParams p;
  p.tiltDegrees = 20.0f;
  p.turnDegrees = 10.0f;
  p.rollDegrees = 5.0f;
  p.distance = 9.0f;
  p.ink = pagesim::DefaultInk();
  p.noise = 2.0f;
  return p;
}

struct TFinder {
  std::unique_ptr<TDotDetector> detector = std::make_unique<TDotDetector>();
  TPagePose pose;
  pagesim::TSyntheticFrame frame;
  TArray<uint8> buffer;

  // Renders, hands the frame over in the camera connection's row order,
  // detects and searches once.
  void Find(const pagesim::TFrameParams& params) {
    pagesim::RenderFrame(params, frame);
    buffer = pagesim::ReverseRows(frame.rgb, kFrameWidth, kFrameHeight, 3);
    detector->Detect(buffer);
    pose.Search(*detector, 5.0f, 6.0f);
  }

  // The largest distance in pixels of a found corner from the true one.
  float CornerMiss() const {
    float worst = 0.0f;
    for (int32 c = 0; c < 4; ++c) {
      const float x = pose.imageCorners[c].x * kFrameWidth;
      const float y = float(kFrameHeight - 1) - pose.imageCorners[c].y * kFrameHeight;
      worst = std::fmax(worst, std::hypot(x - frame.corners[c][0], y - frame.corners[c][1]));
    }
    return worst;
  }
};

struct TPhotoCase {
  const char* name;
  std::function<void(pagesim::TFrameParams&)> change;
  bool found;
};

void Warm(pagesim::TFrameParams& p) {
  // A tungsten lamp the camera's white balance has only partly made up for.
  p.whiteBalance[0] = 1.0f;
  p.whiteBalance[1] = 0.85f;
  p.whiteBalance[2] = 0.65f;
  p.lightLow = 0.8f;
}

void Cool(pagesim::TFrameParams& p) {
  // Overcast daylight through a window.
  p.whiteBalance[0] = 0.8f;
  p.whiteBalance[1] = 0.92f;
  p.whiteBalance[2] = 1.0f;
}

void DimAndNoisy(pagesim::TFrameParams& p) {
  p.lightHigh = 0.4f;
  p.lightLow = 0.25f;
  p.noise = 4.0f;
}

// Steep poses, where the far dots are a few pixels across.
void SteepAtArmsLength(pagesim::TFrameParams& p) {
  p.tiltDegrees = 65.0f;
  p.turnDegrees = 25.0f;
  p.distance = 13.0f;
}

// A red jumper beside the page, an eighth of the frame.
void RedJumper(pagesim::TFrameParams& p) {
  pagesim::TClutter jumper;
  jumper.x = 580.0f;
  jumper.y = 240.0f;
  jumper.radius = 60.0f;
  jumper.halfHeight = 160.0f;
  jumper.r = 190;
  jumper.g = 28;
  jumper.b = 36;
  p.clutter.Append(jumper);
}

void SteepAndFar(pagesim::TFrameParams& p) {
  p.tiltDegrees = 65.0f;
  p.turnDegrees = -20.0f;
  p.distance = 16.0f;
}

// Frames with and without the page, each found with its corners within 1.5
// pixels or not found at all. The fit errors are printed: true pages fit to
// within hundredths, frames without a page come nowhere near.
TEST(HardPagePhotos, PagesAreFoundWhereTheyAreAndNowhereElse) {
  static const pagesim::TFrameParams farPage = [] {
    pagesim::TFrameParams p = HeldPage();
    p.distance = 30.0f;
    p.offsetX = 5.0f;
    p.offsetY = 1.0f;
    p.rollDegrees = -10.0f;
    return p;
  }();
  const TPhotoCase cases[] = {
      {"held by hand", [](pagesim::TFrameParams&) {}, true},
      {"bowed 1 % towards the camera", [](pagesim::TFrameParams& p) { p.bow = 0.01f; }, true},
      {"bowed 2 % away", [](pagesim::TFrameParams& p) { p.bow = -0.02f; }, true},
      {"bowed 3 % towards", [](pagesim::TFrameParams& p) { p.bow = 0.03f; }, true},
      {"tilted 55 degrees",
       [](pagesim::TFrameParams& p) {
         p.tiltDegrees = 55.0f;
         p.distance = 7.5f;
       },
       true},
      // Far away and steep, the far dots are a few pixels across, most of
      // them the rim the blur mixes with the paper.
      {"tilted 60 degrees",
       [](pagesim::TFrameParams& p) {
         p.tiltDegrees = 60.0f;
         p.turnDegrees = 25.0f;
         p.distance = 13.0f;
       },
       true},
      {"tilted 65 degrees, turned the other way, far away", SteepAndFar, true},
      {"tilted 65 degrees, turned, at arm's length", SteepAtArmsLength, true},
      // Bowed sheets seen from below: the quarter dot leaves the top edge's
      // chord across the rows.
      {"bowed 3 % away and tilted 30 degrees",
       [](pagesim::TFrameParams& p) {
         p.bow = -0.03f;
         p.tiltDegrees = 30.0f;
         p.turnDegrees = -15.0f;
       },
       true},
      {"bowed 3 % towards and tilted 35 degrees",
       [](pagesim::TFrameParams& p) {
         p.bow = 0.03f;
         p.tiltDegrees = 35.0f;
       },
       true},
      {"bowed 3 % away and tilted 35 degrees",
       [](pagesim::TFrameParams& p) {
         p.bow = -0.03f;
         p.tiltDegrees = 35.0f;
         p.turnDegrees = 25.0f;
       },
       true},
      {"warm lamp", Warm, true},
      {"warm lamp among red clutter",
       [](pagesim::TFrameParams& p) {
         Warm(p);
         p.clutter = pagesim::DefaultClutter();
       },
       true},
      {"cool daylight", Cool, true},
      // Warm and dim light at steep poses: the frame's own cast and noise
      // must not pass for red.
      {"warm lamp, tilted 65 degrees at arm's length",
       [](pagesim::TFrameParams& p) {
         Warm(p);
         SteepAtArmsLength(p);
       },
       true},
      {"warm lamp, tilted 65 degrees far away",
       [](pagesim::TFrameParams& p) {
         Warm(p);
         SteepAndFar(p);
       },
       true},
      {"dim and noisy, tilted 65 degrees at arm's length",
       [](pagesim::TFrameParams& p) {
         DimAndNoisy(p);
         SteepAtArmsLength(p);
       },
       true},
      {"dim and noisy, tilted 65 degrees far away",
       [](pagesim::TFrameParams& p) {
         DimAndNoisy(p);
         SteepAndFar(p);
       },
       true},
      {"dim and noisy, tilted 60 degrees",
       [](pagesim::TFrameParams& p) {
         DimAndNoisy(p);
         p.tiltDegrees = 60.0f;
         p.turnDegrees = 25.0f;
         p.distance = 13.0f;
       },
       true},
      {"cool daylight, tilted 65 degrees far away",
       [](pagesim::TFrameParams& p) {
         Cool(p);
         SteepAndFar(p);
       },
       true},
      // A red jumper beside the page: its red must not lift the threshold
      // over the dots'.
      {"a red jumper beside the page", RedJumper, true},
      {"a red jumper beside a steep far page",
       [](pagesim::TFrameParams& p) {
         RedJumper(p);
         SteepAndFar(p);
       },
       true},
      {"a hand's shadow across the page",
       [](pagesim::TFrameParams& p) {
         p.shadowLight = 0.5f;
         p.shadowX0 = 380.0f;
         p.shadowY0 = 0.0f;
         p.shadowX1 = 260.0f;
         p.shadowY1 = 480.0f;
       },
       true},
      {"dim and noisy", DimAndNoisy, true},
      {"red dots from an office printer",
       [](pagesim::TFrameParams& p) {
         p.dotColour[0] = 222;
         p.dotColour[1] = 72;
         p.dotColour[2] = 48;
       },
       true},
      {"office red dots on a steep page",
       [](pagesim::TFrameParams& p) {
         p.dotColour[0] = 222;
         p.dotColour[1] = 72;
         p.dotColour[2] = 48;
         p.tiltDegrees = 65.0f;
         p.distance = 13.0f;
       },
       true},
      {"orange dots on a steep far page",
       [](pagesim::TFrameParams& p) {
         p.dotColour[0] = 240;
         p.dotColour[1] = 150;
         p.dotColour[2] = 45;
         p.tiltDegrees = 65.0f;
         p.distance = 16.0f;
       },
       false},
      {"pink dots on a steep page",
       [](pagesim::TFrameParams& p) {
         p.dotColour[0] = 235;
         p.dotColour[1] = 115;
         p.dotColour[2] = 165;
         p.tiltDegrees = 65.0f;
         p.distance = 13.0f;
       },
       false},
      {"orange dots",
       [](pagesim::TFrameParams& p) {
         p.dotColour[0] = 240;
         p.dotColour[1] = 150;
         p.dotColour[2] = 45;
       },
       false},
      {"pink dots",
       [](pagesim::TFrameParams& p) {
         p.dotColour[0] = 235;
         p.dotColour[1] = 115;
         p.dotColour[2] = 165;
       },
       false},
      {"a far page behind the one held up",
       [](pagesim::TFrameParams& p) {
         p.otherPage = &farPage;
         p.offsetX = -1.3f;
       },
       true},
      {"a room without a page",
       [](pagesim::TFrameParams& p) {
         p.drawPage = false;
         p.clutter = pagesim::DefaultClutter();
       },
       false},
      {"a warm room without a page",
       [](pagesim::TFrameParams& p) {
         Warm(p);
         p.drawPage = false;
         p.clutter = pagesim::DefaultClutter();
       },
       false},
  };
  for (const TPhotoCase& c : cases) {
    pagesim::TFrameParams params = HeldPage();
    c.change(params);
    TFinder finder;
    finder.Find(params);
    std::printf("%-52s fit %.4f blobs %d\n", c.name, double(finder.pose.fitError), finder.detector->blobCount);
    EXPECT_EQ(finder.pose.FoundThisFrame(), c.found) << c.name << ": fit " << finder.pose.fitError;
    if (c.found && finder.pose.FoundThisFrame()) {
      EXPECT_LT(finder.CornerMiss(), 1.5f) << c.name << ": fit " << finder.pose.fitError;
    }
  }
}

// The fit of the page whose dots lie at `dots` (frame pixels, as
// TSyntheticFrame has them) among the frame's blobs, as the search weighs
// it; kNoFit when a dot has no blob.
float FitAmongBlobs(const TDotDetector& detector, const float (&dots)[5][2]) {
  TVec2 found[5];
  for (int32 d = 0; d < 5; ++d) {
    float nearestDistance = 4.0f;
    bool seen = false;
    for (int32 k = 1; k <= detector.blobCount; ++k) {
      const TDotBlob& blob = detector.blobs[k];
      const float distance = std::hypot(blob.x * kFrameWidth - dots[d][0],
                                        float(kFrameHeight - 1) - blob.y * kFrameHeight - dots[d][1]);
      if (blob.rejected == 0 && distance < nearestDistance) {
        nearestDistance = distance;
        found[d] = TVec2{blob.x, blob.y};
        seen = true;
      }
    }
    if (!seen) {
      return TPagePose::kNoFit;
    }
  }
  const TVec2 candidate[4] = {found[0], found[2], found[3], found[4]};
  TPagePose pose;
  float fit = TPagePose::kNoFit;
  pose.TryQuad(fit, candidate, found[1], 5.0f, 6.0f);
  return fit;
}

// Two whole pages in view, each with its five dots and a good fit, the far
// small one fitting a little better than the near one held up (bowed): the
// near page is taken.
TEST(HardPagePhotos, OfTwoPagesInViewTheNearOneHeldUpIsTaken) {
  const struct {
    const char* name;
    float nearBow, nearTilt, nearTurn;
    float farDistance, farX, farY, farRoll;
  } cases[] = {
      {"bowed 3 % towards, a page behind", 0.03f, 20.0f, 10.0f, 22.0f, 5.2f, 0.0f, -8.0f},
      {"bowed 3 % away, a page behind", -0.03f, 20.0f, 10.0f, 22.0f, 5.2f, 0.0f, -8.0f},
      {"bowed away and tilted, a rolled page behind", -0.03f, 25.0f, 5.0f, 26.0f, 6.2f, 0.5f, 10.0f},
      {"bowed towards, a page far behind", 0.03f, 20.0f, 10.0f, 28.0f, 6.5f, 1.5f, 0.0f},
  };
  for (const auto& c : cases) {
    pagesim::TFrameParams nearPage = HeldPage();
    nearPage.offsetX = -1.6f;
    nearPage.distance = 9.5f;
    nearPage.bow = c.nearBow;
    nearPage.tiltDegrees = c.nearTilt;
    nearPage.turnDegrees = c.nearTurn;
    pagesim::TFrameParams farPage = HeldPage();
    farPage.distance = c.farDistance;
    farPage.offsetX = c.farX;
    farPage.offsetY = c.farY;
    farPage.rollDegrees = c.farRoll;
    farPage.ink = TArray<pagesim::TInkShape>();
    // Where the far page's dots go: the same page rendered alone.
    pagesim::TSyntheticFrame farAlone;
    pagesim::RenderFrame(farPage, farAlone);

    nearPage.otherPage = &farPage;
    TFinder both;
    both.Find(nearPage);
    const float nearFit = FitAmongBlobs(*both.detector, both.frame.dots);
    const float farFit = FitAmongBlobs(*both.detector, farAlone.dots);
    std::printf("%-48s near fit %.4f far fit %.4f\n", c.name, double(nearFit), double(farFit));
    // Both pages whole and fitting well, the far one better: the frame's
    // best fit is the far page's.
    EXPECT_EQ(both.detector->blobCount, 10) << c.name;
    EXPECT_LT(nearFit, TPagePose::kMaxAcceptedFit) << c.name;
    EXPECT_LT(farFit, nearFit) << c.name;
    EXPECT_FLOAT_EQ(both.pose.fitError, farFit) << c.name;
    // The page taken is the near one.
    ASSERT_TRUE(both.pose.FoundThisFrame()) << c.name;
    EXPECT_LT(both.CornerMiss(), 1.5f) << c.name;
  }
}

// The dots are judged by the colour they were printed in, whatever the
// light: the game's red and an office printer's orange-red are found, and
// dots printed orange or pink (a printer short of one ink) are not, under a
// warm lamp, cool daylight, white light and dim light, held up and steep.
// The share of green or blue in the dots' red is printed, the least and
// the most of the five dots.
TEST(HardPagePhotos, DotsAreJudgedByTheirOwnColourUnderEveryLight) {
  const struct {
    const char* name;
    uint8 colour[3];
    bool found;
  } inks[] = {{"game red", {214, 38, 44}, true},
              {"office red", {222, 72, 48}, true},
              {"orange", {240, 150, 45}, false},
              {"pink", {235, 115, 165}, false}};
  const struct {
    const char* name;
    void (*apply)(pagesim::TFrameParams&);
  } lights[] = {{"white light", [](pagesim::TFrameParams&) {}},
                {"warm lamp", Warm},
                {"cool daylight", Cool},
                {"dim and noisy", DimAndNoisy}};
  const struct {
    const char* name;
    void (*apply)(pagesim::TFrameParams&);
  } poses[] = {{"held", [](pagesim::TFrameParams&) {}}, {"steep", SteepAtArmsLength}};
  for (const auto& pose : poses) {
    for (const auto& light : lights) {
      for (const auto& ink : inks) {
        pagesim::TFrameParams params = HeldPage();
        pose.apply(params);
        light.apply(params);
        for (int32 c = 0; c < 3; ++c) {
          params.dotColour[c] = ink.colour[c];
        }
        TFinder finder;
        finder.Find(params);
        const std::string name = std::string(ink.name) + ", " + light.name + ", " + pose.name;
        // Each dot's blob: the one whose centre lies nearest the dot.
        float least = 1.0f, most = 0.0f;
        for (const auto& dot : finder.frame.dots) {
          const TDotBlob* nearest = nullptr;
          float nearestDistance = 4.0f;
          for (int32 k = 1; k <= finder.detector->blobCount; ++k) {
            const TDotBlob& blob = finder.detector->blobs[k];
            const float d = std::hypot(blob.x * kFrameWidth - dot[0],
                                       float(kFrameHeight - 1) - blob.y * kFrameHeight - dot[1]);
            if (d < nearestDistance) {
              nearestDistance = d;
              nearest = &blob;
            }
          }
          if (nearest != nullptr && nearest->redSum > 0.0f) {
            const float share = nearest->otherSum / nearest->redSum;
            least = std::fmin(least, share);
            most = std::fmax(most, share);
          }
        }
        if (least > most) {
          std::printf("%-36s no dot red enough to be a blob\n", name.c_str());
        } else {
          std::printf("%-36s share %.2f-%.2f fit %.4f\n", name.c_str(), double(least), double(most),
                      double(finder.pose.fitError));
        }
        EXPECT_EQ(finder.pose.FoundThisFrame(), ink.found) << name << ": fit " << finder.pose.fitError;
        if (ink.found && finder.pose.FoundThisFrame()) {
          EXPECT_LT(finder.CornerMiss(), 1.5f) << name;
        }
      }
    }
  }
}

// The ink of a page photographed with the game's own print on it: the
// rectified page thresholded, then looked at where the print is (no ink
// there) and along the drawn strokes (ink all along).
struct TInkCase {
  const char* name;
  float light;
  float shadow;  // light left in the shadow, 1 for none
  float noise;
  bool deeper;   // printed by a printer that lays its inks on thicker
};

// A marker turned by the angle in degrees.
TMarker Mark(int32 type, float x, float y, float angleDegrees = 0.0f, int32 height0 = 0, int32 height1 = 0) {
  return leveltest::Marker(type, x, y, height0, height1, angleDegrees * 3.14159265f / 180.0f);
}

// A task page as the game prints it, with every kind of mark: the icons in
// their tints with their height labels (plain, signed, two to a ramp or an
// elevator, white on the star and the goal), turned icons, and a TEXT
// marker's hint; the frame's dots and jump guide. Marks sit in the bands
// the pens leave free. Null when the built data cannot be read.
const TArray<uint8>* PrintedTaskPage() {
  static const TArray<uint8> sheet = [] {
    TTask task;
    task.name = "Cloud Steps";
    task.continue_ = "RAIN42";
    const TMarker marks[] = {
        Mark(MARKER_PLATFORM_ABS, 0.12f, 0.1f, 0.0f, 3),
        Mark(MARKER_PLATFORM_REL, 0.3f, 0.1f, 0.0f, -2),
        Mark(MARKER_PLATFORM_RAMP_ABS, 0.5f, 0.11f, 20.0f, 1, 4),
        Mark(MARKER_PLATFORM_RAMP_REL, 0.7f, 0.11f, 160.0f, 2, -1),
        Mark(MARKER_ELEVATOR, 0.88f, 0.1f, 0.0f, 1, 12),
        Mark(MARKER_STAR, 0.15f, 0.2f, 0.0f, 5),
        Mark(MARKER_GOAL, 0.35f, 0.2f, 0.0f, 7),
        Mark(MARKER_ENEMY, 0.55f, 0.2f, 30.0f),
        Mark(MARKER_BUTTERFLY, 0.72f, 0.2f),
        Mark(MARKER_ARROW, 0.88f, 0.2f, -45.0f),
        Mark(MARKER_PLAYER, 0.12f, 0.92f),
        Mark(MARKER_PLATFORM_RAMP_REL, 0.85f, 0.91f, 0.0f, 10, 3),
        Mark(MARKER_TEXT, 0.5f, 0.9f),
    };
    for (const TMarker& m : marks) {
      task.markers.markers[task.markers.count++] = m;
    }
    task.markers.markers[task.markers.count - 1].text = "Jump across";
    pagesim::TTaskPrint print;
    std::string problem;
    TArray<uint8> printed;
    if (print.Load((std::string(ZEPHRANE_BUILD_DIR) + "/bin/Data/").c_str(), &problem)) {
      print.Print(task, printed);
    } else {
      std::printf("no task print: %s\n", problem.c_str());
    }
    return printed;
  }();
  return sheet.IsEmpty() ? nullptr : &sheet;
}

// The same page from a printer that lays every ink on half as thick again:
// the light yellow comes out the deep yellow of a sunflower, the cyan and
// the peach a shade stronger.
const TArray<uint8>* DeeplyPrintedTaskPage() {
  static const TArray<uint8> sheet = [] {
    TArray<uint8> deeper;
    if (const TArray<uint8>* plain = PrintedTaskPage()) {
      deeper = *plain;
      for (uint8& v : deeper) {
        v = uint8(std::max(0, 255 - (255 - int32(v)) * 3 / 2));
      }
    }
    return deeper;
  }();
  return sheet.IsEmpty() ? nullptr : &sheet;
}

TArray<pagesim::TInkShape> FeltTipStrokesAndALoop() {
  // Black, blue, green and red felt-tips, across the middle of the page.
  const uint8 pens[4][3] = {{28, 28, 34}, {35, 45, 150}, {30, 110, 50}, {170, 30, 40}};
  TArray<pagesim::TInkShape> ink;
  pagesim::TInkShape& loop = ink.AppendNew();
  loop.kind = pagesim::TInkShape::kRing;
  loop.x0 = 0.45f;
  loop.y0 = 0.8f;
  loop.radius = 0.075f;
  loop.width = 0.012f;
  for (int32 k = 0; k < 4; ++k) {
    pagesim::TInkShape& stroke = ink.AppendNew();
    stroke.kind = pagesim::TInkShape::kStroke;
    stroke.x0 = 0.12f;
    stroke.x1 = 0.88f;
    stroke.y0 = stroke.y1 = 0.3f + 0.13f * float(k);
    stroke.width = 0.015f;
    for (int32 c = 0; c < 3; ++c) {
      stroke.colour[c] = pens[k][c];
    }
  }
  return ink;
}

TEST(HardPagePhotos, ThePrintIsPaperAndEveryPenIsInk) {
  const TInkCase cases[] = {
      {"bright", 1.0f, 1.0f, 2.0f, false},
      {"room light", 0.7f, 1.0f, 2.0f, false},
      {"dim", 0.4f, 1.0f, 3.0f, false},
      {"a hand's shadow", 1.0f, 0.5f, 2.0f, false},
      {"a deep shadow", 0.9f, 0.4f, 2.0f, false},
      {"deep print, bright", 1.0f, 1.0f, 2.0f, true},
      {"deep print, dim", 0.4f, 1.0f, 3.0f, true},
      {"deep print, a hand's shadow", 1.0f, 0.5f, 2.0f, true},
  };
  constexpr int32 kSize = 1024;
  for (const TInkCase& c : cases) {
    const TArray<uint8>* sheet = c.deeper ? DeeplyPrintedTaskPage() : PrintedTaskPage();
    ASSERT_NE(sheet, nullptr);
    pagesim::TFrameParams params = HeldPage();
    params.printedPage = sheet->Data();
    params.ink = FeltTipStrokesAndALoop();
    params.lightHigh = c.light;
    params.lightLow = 0.75f * c.light;
    params.noise = c.noise;
    params.shadowLight = c.shadow;
    params.shadowX0 = 400.0f;
    params.shadowY0 = 0.0f;
    params.shadowX1 = 250.0f;
    params.shadowY1 = 480.0f;
    TFinder finder;
    finder.Find(params);
    ASSERT_TRUE(finder.pose.FoundThisFrame()) << c.name;
    TArray<uint32> page;
    ASSERT_TRUE(pagesim::RectifyPage(finder.pose, finder.buffer.Data(), kFrameWidth, kFrameHeight, kSize, page));
    auto thresholder = std::make_unique<TInkThresholder>();
    thresholder->Init(kSize, kSize);
    TArray<uint8> mask;
    mask.SetCount(kSize * kSize);
    thresholder->Process(page, mask);
    auto inkAt = [&](float s, float t) {
      const int32 x = int32(s * kSize), y = int32(t * kSize);
      return mask[y * kSize + x] == 0;
    };
    const float aspect = 4.8f / 4.0f;
    // Within a stroke's or the loop's width of the drawn ink.
    auto nearInk = [&](float s, float t) {
      bool near = false;
      for (const pagesim::TInkShape& shape : params.ink) {
        if (shape.kind == pagesim::TInkShape::kStroke) {
          near = near || (std::fabs(t - shape.y0) * aspect < shape.width && s > shape.x0 - 0.02f &&
                          s < shape.x1 + 0.02f);
        } else {
          const float d = std::hypot(s - shape.x0, (t - shape.y0) * aspect);
          near = near || std::fabs(d - shape.radius) < shape.width;
        }
      }
      return near;
    };

    // Wherever the game printed inside the drawing area (a printed pixel
    // within two of the sheet's pixels), away from the dots' disks, the
    // mask is paper.
    int32 printed = 0, printInk = 0;
    for (int32 y = 0; y < kSize; ++y) {
      for (int32 x = 0; x < kSize; ++x) {
        const float s = (float(x) + 0.5f) / kSize, t = (float(y) + 0.5f) / kSize;
        const int32 column = int32(20.0f + s * 750.0f), row = int32(104.0f + t * 900.0f);
        bool print = false;
        for (int32 dy = -2; dy <= 2 && !print; ++dy) {
          for (int32 dx = -2; dx <= 2 && !print; ++dx) {
            const int32 cx = column + dx, cy = row + dy;
            if (cx >= 0 && cy >= 0 && cx < pagesim::kPrintedWidth && cy < pagesim::kPrintedHeight) {
              const uint8* p = &(*sheet)[(cy * pagesim::kPrintedWidth + cx) * 3];
              print = p[0] < 250 || p[1] < 250 || p[2] < 250;
            }
          }
        }
        bool dot = false;
        const float dots[5][2] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        for (const auto& d : dots) {
          dot = dot || std::hypot(s - d[0], (t - d[1]) * aspect) < 0.04f;
        }
        if (print && !dot && !nearInk(s, t)) {
          ++printed;
          printInk += mask[y * kSize + x] == 0 ? 1 : 0;
        }
      }
    }
    // Where a shadow's edge runs across a deeply printed mark, the paper
    // level of the one block the edge runs through is the bright side's,
    // and a speck of the mark's rim may go dark enough (a dozen pixels, far
    // below a region); nowhere else.
    EXPECT_GT(printed, 20000) << c.name;
    EXPECT_LE(printInk, c.deeper && c.shadow < 1.0f ? 12 : 0) << c.name;

    // Along the middle of every stroke: ink. Where a pale pen crosses the
    // shadow's edge the paper level of the one block the edge runs through
    // is the shadow's, and a pixel or two of the pen may go; no more.
    for (const pagesim::TInkShape& stroke : params.ink) {
      if (stroke.kind != pagesim::TInkShape::kStroke) {
        continue;
      }
      int32 missing = 0;
      for (float s = stroke.x0 + 0.01f; s < stroke.x1 - 0.01f; s += 0.002f) {
        missing += inkAt(s, stroke.y0) ? 0 : 1;
      }
      EXPECT_LE(missing, c.shadow < 1.0f ? 3 : 0) << c.name << " pen " << int(stroke.colour[0]) << ","
                                                  << int(stroke.colour[1]) << "," << int(stroke.colour[2]);
    }

    // The regions: the four strokes and the loop, nothing from the print or
    // the shadow, the loop's inside paper.
    TOutline root;
    FindPageRegions(mask.Data(), kSize, kSize, root);
    EXPECT_EQ(root.children.Count(), 5) << c.name;
    for (const TOutline& region : root.children) {
      EXPECT_TRUE(region.children.IsEmpty()) << c.name;
    }

    // Nothing else is ink: no band along the shadow's edge, no speckle
    // (every other pixel looked at).
    int32 stray = 0;
    for (int32 y = 0; y < kSize; y += 2) {
      for (int32 x = 0; x < kSize; x += 2) {
        const float s = (float(x) + 0.5f) / kSize, t = (float(y) + 0.5f) / kSize;
        stray += (!nearInk(s, t) && mask[y * kSize + x] == 0) ? 1 : 0;
      }
    }
    // Where the shadow's edge meets the page's border a sliver may be
    // taken for ink (a few hundred pixels, far below a region); a band
    // along the edge would be thousands.
    EXPECT_LE(stray, 100) << c.name;
  }
}

// Loops drawn with a marker pen 30 to 40 pixels wide, left open by a gap
// of 10 to 25 pixels, a square inside: once the gap is closed the loop
// holds the square.
TEST(HardPagePhotos, FatMarkerLoopsWithGapsAreClosed) {
  const struct {
    float width, gap;
    bool round;
  } cases[] = {{30, 10, false}, {30, 25, false}, {35, 15, false}, {40, 10, false}, {40, 20, false},
               {40, 25, false}, {30, 15, true},  {35, 20, true},  {40, 25, true}};
  for (const auto& c : cases) {
    TTestMask mask;
    const int32 w = int32(c.width);
    if (c.round) {
      // A round loop broken at its top, drawn as short round-ended strokes.
      const float cx = 480.0f, cy = 500.0f, r = 300.0f;
      const float half = (c.gap + c.width) / 2.0f / r;
      const int32 steps = 72;
      for (int32 i = 0; i < steps; ++i) {
        const float a0 = -1.5707963f + half + (6.2831853f - 2.0f * half) * float(i) / steps;
        const float a1 = -1.5707963f + half + (6.2831853f - 2.0f * half) * float(i + 1) / steps;
        mask.Stroke(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1),
                    c.width);
      }
    } else {
      mask.Frame(200, 200, 760, 760, w);
      mask.Rect(480 - int32(c.gap) / 2, 200, 480 - int32(c.gap) / 2 + int32(c.gap) - 1, 200 + w - 1, 0);
    }
    mask.Rect(430, 430, 530, 530);
    TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
    outliner.CloseGaps();
    TOutline root;
    outliner.FindOutlines(root);
    const std::string name = "width " + std::to_string(w) + " gap " + std::to_string(int(c.gap)) +
                             (c.round ? " round" : " square");
    ASSERT_EQ(root.children.Count(), 1) << name;
    EXPECT_EQ(root.children[0].children.Count(), 1) << name;
  }
}

}  // namespace
