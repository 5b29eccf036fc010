#include "capture/InkThresholder.h"

#include <cmath>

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
//   I = (R + G + B) / 3                 -> (sum * 21846) >> 16, exact for a sum up to 765;
//   s = (MIN - MAX) * 255 / (MAX + 1)   -> the division truncates toward zero, and
//   k = 255 + s / 3                        s / 3 of a truncated quotient is the quotient of
//                                          the whole: k = 255 - (MAX - MIN) * 85 / (MAX + 1),
//                                          in floats, exact because a quotient that is not
//                                          whole lies at least 1 / 256 from the next one;
//   value = 255 - k * (255 - I) / 255   -> x / 255 = (x * 32897) >> 23, exact for x below 65536.
INK_CLONES void InkValues(const uint32* pixels, uint8* values, int32 count) {
  for (int32 i = 0; i < count; ++i) {
    const uint32 p = pixels[i];
    const uint16 b = uint16(p & 0xFF);
    const uint16 g = uint16((p >> 8) & 0xFF);
    const uint16 r = uint16((p >> 16) & 0xFF);
    const uint16 sum = uint16(r + g + b);
    const uint16 intensity = uint16((uint32(sum) * 21846u) >> 16);
    const uint16 hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const uint16 lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const uint16 third = uint16(int32(float(uint16((hi - lo) * 85)) / float(uint16(hi + 1))));
    const uint16 k = uint16(255 - third);
    const uint16 x = uint16(k * uint16(255 - intensity));
    values[i] = uint8(255 - ((uint32(x) * 32897u) >> 23));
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

constexpr int32 kCells = TInkThresholder::kCellsPerSide;

// The second lighting pass: every pixel of every cell lifted against the
// bilinear paper level of its cell's four corners. The same float
// operations in the same order as one pixel at a time (no fused
// multiply-add: the AVX2 clone does not enable it), so the same bytes.
INK_CLONES void LiftAgainstPaper(const int32 (*level)[kCells], const float* f, int32 cs, int32 width, int32 height,
                                 uint8* values) {
  constexpr int32 n = kCells;
  for (int32 cy = 0; cy < n; ++cy) {
    const int32 ym = cy > 0 ? cy - 1 : 0;
    const int32 yp = cy < n - 1 ? cy + 1 : n - 1;
    for (int32 cx = 0; cx < n; ++cx) {
      const int32 xm = cx > 0 ? cx - 1 : 0;
      const int32 xp = cx < n - 1 ? cx + 1 : n - 1;
      // Each cell corner takes the mean of the four cells that meet there.
      const float tl = float(level[ym][xm] + level[ym][cx] + level[cy][xm] + level[cy][cx]) / 4.0f;
      const float tr = float(level[ym][cx] + level[ym][xp] + level[cy][cx] + level[cy][xp]) / 4.0f;
      const float br = float(level[cy][cx] + level[cy][xp] + level[yp][cx] + level[yp][xp]) / 4.0f;
      const float bl = float(level[cy][xm] + level[cy][cx] + level[yp][xm] + level[yp][cx]) / 4.0f;
      const float across = tr - tl, down = bl - tl, twist = tl - tr - bl + br;
      // Rows past the image's foot are not the page's, as in the first pass.
      for (int32 j = 0; j < cs && cy * cs + j < height; ++j) {
        const float fy = f[j];
        const float downY = down * fy;
        uint8* row = values + (cy * cs + j) * width + cx * cs;
        for (int32 i = 0; i < cs; ++i) {
          const float fx = f[i];
          const int32 l = int32(tl + across * fx + downY + twist * fx * fy);
          // value * 255 / (l + 1) truncated; exact in floats for the same
          // reason as the saturation term.
          const int32 lifted = int32(float(int32(row[i]) * 255) / float(l + 1));
          row[i] = uint8(lifted < 255 ? lifted : 255);
        }
      }
    }
  }
}

}  // namespace

void TInkThresholder::FlattenLighting(uint8* values) const {
  constexpr int32 n = kCellsPerSide;
  const int32 cs = width / n;
  if (cs <= 0) {
    return;
  }
  // The paper level of each cell is its brightest value.
  int32 level[n][n] = {};
  for (int32 y = 0; y < n * cs && y < height; ++y) {
    const uint8* row = values + y * width;
    int32* cells = level[y / cs];
    for (int32 cx = 0; cx < n; ++cx) {
      uint8 best = uint8(cells[cx]);
      for (int32 x = cx * cs; x < (cx + 1) * cs; ++x) {
        best = row[x] > best ? row[x] : best;
      }
      cells[cx] = best;
    }
  }

  TArray<float> fraction;  // (x mod cs) / cs and (y mod cs) / cs
  fraction.SetCount(cs);
  for (int32 i = 0; i < cs; ++i) {
    fraction.Data()[i] = float(i) / float(cs);
  }
  LiftAgainstPaper(level, fraction.Data(), cs, width, height, values);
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
