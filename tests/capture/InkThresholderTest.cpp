#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "capture/InkThresholder.h"
#include "core/Memory.h"
#include "tools/pagesim/ImageFiles.h"

namespace {

struct TBin {
  int32 value;
  double count;
};

struct TThresholdCase {
  const char* name;
  std::vector<TBin> bins;
  int32 expected;
};

TEST(ChooseThreshold, Cases) {
  const TThresholdCase cases[] = {
      {"empty histogram", {}, -1},
      {"only zeros", {{0, 50}}, 0},
      {"one grey value sits at the threshold", {{200, 50}}, 199},
      {"only white", {{255, 7}}, 254},
      // Zero variance on both sides everywhere: Otsu 0, no minimum-error
      // split, the mean 0 is not above first, so the midpoint.
      {"black and white only", {{0, 10}, {255, 10}}, 127},
      // Two neighbouring bins: one split, no minimum-error split.
      {"two neighbours", {{100, 5}, {101, 5}}, 100},
      // Two spread classes: both criteria take the first of the equal splits.
      {"two clusters", {{50, 10}, {51, 10}, {52, 10}, {200, 10}, {201, 10}, {202, 10}}, 52},
  };
  for (const auto& c : cases) {
    double histogram[256] = {};
    for (const TBin& bin : c.bins) {
      histogram[bin.value] = bin.count;
    }
    EXPECT_EQ(ChooseThreshold(histogram), c.expected) << c.name;
  }
}

TEST(ChooseThreshold, SplitsTwoNoisyPeaksBetweenThem) {
  // Ink around 40 and paper around 210, paper far more common.
  double histogram[256] = {};
  for (int32 i = 0; i < 256; ++i) {
    const double ink = 500.0 * std::exp(-0.5 * std::pow((i - 40) / 12.0, 2));
    const double paper = 20000.0 * std::exp(-0.5 * std::pow((i - 210) / 10.0, 2));
    histogram[i] = std::floor(ink + paper);
  }
  const int32 t = ChooseThreshold(histogram);
  EXPECT_GT(t, 70);
  EXPECT_LT(t, 185);
}

// A page image in the read-back layout: 32-bit words, bytes blue, green, red,
// alpha in memory.
uint32 Bgra(int32 r, int32 g, int32 b) { return 0xFF000000u | uint32(r) << 16 | uint32(g) << 8 | uint32(b); }

class InkThresholderTest : public ::testing::Test {
 protected:
  void SetUp() override { g_assertFailed = 0; }
  void TearDown() override { g_assertFailed = 0; }

  std::unique_ptr<TInkThresholder> Make(int32 size) {
    auto t = std::make_unique<TInkThresholder>();
    t->Init(size, size);
    return t;
  }
};

TEST_F(InkThresholderTest, UniformPagesComeOutAllPaper) {
  const struct {
    const char* name;
    uint32 colour;
    int32 threshold;
  } cases[] = {{"white", Bgra(255, 255, 255), 253}, {"black", Bgra(0, 0, 0), 0}};
  for (const auto& c : cases) {
    auto t = Make(256);
    TArray<uint32> pixels;
    pixels.SetCount(256 * 256);
    for (uint32& p : pixels) {
      p = c.colour;
    }
    TArray<uint8> mask;
    mask.SetCount(256 * 256);
    EXPECT_EQ(t->Process(pixels, mask), c.threshold) << c.name;
    int32 ink = 0;
    for (const uint8 v : mask) {
      ink += v == 0 ? 1 : 0;
    }
    EXPECT_EQ(ink, 0) << c.name;
  }
  EXPECT_EQ(g_assertFailed, 0);
}

TEST_F(InkThresholderTest, DotDisksSitAtTheCornersAndAQuarterAlongTheTop) {
  const int32 size = 256;
  auto t = Make(size);
  ASSERT_EQ(t->dotDiskCount, 5);
  auto contains = [&](int32 disk, int32 x, int32 y) {
    const TDotDisk& d = t->dotDisks[disk];
    for (int32 i = 0; i < d.count; ++i) {
      if (d.pixels[i] == y * size + x) {
        return true;
      }
    }
    return false;
  };
  EXPECT_EQ(t->dotDisks[0].radius, 10);
  EXPECT_EQ(Make(1024)->dotDisks[0].radius, 40);
  EXPECT_TRUE(contains(0, 10, 0));
  EXPECT_FALSE(contains(0, 11, 0));
  EXPECT_TRUE(contains(1, 64, 10));
  EXPECT_TRUE(contains(1, 54, 0));
  // Top right is centred on the last column, bottom right one column past it.
  EXPECT_TRUE(contains(2, size - 11, 0));
  EXPECT_FALSE(contains(4, size - 11, size - 1));
  EXPECT_TRUE(contains(4, size - 10, size - 1));
  EXPECT_TRUE(contains(3, 0, size - 11));
  for (int32 d = 0; d < 5; ++d) {
    for (int32 i = 0; i < t->dotDisks[d].count; ++i) {
      ASSERT_GE(t->dotDisks[d].pixels[i], 0);
      ASSERT_LT(t->dotDisks[d].pixels[i], size * size);
    }
  }
}

// A page lit from the left, paper falling from 250 to 110 across it, with
// three ink strokes (black, grey pencil, blue pen), the five red dots and a
// stroke running into the top-left dot.
struct TTestPage {
  int32 size;
  TArray<uint32> pixels;
  TArray<uint8> inkTruth;  // 1 where ink was drawn

  explicit TTestPage(int32 n) : size(n) {
    pixels.SetCount(n * n);
    inkTruth.SetCount(n * n);
    const float dotRadius = n * 25.0f / 1024.0f;
    const int32 dots[5][2] = {{0, 0}, {n / 4, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}};
    for (int32 y = 0; y < n; ++y) {
      for (int32 x = 0; x < n; ++x) {
        const float light = 250.0f - 140.0f * float(x) / float(n) - 20.0f * float(y) / float(n);
        float r = light, g = light * 0.98f, b = light * 0.95f;
        bool ink = false;
        bool red = false;
        for (const auto& d : dots) {
          if (std::hypot(float(x - d[0]), float(y - d[1])) <= dotRadius) {
            red = true;
          }
        }
        const int32 band = n / 16;
        if (y >= 3 * band && y < 4 * band && x >= band && x < n - band) {
          ink = true;  // black marker
          r = g = b = light * 0.12f;
        } else if (y >= 7 * band && y < 8 * band && x >= band && x < n - band) {
          ink = true;  // grey pencil
          r = g = b = light * 0.45f;
        } else if (x >= 5 * band && x < 6 * band && y >= 9 * band && y < n - band) {
          ink = true;  // blue pen
          r = light * 0.1f;
          g = light * 0.15f;
          b = light * 0.6f;
        } else if (x < band && y < 2 * band) {
          ink = !red;  // a stroke running into the top-left dot
          r = g = b = light * 0.12f;
        }
        if (red) {
          r = 215.0f * light / 250.0f;
          g = 40.0f;
          b = 45.0f;
        }
        pixels[y * n + x] = Bgra(int32(r), int32(g), int32(b));
        inkTruth[y * n + x] = ink ? 1 : 0;
      }
    }
  }
};

TEST_F(InkThresholderTest, FlattensLightingAndPaintsOutTheDots) {
  for (const int32 size : {1024, 256}) {
    TTestPage page(size);
    auto t = Make(size);
    TArray<uint8> mask;
    mask.SetCount(size * size);
    t->Process(page.pixels, mask);
    if (size == 1024) {
      pagesim::WritePng("thresholder-mask.png", size, size, 1, mask.Data());
    }

    // Inside the dot disks nothing is ink, whatever was drawn there.
    for (int32 d = 0; d < t->dotDiskCount; ++d) {
      for (int32 i = 0; i < t->dotDisks[d].count; ++i) {
        ASSERT_EQ(mask[t->dotDisks[d].pixels[i]], 255) << "size " << size << " disk " << d;
      }
    }
    // Everywhere else the mask follows the drawing, on the dim right side as
    // on the bright left, for all three pens.
    TArray<uint8> inDisk;
    inDisk.SetCount(size * size);
    for (int32 d = 0; d < t->dotDiskCount; ++d) {
      for (int32 k = 0; k < t->dotDisks[d].count; ++k) {
        inDisk[t->dotDisks[d].pixels[k]] = 1;
      }
    }
    int32 wrong = 0, inkPixels = 0;
    for (int32 i = 0; i < size * size; ++i) {
      if (inDisk[i]) {
        continue;
      }
      const bool ink = mask[i] == 0;
      wrong += ink != (page.inkTruth[i] == 1) ? 1 : 0;
      inkPixels += page.inkTruth[i];
    }
    EXPECT_GT(inkPixels, size * size / 10);
    EXPECT_EQ(wrong, 0) << "size " << size;
  }
}

TEST_F(InkThresholderTest, ArraysOfTheWrongSizeRaiseTheCheckFlagAndStayInBounds) {
  const int32 size = 256;
  TTestPage page(size);
  auto t = Make(size);

  // Larger arrays: processed over their first size * size elements.
  TArray<uint32> bigger = page.pixels;
  bigger.SetCount(size * size + 100);
  TArray<uint8> biggerMask;
  biggerMask.SetCount(size * size + 100);
  for (uint8& v : biggerMask) {
    v = 7;
  }
  EXPECT_GE(t->Process(bigger, biggerMask), 0);
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(biggerMask[size * size + 99], 7);
  TArray<uint8> exact;
  exact.SetCount(size * size);
  t->Process(page.pixels, exact);
  for (int32 i = 0; i < size * size; ++i) {
    ASSERT_EQ(biggerMask[i], exact[i]);
  }

  // Smaller arrays: no threshold, the mask that fits is blank paper.
  g_assertFailed = 0;
  TArray<uint32> smaller = page.pixels;
  smaller.SetCount(size * size - 1);
  TArray<uint8> mask;
  mask.SetCount(size * size);
  EXPECT_EQ(t->Process(smaller, mask), -1);
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  TArray<uint8> shortMask;
  shortMask.SetCount(10);
  EXPECT_EQ(t->Process(page.pixels, shortMask), -1);
  EXPECT_EQ(g_assertFailed, 1);
  for (const uint8 v : shortMask) {
    EXPECT_EQ(v, 255);
  }
}

}  // namespace
