#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "capture/DotDetector.h"
#include "capture/PagePose.h"
#include "core/Settings.h"

namespace {

constexpr int32 kW = TDotDetector::kWidth;
constexpr int32 kH = TDotDetector::kHeight;

// A frame in the detector's layout, grey background, shapes painted red.
struct TFrame {
  TArray<uint8> rgb;

  TFrame() {
    rgb.SetCount(kW * kH * 3);
    for (int32 i = 0; i < kW * kH; ++i) {
      rgb[i * 3 + 0] = 120;
      rgb[i * 3 + 1] = 118;
      rgb[i * 3 + 2] = 110;
    }
  }
  void Red(int32 x, int32 y, uint32 colour = 0xDC1E23u) {
    if (x >= 0 && x < kW && y >= 0 && y < kH) {
      rgb[(y * kW + x) * 3 + 0] = uint8(colour >> 16);
      rgb[(y * kW + x) * 3 + 1] = uint8(colour >> 8);
      rgb[(y * kW + x) * 3 + 2] = uint8(colour);
    }
  }
  void Disk(float cx, float cy, float r, uint32 colour = 0xDC1E23u) {
    for (int32 y = int32(cy - r) - 1; y <= int32(cy + r) + 1; ++y) {
      for (int32 x = int32(cx - r) - 1; x <= int32(cx + r) + 1; ++x) {
        if (std::hypot(x - cx, y - cy) <= r) {
          Red(x, y, colour);
        }
      }
    }
  }
  void Box(int32 x0, int32 y0, int32 x1, int32 y1) {
    for (int32 y = y0; y <= y1; ++y) {
      for (int32 x = x0; x <= x1; ++x) {
        Red(x, y);
      }
    }
  }
};

class DotDetectorTest : public ::testing::Test {
 protected:
  std::unique_ptr<TDotDetector> detector = std::make_unique<TDotDetector>();
};

TEST_F(DotDetectorTest, FindsRoundDotsWithTheirCentresAndRadii) {
  TFrame frame;
  const float dots[3][3] = {{100.0f, 80.0f, 9.0f}, {400.5f, 300.0f, 6.0f}, {600.0f, 440.0f, 12.0f}};
  for (const auto& d : dots) {
    frame.Disk(d[0], d[1], d[2]);
  }
  detector->Detect(frame.rgb);
  ASSERT_EQ(detector->blobCount, 3);
  for (int32 k = 1; k <= 3; ++k) {
    const TDotBlob& blob = detector->blobs[k];
    EXPECT_EQ(blob.rejected, 0);
    EXPECT_NEAR(blob.x * kW, dots[k - 1][0], 0.5f);
    EXPECT_NEAR(blob.y * kH, dots[k - 1][1], 0.5f);
    // The enclosing radius grows by halves, so it lands a little inside.
    EXPECT_NEAR(blob.radius * kW, dots[k - 1][2], 0.25f * dots[k - 1][2]);
  }
}

TEST_F(DotDetectorTest, FragmentsStartingWithinTenPixelsJoinTheBlob) {
  // Blob A covers columns and rows 100..119; fragment B starts at the given
  // offset from A's last row or column.
  const struct {
    const char* name;
    int32 x0, y0;
    int32 blobs;
  } cases[] = {
      {"10 rows below", 100, 129, 1},
      {"11 rows below", 100, 130, 2},
      {"10 columns right", 129, 100, 1},
      {"11 columns right", 130, 100, 2},
      {"10 rows below, 10 columns right", 129, 129, 1},
      {"10 rows below, 11 columns right", 130, 129, 2},
  };
  for (const auto& c : cases) {
    TFrame frame;
    frame.Box(100, 100, 119, 119);
    frame.Box(c.x0, c.y0, c.x0 + 5, c.y0 + 5);
    detector->Detect(frame.rgb);
    EXPECT_EQ(detector->blobCount, c.blobs) << c.name;
    if (c.blobs == 1) {
      EXPECT_EQ(detector->blobs[1].pixelCount, 400 + 36) << c.name;
    }
  }
}

TEST_F(DotDetectorTest, RejectsSpecksRingsAndLines) {
  TFrame frame;
  frame.Disk(100.0f, 100.0f, 10.0f);  // a dot: kept
  frame.Red(300, 50);                  // one pixel: radius below 1
  for (int32 a = 0; a < 720; ++a) {    // a thin ring: its circle is mostly empty
    const float angle = float(a) * 3.1415927f / 360.0f;
    frame.Red(int32(std::lround(400 + 40 * std::cos(angle))), int32(std::lround(300 + 40 * std::sin(angle))));
  }
  frame.Box(100, 400, 300, 400);  // a line one pixel thick
  detector->Detect(frame.rgb);
  ASSERT_EQ(detector->blobCount, 4);
  int32 kept = 0;
  for (int32 k = 1; k <= detector->blobCount; ++k) {
    const TDotBlob& blob = detector->blobs[k];
    if (blob.rejected == 0) {
      ++kept;
      EXPECT_NEAR(blob.x * kW, 100.0f, 0.5f);
    }
    if (blob.pixelCount == 1) {
      EXPECT_FLOAT_EQ(blob.radius * kW, 0.0001f);
      EXPECT_EQ(blob.rejected, 1);
    }
  }
  EXPECT_EQ(kept, 1);
}

TEST_F(DotDetectorTest, AnAllBlackFrameIsOneBlob) {
  TArray<uint8> black;
  black.SetCount(kW * kH * 3);
  detector->Detect(black);
  ASSERT_EQ(detector->blobCount, 1);
  EXPECT_EQ(detector->blobs[1].pixelCount, kW * kH);
}

TEST_F(DotDetectorTest, AFrameOfTheWrongSizeHasNoBlobs) {
  TFrame frame;
  frame.Disk(100.0f, 100.0f, 10.0f);
  detector->Detect(frame.rgb);
  ASSERT_EQ(detector->blobCount, 1);
  detector->Detect(frame.rgb.Data(), frame.rgb.Count() - 3);
  EXPECT_EQ(detector->blobCount, 0);
}

TEST_F(DotDetectorTest, AFillStackOverflowKeepsTheBlobsFoundSoFar) {
  // A dot, then a red lattice with one-pixel holes: every full column of
  // the lattice queues a run start in each of its neighbours' rows, far more
  // than the fill stack holds.
  TFrame frame;
  frame.Disk(320.0f, 30.0f, 10.0f);
  int32 lattice = 0;
  for (int32 y = 100; y < kH; ++y) {
    for (int32 x = 0; x < kW; ++x) {
      if (x % 2 == 0 || y % 2 == 0) {
        frame.Red(x, y);
        ++lattice;
      }
    }
  }
  detector->Detect(frame.rgb);
  ASSERT_EQ(detector->blobCount, 2);
  EXPECT_EQ(detector->blobs[1].rejected, 0);
  EXPECT_NEAR(detector->blobs[1].x * kW, 320.0f, 0.5f);
  EXPECT_NEAR(detector->blobs[1].y * kH, 30.0f, 0.5f);
  EXPECT_GT(detector->blobs[2].pixelCount, 0);
  EXPECT_LT(detector->blobs[2].pixelCount, lattice);
}

TEST_F(DotDetectorTest, TheRedFactorComesFromTheSettings) {
  // A white wall is redder than the dot until green and blue count against
  // it; factors far out of range still leave every value within a byte.
  TFrame frame;
  for (uint8& v : frame.rgb) {
    v = 230;
  }
  frame.Disk(320.0f, 240.0f, 10.0f);
  TSettings& settings = TSettings::Instance();
  const int32 saved = settings.featureRedFactor;
  const struct {
    int32 factor;
    bool dotAlone;
  } cases[] = {{60, true}, {0, false}, {2147483647, false}, {-2147483647, false}};
  for (const auto& c : cases) {
    settings.featureRedFactor = c.factor;
    detector->Detect(frame.rgb);
    ASSERT_EQ(detector->blobCount, 1) << "factor " << c.factor;
    EXPECT_EQ(detector->blobs[1].pixelCount < 1000, c.dotAlone) << "factor " << c.factor;
  }
  settings.featureRedFactor = saved;
}

TEST_F(DotDetectorTest, PrintedColoursStrongInRedAreNotRed) {
  // Disks of printed colours beside a red dot on white paper, as a camera
  // sees them: only the dot is a blob. Yellow and magenta are
  // strong in red and in one of green and blue, and used to pass.
  const struct {
    const char* name;
    uint32 colour;
  } cases[] = {{"light yellow", 0xEBE838u}, {"deep yellow", 0xEBC400u},
               {"magenta", 0xD828C8u},      {"peach", 0xEBCDA8u},      {"light cyan", 0xCFE8E0u}};
  for (const auto& c : cases) {
    TFrame frame;
    for (uint8& v : frame.rgb) {
      v = 225;
    }
    frame.Disk(300.0f, 240.0f, 8.0f);
    frame.Disk(340.0f, 240.0f, 12.0f, c.colour);
    detector->Detect(frame.rgb);
    ASSERT_EQ(detector->blobCount, 1) << c.name;
    EXPECT_NEAR(detector->blobs[1].x * kW, 300.0f, 0.5f) << c.name;
  }
}

TEST_F(DotDetectorTest, StopsLabellingAfter254BlobsInAFrameFullOfSpecks) {
  // Specks every 12 pixels, beyond the merging distance: about 2000 of them.
  TFrame frame;
  for (int32 y = 2; y < kH; y += 12) {
    for (int32 x = 2; x < kW; x += 12) {
      frame.Box(x, y, x + 1, y + 1);
    }
  }
  // Round dots at the bottom of the frame, far past the label limit.
  frame.Disk(100.0f, 470.0f, 6.0f);
  detector->Detect(frame.rgb);
  EXPECT_EQ(detector->blobCount, TDotDetector::kMaxLabels);
  for (int32 k = 1; k <= detector->blobCount; ++k) {
    ASSERT_EQ(detector->blobs[k].pixelCount, 4) << "blob " << k;
  }
  // No label wrapped to the reserved bytes: every labelled pixel belongs to
  // one of the records, and the specks past the limit stay unlabelled.
  int32 labelled = 0, unlabelled = 0;
  for (const uint8 v : detector->labels) {
    labelled += (v != TDotDetector::kBackground && v != TDotDetector::kUnlabelled) ? 1 : 0;
    unlabelled += v == TDotDetector::kUnlabelled ? 1 : 0;
  }
  EXPECT_EQ(labelled, 254 * 4);
  EXPECT_GT(unlabelled, 0);

  // The pose search copes with what there is.
  TPagePose pose;
  EXPECT_FALSE(pose.Search(*detector, 5.0f, 6.0f));
  EXPECT_FALSE(pose.HasFit());
}

}  // namespace
