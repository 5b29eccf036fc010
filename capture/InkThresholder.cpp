#include "capture/InkThresholder.h"

#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "core/Memory.h"

int32 ChooseThreshold(const double histogram[256]) {
  int32 first = 0;
  while (first < 255 && histogram[first] == 0.0) {
    ++first;
  }
  int32 last = 255;
  while (last > 0 && histogram[last] == 0.0) {
    --last;
  }
  if (first > last) {
    return -1;
  }
  if (first == last) {
    // One value: put everything at or above the threshold.
    return last == 0 ? 0 : last - 1;
  }

  double n = 0.0, m = 0.0, q = 0.0;
  for (int32 i = first; i <= last; ++i) {
    const double bin = histogram[i];
    n += bin;
    m += i * bin;
    q += double(i) * i * bin;
  }

  int32 otsuSplit = first;
  double otsuBest = -HUGE_VAL;
  int32 errorSplit = -1;
  double errorBest = -HUGE_VAL;
  double nLo = 0.0, mLo = 0.0, qLo = 0.0;
  for (int32 j = first; j < last; ++j) {
    const double bin = histogram[j];
    nLo += bin;
    mLo += j * bin;
    qLo += double(j) * j * bin;
    const double nHi = n - nLo;
    const double mHi = m - mLo;
    const double qHi = q - qLo;
    const double meanLo = mLo / nLo;
    const double meanHi = mHi / nHi;
    const double vLo = qLo / nLo - meanLo * meanLo;
    const double vHi = qHi / nHi - meanHi * meanHi;

    const double otsu = -(nLo * vLo + nHi * vHi);
    if (otsu > otsuBest) {
      otsuBest = otsu;
      otsuSplit = j;
    }
    if (vLo > 0.0 && vHi > 0.0) {
      const double fit = nLo * std::log(nLo / std::sqrt(vLo)) + nHi * std::log(nHi / std::sqrt(vHi));
      if (errorSplit < 0 || fit > errorBest) {
        errorBest = fit;
        errorSplit = j;
      }
    }
  }

  const int32 mean = (otsuSplit + errorSplit) / 2;
  if (first < mean && mean < last) {
    return mean;
  }
  return (first + last) / 2;
}

void TInkThresholder::Init(int32 w, int32 h) {
  width = w;
  height = h;
  inkValue = 0;
  paperValue = 255;
  dotDiskCount = kDotDiskCount;
  const int32 r = w * 40 / 1024;
  // The page's dots sit at the corners and a quarter along the top edge. The
  // bottom-right disk is centred one column past the last pixel column.
  const int32 centres[kDotDiskCount][2] = {{0, 0}, {w / 4, 0}, {w - 1, 0}, {0, h - 1}, {w, h - 1}};
  for (int32 i = 0; i < kDotDiskCount; ++i) {
    BuildDotDisk(dotDisks[i], centres[i][0], centres[i][1], r);
  }
}

void TInkThresholder::BuildDotDisk(TDotDisk& disk, int32 cx, int32 cy, int32 r) const {
  disk.radius = r;
  disk.count = 0;
  const int32 y0 = cy - r > 0 ? cy - r : 0;
  const int32 y1 = cy + r < height - 1 ? cy + r : height - 1;
  const int32 x0 = cx - r > 0 ? cx - r : 0;
  const int32 x1 = cx + r < width - 1 ? cx + r : width - 1;
  for (int32 y = y0; y <= y1; ++y) {
    for (int32 x = x0; x <= x1; ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) {
        continue;
      }
      if (!Check(disk.count < TDotDisk::kMaxPixels)) {
        return;
      }
      disk.pixels[disk.count++] = y * width + x;
    }
  }
}

int32 TInkThresholder::Process(const uint32* pixels, int32 pixelCount, uint8* output, int32 outputCount) {
  const int32 size = width * height;
  Check(pixelCount == size);
  Check(outputCount == size);
  if (size <= 0 || pixels == nullptr || output == nullptr || pixelCount < size || outputCount < size) {
    LogPrintf("TInkThresholder::Process(): %i pixels into %i bytes for a %ix%i page; the mask is left blank.",
              pixelCount, outputCount, width, height);
    for (int32 i = 0; output != nullptr && i < outputCount; ++i) {
      output[i] = paperValue;
    }
    return -1;
  }
  ComputeInkValues(pixels, output);
  PaintOutDots(output);
  FlattenLighting(output);
  return Binarize(output);
}

// The two hot loops are built twice, for AVX2 and the baseline, and the
// loader picks one. Under ThreadSanitizer the picking code is instrumented
// but runs before the sanitizer is set up, and the program faults at load,
// so such builds keep the baseline only.
#if defined(__SANITIZE_THREAD__)
#define INK_CLONES
#else
#define INK_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace {

// The ink value of one pixel, worked in 16-bit lanes so that the compiler
// runs eight pixels at once (SSE2, the x86-64 baseline) or sixteen (AVX2,
// picked at run time where the processor has it). Each step gives the same
// integer as the plain definition:
//   Y = (77 R + 150 G + 29 B) / 256     -> the weights sum to 256, so the sum fits 16 bits;
//   c = (MAX - MIN) * 85 / (MAX + 1)    -> in floats, exact because a quotient that is not
//                                          whole lies at least 1 / 256 from the next one;
//   value = min(Y + Y * c / 255, 255)   -> x / 255 = (x * 32897) >> 23, exact for x below 65536.
// Brightness is the eye's luminance, not the channels' mean: the game's
// printed tints (light yellow, cyan and peach icons, the numbers, the jump
// guide) lack mostly blue, which the eye and the mean weigh very
// differently, so by the mean a yellow icon reads as dark as grey pencil.
// A saturated colour counts up to a third brighter than its luminance, so a
// printer's deeper yellow still reaches the paper, and the lift is a share
// of the pixel's own brightness, so it holds in any light: a lift towards
// white instead would make a red or green pen in a dim room or a shadow
// nearly as light as the paper around it. Every dark pen (black, blue,
// green, red) stays under half of the paper's value.
INK_CLONES void InkValues(const uint32* pixels, uint8* values, int32 count) {
  for (int32 i = 0; i < count; ++i) {
    const uint32 p = pixels[i];
    const uint16 b = uint16(p & 0xFF);
    const uint16 g = uint16((p >> 8) & 0xFF);
    const uint16 r = uint16((p >> 16) & 0xFF);
    const uint16 luminance = uint16(uint16(r * 77 + g * 150 + b * 29) >> 8);
    const uint16 hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const uint16 lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const uint16 lift = uint16(int32(float(uint16((hi - lo) * 85)) / float(uint16(hi + 1))));
    const uint16 x = uint16(luminance * lift);
    const uint16 value = uint16(luminance + ((uint32(x) * 32897u) >> 23));
    values[i] = uint8(value < 255 ? value : 255);
  }
}

}  // namespace

void TInkThresholder::ComputeInkValues(const uint32* pixels, uint8* values) const {
  InkValues(pixels, values, width * height);
}

void TInkThresholder::PaintOutDots(uint8* values) const {
  for (int32 d = 0; d < dotDiskCount; ++d) {
    const TDotDisk& disk = dotDisks[d];
    uint8 brightest = 0;
    for (int32 i = 0; i < disk.count; ++i) {
      if (values[disk.pixels[i]] > brightest) {
        brightest = values[disk.pixels[i]];
      }
    }
    for (int32 i = 0; i < disk.count; ++i) {
      values[disk.pixels[i]] = brightest;
    }
  }
}

namespace {

// Each pixel row lifted against the paper levels of its blocks: value * 255
// / (level + 1) truncated, at most 255. The division is exact in floats for
// the same reason as the saturation term; the row's levels are spread out
// first so the loop runs over whole rows.
INK_CLONES void LiftRow(uint8* row, const float* levelPlusOne, int32 width) {
  for (int32 x = 0; x < width; ++x) {
    const int32 lifted = int32(float(int32(row[x]) * 255) / levelPlusOne[x]);
    row[x] = uint8(lifted < 255 ? lifted : 255);
  }
}

// target[x] becomes the larger (or smaller) of itself and source[x]: the
// step every pass of the closing below is made of, on separate arrays so
// that it runs a vector's width at a time.
INK_CLONES void TakeLarger(uint8* __restrict target, const uint8* __restrict source, int32 count) {
  for (int32 x = 0; x < count; ++x) {
    target[x] = source[x] > target[x] ? source[x] : target[x];
  }
}
INK_CLONES void TakeSmaller(uint8* __restrict target, const uint8* __restrict source, int32 count) {
  for (int32 x = 0; x < count; ++x) {
    target[x] = source[x] < target[x] ? source[x] : target[x];
  }
}

// One pass of a grey-level dilation (take the largest) or erosion (the
// smallest) down the columns of a grid: out over the rows i - r .. i + r,
// clipped to the grid. Each step combines the whole grid with itself moved
// by that many rows, so a pass is a few long vector sweeps.
template <bool kLargest>
void SweepDown(const uint8* in, uint8* out, int32 columns, int32 rows, int32 r) {
  auto take = [](uint8* target, const uint8* source, int32 count) {
    if (kLargest) {
      TakeLarger(target, source, count);
    } else {
      TakeSmaller(target, source, count);
    }
  };
  std::memcpy(out, in, size_t(columns) * size_t(rows));
  for (int32 d = 1; d <= r && d < rows; ++d) {
    const int32 count = (rows - d) * columns;
    take(out, in + d * columns, count);
    take(out + d * columns, in, count);
  }
}

void Transpose(const uint8* in, uint8* out, int32 columns, int32 rows) {
  for (int32 y = 0; y < rows; ++y) {
    for (int32 x = 0; x < columns; ++x) {
      out[x * rows + y] = in[y * columns + x];
    }
  }
}

// The square window of radius r around every cell: down the columns, then
// along the rows as columns of the turned grid.
template <bool kLargest>
void Filter(TArray<uint8>& grid, TArray<uint8>& scratch, int32 columns, int32 rows, int32 r) {
  SweepDown<kLargest>(grid.Data(), scratch.Data(), columns, rows, r);
  Transpose(scratch.Data(), grid.Data(), columns, rows);
  SweepDown<kLargest>(grid.Data(), scratch.Data(), rows, columns, r);
  Transpose(scratch.Data(), grid.Data(), rows, columns);
}

}  // namespace

void TInkThresholder::PaperLevels(const uint8* values, TArray<uint8>& level, int32& block, int32& columns,
                                  int32& rows) const {
  // On the preview the blocks stay 4 pixels wide (a finer grid would cost
  // more than the page's own pixels), and the reaches keep their size on
  // the page.
  const int32 fine = width / kBlocksPerSide > 1 ? width / kBlocksPerSide : 1;
  block = fine > kMinBlock ? fine : kMinBlock;
  const int32 strokeReach = (kStrokeReach * fine + block - 1) / block;
  const int32 paperReach = (kPaperReach * fine + block - 1) / block;
  columns = (width + block - 1) / block;
  rows = (height + block - 1) / block;
  level.SetCount(columns * rows);
  if (columns <= 0 || rows <= 0) {
    return;
  }

  // The brightest value of every block: down each block's rows first,
  // along memory, then across the block.
  TArray<uint8>& rowMax = m_rowMax;
  rowMax.SetCount(width);
  for (int32 by = 0; by < rows; ++by) {
    const int32 y0 = by * block;
    const int32 y1 = y0 + block < height ? y0 + block : height;
    std::memcpy(rowMax.Data(), values + y0 * width, size_t(width));
    for (int32 y = y0 + 1; y < y1; ++y) {
      TakeLarger(rowMax.Data(), values + y * width, width);
    }
    for (int32 bx = 0; bx < columns; ++bx) {
      const int32 x1 = (bx + 1) * block < width ? (bx + 1) * block : width;
      uint8 best = 0;
      for (int32 x = bx * block; x < x1; ++x) {
        best = rowMax[x] > best ? rowMax[x] : best;
      }
      level[by * columns + bx] = best;
    }
  }

  // The paper under the ink: a closing of the block levels (the largest
  // over a window, then the smallest over a slightly wider one). Strokes
  // narrower than the window vanish from it, while the edge of a shadow
  // that falls across the page, wider than any window, stays where it is:
  // the paper on either side is measured against its own light, so the
  // shadow leaves no band of ink. The wider second window takes the block
  // that straddles the edge to the dark side, so no dark pixel is measured
  // against the bright paper beside it.
  TArray<uint8>& scratch = m_scratch;
  scratch.SetCount(columns * rows);
  Filter<true>(level, scratch, columns, rows, strokeReach);
  TArray<uint8>& wide = m_wide;
  wide.SetCount(columns * rows);
  std::memcpy(wide.Data(), level.Data(), size_t(columns * rows));
  Filter<false>(level, scratch, columns, rows, strokeReach + 1);

  // An area inked over more widely than the window (a filled shape) would
  // be taken for shadow and lifted to paper, outline and all. Shadows keep
  // well over a third of the light around them and the darkest pens well
  // under it, so the level never falls below a third of the brightest
  // paper around.
  Filter<true>(wide, scratch, columns, rows, paperReach - strokeReach);
  for (int32 k = 0; k < columns * rows; ++k) {
    const int32 floor = int32(wide[k]) * kShadowFloor / 256;
    level[k] = uint8(int32(level[k]) > floor ? level[k] : floor);
  }
}

void TInkThresholder::FlattenLighting(uint8* values) const {
  TArray<uint8>& level = m_level;
  int32 block = 1, columns = 0, rows = 0;
  PaperLevels(values, level, block, columns, rows);
  if (columns <= 0 || rows <= 0) {
    return;
  }
  TArray<float>& levelPlusOne = m_levelPlusOne;
  levelPlusOne.SetCount(width);
  for (int32 by = 0; by < rows; ++by) {
    const uint8* blockLevels = level.Data() + by * columns;
    for (int32 bx = 0; bx < columns; ++bx) {
      const float l = float(int32(blockLevels[bx]) + 1);
      const int32 x1 = (bx + 1) * block < width ? (bx + 1) * block : width;
      for (int32 x = bx * block; x < x1; ++x) {
        levelPlusOne[x] = l;
      }
    }
    const int32 y1 = (by + 1) * block < height ? (by + 1) * block : height;
    for (int32 y = by * block; y < y1; ++y) {
      LiftRow(values + y * width, levelPlusOne.Data(), width);
    }
  }
}

int32 TInkThresholder::Binarize(uint8* bytes) {
  const int32 size = width * height;
  // Integer counts while sweeping; the chooser works on doubles. Most of a
  // page falls into a few bins: four interleaved counts keep each increment
  // from waiting for the one before.
  int32 lanes[4][256] = {};
  int32 i = 0;
  for (; i + 4 <= size; i += 4) {
    ++lanes[0][bytes[i]];
    ++lanes[1][bytes[i + 1]];
    ++lanes[2][bytes[i + 2]];
    ++lanes[3][bytes[i + 3]];
  }
  for (; i < size; ++i) {
    ++lanes[0][bytes[i]];
  }
  int32 counts[256];
  for (int32 v = 0; v < 256; ++v) {
    counts[v] = lanes[0][v] + lanes[1][v] + lanes[2][v] + lanes[3][v];
  }
  // The painted-out dots do not vote.
  for (int32 d = 0; d < dotDiskCount; ++d) {
    const TDotDisk& disk = dotDisks[d];
    for (int32 i = 0; i < disk.count; ++i) {
      --counts[bytes[disk.pixels[i]]];
    }
  }
  double histogram[256];
  for (int32 v = 0; v < 256; ++v) {
    histogram[v] = double(counts[v]);
  }
  const int32 t = ChooseThreshold(histogram);
  for (int32 k = 0; k < size; ++k) {
    bytes[k] = bytes[k] < t ? inkValue : paperValue;
  }
  return t;
}
