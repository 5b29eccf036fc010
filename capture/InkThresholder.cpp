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

void TInkThresholder::ComputeInkValues(const uint32* pixels, uint8* values) const {
  const int32 size = width * height;
  for (int32 i = 0; i < size; ++i) {
    const uint32 p = pixels[i];
    const int32 b = int32(p & 0xFF);
    const int32 g = int32((p >> 8) & 0xFF);
    const int32 r = int32((p >> 16) & 0xFF);
    const int32 intensity = (r + g + b) / 3;
    const int32 hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int32 lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
    // The saturation term (lo - hi) * 255 / (hi + 1), truncated. A float
    // division gives the same integer: for a numerator below 65536 and a
    // divisor up to 256 a quotient that is not whole lies at least 1 / 256
    // from the next whole number, more than half a float step there. Unlike
    // an integer division it runs several pixels at once.
    const int32 s = int32(float((lo - hi) * 255) / float(hi + 1));
    const int32 k = 255 + s / 3;
    values[i] = uint8(255 - k * (255 - intensity) / 255);
  }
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
      int32 best = cells[cx];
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
  const float* f = fraction.Data();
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
      for (int32 j = 0; j < cs; ++j) {
        const float fy = f[j];
        uint8* row = values + (cy * cs + j) * width + cx * cs;
        for (int32 i = 0; i < cs; ++i) {
          const float fx = f[i];
          const int32 l = int32(tl + (tr - tl) * fx + (bl - tl) * fy + (tl - tr - bl + br) * fx * fy);
          // value * 255 / (l + 1) truncated; exact in floats for the same
          // reason as the saturation term.
          const int32 lifted = int32(float(int32(row[i]) * 255) / float(l + 1));
          row[i] = uint8(lifted < 255 ? lifted : 255);
        }
      }
    }
  }
}

int32 TInkThresholder::Binarize(uint8* bytes) {
  const int32 size = width * height;
  // Integer counts while sweeping; the chooser works on doubles.
  int32 counts[256] = {};
  for (int32 i = 0; i < size; ++i) {
    ++counts[bytes[i]];
  }
  // The painted-out dots do not vote.
  for (int32 d = 0; d < dotDiskCount; ++d) {
    const TDotDisk& disk = dotDisks[d];
    for (int32 i = 0; i < disk.count; ++i) {
      --counts[bytes[disk.pixels[i]]];
    }
  }
  double histogram[256];
  for (int32 i = 0; i < 256; ++i) {
    histogram[i] = double(counts[i]);
  }
  const int32 t = ChooseThreshold(histogram);
  for (int32 i = 0; i < size; ++i) {
    bytes[i] = bytes[i] < t ? inkValue : paperValue;
  }
  return t;
}
