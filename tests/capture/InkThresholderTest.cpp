#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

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

// The thresholder's arithmetic written plainly, one pixel at a time with
// integer divisions and whole windows: the faster sweeps must give the same
// bytes.
int32 ReferenceProcess(const TInkThresholder& t, const TArray<uint32>& pixels, TArray<uint8>& out) {
  const int32 w = t.width, h = t.height;
  out.SetCount(w * h);
  for (int32 i = 0; i < w * h; ++i) {
    const int32 b = int32(pixels[i] & 0xFF), g = int32((pixels[i] >> 8) & 0xFF), r = int32((pixels[i] >> 16) & 0xFF);
    const int32 luminance = (77 * r + 150 * g + 29 * b) / 256;
    const int32 hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    const int32 lift = (hi - lo) * 85 / (hi + 1);
    out[i] = uint8(std::min(luminance + luminance * lift / 255, 255));
  }
  for (int32 d = 0; d < t.dotDiskCount; ++d) {
    uint8 brightest = 0;
    for (int32 i = 0; i < t.dotDisks[d].count; ++i) brightest = std::max(brightest, out[t.dotDisks[d].pixels[i]]);
    for (int32 i = 0; i < t.dotDisks[d].count; ++i) out[t.dotDisks[d].pixels[i]] = brightest;
  }
  // Blocks of width / 128 pixels (at least 4): the brightest value of each;
  // closed with a largest over 5 blocks of width / 128 each way and a
  // smallest over one block more; never below a third (85 / 256) of the
  // largest over 16 such blocks each way.
  const int32 fine = std::max(w / 128, 1);
  const int32 bs = std::max(fine, 4);
  const int32 stroke = (5 * fine + bs - 1) / bs, paper = (16 * fine + bs - 1) / bs;
  const int32 gw = (w + bs - 1) / bs, gh = (h + bs - 1) / bs;
  std::vector<int32> block(size_t(gw * gh), 0);
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      int32& m = block[size_t((y / bs) * gw + x / bs)];
      m = std::max(m, int32(out[y * w + x]));
    }
  }
  auto window = [&](const std::vector<int32>& in, int32 r, bool largest) {
    std::vector<int32> result(in.size());
    for (int32 by = 0; by < gh; ++by) {
      for (int32 bx = 0; bx < gw; ++bx) {
        int32 v = in[size_t(by * gw + bx)];
        for (int32 y = std::max(by - r, 0); y <= std::min(by + r, gh - 1); ++y) {
          for (int32 x = std::max(bx - r, 0); x <= std::min(bx + r, gw - 1); ++x) {
            v = largest ? std::max(v, in[size_t(y * gw + x)]) : std::min(v, in[size_t(y * gw + x)]);
          }
        }
        result[size_t(by * gw + bx)] = v;
      }
    }
    return result;
  };
  const std::vector<int32> closed = window(window(block, stroke, true), stroke + 1, false);
  const std::vector<int32> around = window(block, paper, true);
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      const size_t b = size_t((y / bs) * gw + x / bs);
      const int32 l = std::max(closed[b], around[b] * 85 / 256);
      out[y * w + x] = uint8(std::min(int32(out[y * w + x]) * 255 / (l + 1), 255));
    }
  }
  double histogram[256] = {};
  for (int32 i = 0; i < w * h; ++i) histogram[out[i]] += 1.0;
  for (int32 d = 0; d < t.dotDiskCount; ++d) {
    for (int32 i = 0; i < t.dotDisks[d].count; ++i) histogram[out[t.dotDisks[d].pixels[i]]] -= 1.0;
  }
  const int32 threshold = ChooseThreshold(histogram);
  for (uint8& v : out) v = v < threshold ? 0 : 255;
  return threshold;
}

TEST_F(InkThresholderTest, InkValuesOfEveryColourMatchThePlainArithmetic) {
  // All 2^24 colours, a million at a time.
  auto t = Make(1024);
  TArray<uint32> pixels;
  pixels.SetCount(1 << 20);
  TArray<uint8> values;
  values.SetCount(1 << 20);
  int32 wrong = 0;
  for (int32 red = 0; red < 256; red += 16) {
    for (int32 i = 0; i < (1 << 20); ++i) {
      pixels[i] = 0xFF000000u | uint32(red + (i >> 16)) << 16 | uint32(i & 0xFFFF);
    }
    t->ComputeInkValues(pixels.Data(), values.Data());
    for (int32 i = 0; i < (1 << 20); ++i) {
      const int32 b = int32(pixels[i] & 0xFF), g = int32((pixels[i] >> 8) & 0xFF), r = int32((pixels[i] >> 16) & 0xFF);
      const int32 hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
      const int32 luminance = (77 * r + 150 * g + 29 * b) / 256;
      const int32 lift = (hi - lo) * 85 / (hi + 1);
      wrong += values[i] != uint8(std::min(luminance + luminance * lift / 255, 255)) ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(InkThresholderTest, MasksMatchThePlainArithmeticOnManyPages) {
  struct TPage {
    const char* name;
    int32 size;
    std::function<uint32(int32 x, int32 y, std::mt19937& random)> pixel;
  };
  const TPage pages[] = {
      {"drawn page", 1024, nullptr},
      {"preview", 256, nullptr},
      {"colour noise", 1024, [](int32, int32, std::mt19937& random) { return uint32(random()); }},
      {"dim grey with a bright corner", 1024,
       [](int32 x, int32 y, std::mt19937& random) {
         const int32 v = std::min(255, 60 + (x + y) / 12 + int32(random() % 7));
         return Bgra(v, v - v / 10, v - v / 8);
       }},
      {"felt-tip colours on cream", 1024,
       [](int32 x, int32 y, std::mt19937& random) {
         const uint32 pens[4] = {Bgra(40, 40, 200), Bgra(200, 40, 40), Bgra(30, 160, 40), Bgra(20, 20, 20)};
         if ((x / 37 + y / 53) % 5 == 0) return pens[(x / 100 + y / 100) % 4];
         const int32 v = 235 - int32(random() % 12) - y / 40;
         return Bgra(v, v - 2, v - 12);
       }},
  };
  std::mt19937 random(11);
  for (const TPage& p : pages) {
    auto t = Make(p.size);
    TArray<uint32> pixels;
    if (p.pixel == nullptr) {
      pixels = TTestPage(p.size).pixels;
    } else {
      pixels.SetCount(p.size * p.size);
      for (int32 y = 0; y < p.size; ++y) {
        for (int32 x = 0; x < p.size; ++x) {
          pixels[y * p.size + x] = p.pixel(x, y, random);
        }
      }
    }
    TArray<uint8> expected, mask;
    const int32 expectedThreshold = ReferenceProcess(*t, pixels, expected);
    mask.SetCount(p.size * p.size);
    EXPECT_EQ(t->Process(pixels, mask), expectedThreshold) << p.name;
    EXPECT_EQ(0, std::memcmp(mask.Data(), expected.Data(), size_t(mask.Count()))) << p.name;
  }
}

TEST_F(InkThresholderTest, APageWiderThanTallStaysWithinItsRows) {
  // Cells are cut from the width; on a page less tall than wide the last
  // cells' rows lie past the image, and neither lighting pass may touch
  // them. The mask array is longer than the page: its tail must stay.
  const int32 w = 256, h = 100;
  auto t = std::make_unique<TInkThresholder>();
  t->Init(w, h);
  TArray<uint32> pixels;
  pixels.SetCount(w * w);
  for (int32 i = 0; i < w * w; ++i) {
    pixels[i] = Bgra(200 - i % 50, 190, 180);
  }
  TArray<uint8> mask;
  mask.SetCount(w * w);
  for (uint8& v : mask) v = 7;
  t->ComputeInkValues(pixels.Data(), mask.Data());
  t->FlattenLighting(mask.Data());
  int32 touched = 0;
  for (int32 i = w * h; i < w * w; ++i) touched += mask[i] != 7 ? 1 : 0;
  EXPECT_EQ(touched, 0);
}

}  // namespace
