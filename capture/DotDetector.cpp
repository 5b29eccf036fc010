#include "capture/DotDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/InkThresholder.h"
#include "core/Scalar.h"
#include "core/Settings.h"

TDotDetector::TDotDetector() {
  fillStack.SetCount(kFillStackSize);
  labels.SetCount(width * height);
}

void TDotDetector::Detect(const uint8* frame, int32 byteCount) {
  blobCount = 0;
  if (frame == nullptr || byteCount != width * height * 3) {
    return;
  }
  MarkRedPixels(frame);
  LabelBlobs();
  for (int32 k = 1; k <= blobCount; ++k) {
    EvaluateBlob(frame, uint8(k), blobs[k]);
  }
}

void TDotDetector::MarkRedPixels(const uint8* frame) {
  // The share of green and blue (in percent) taken off the red.
  const int32 f = TSettings::Instance().featureRedFactor;
  const int32 size = width * height;
  // What green plus blue takes off the red, for every sum, so the sweep
  // below does no division. Beyond +-256 every red value clamps the same
  // way, which keeps a wild factor in the settings from overflowing.
  int32 takeOff[511];
  for (int32 gb = 0; gb < 511; ++gb) {
    const int64 t = int64(gb) * f / 100;
    takeOff[gb] = int32(t < -256 ? -256 : (t > 256 ? 256 : t));
  }
  uint8* out = labels.Data();
  for (int32 i = 0; i < size; ++i) {
    const uint8* p = frame + i * 3;
    // The larger of green and blue stands for both: for the red of a dot
    // (green and blue alike) that is the sum itself, but a yellow or
    // magenta print, strong in red and in only one of the two, would pass
    // for red on their sum and become a dot-sized blob beside the real dots.
    const int32 gb = p[1] > p[2] ? int32(p[1]) : int32(p[2]);
    int32 v = int32(p[0]) - takeOff[gb * 2];
    // A negative factor from the settings could lift v past a byte.
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    out[i] = uint8(v);
  }
  // Most of a frame falls into one bin; four interleaved counts keep each
  // increment from waiting for the previous one.
  int32 counts[4][256] = {};
  int32 i = 0;
  for (; i + 4 <= size; i += 4) {
    ++counts[0][out[i]];
    ++counts[1][out[i + 1]];
    ++counts[2][out[i + 2]];
    ++counts[3][out[i + 3]];
  }
  for (; i < size; ++i) {
    ++counts[0][out[i]];
  }
  double histogram[256];
  for (int32 b = 0; b < 256; ++b) {
    histogram[b] = double(counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b]);
  }
  // Under a tungsten lamp every pixel is somewhat red, and the chooser may
  // split the frame's own cast (a threshold near 10 that half the frame
  // passes, all dots one blob). A dot's red stands far out of the frame's
  // spread, so the threshold never goes below it.
  const int32 chosen = ChooseThreshold(histogram);
  const int32 floor = ThresholdFloor(histogram);
  const int32 t = chosen > floor ? chosen : floor;
  for (int32 k = 0; k < size; ++k) {
    out[k] = int32(out[k]) >= t ? kUnlabelled : kBackground;
  }
}

float TDotDetector::Quantile(const double histogram[256], double total, double share) {
  // Each bin's count spread evenly over [b, b + 1), so a quantile moves
  // smoothly where most of a frame falls into a few bins.
  const double wanted = total * share;
  double seen = 0.0;
  for (int32 b = 0; b < 256; ++b) {
    if (histogram[b] > 0.0 && seen + histogram[b] >= wanted) {
      return float(double(b) + (wanted - seen) / histogram[b]);
    }
    seen += histogram[b];
  }
  return 256.0f;
}

int32 TDotDetector::ThresholdFloor(const double histogram[256]) {
  double total = 0.0;
  for (int32 b = 0; b < 256; ++b) {
    total += histogram[b];
  }
  if (!(total > 0.0)) {
    return 0;
  }
  const double half = total * 0.5;
  int32 median = 0;
  for (double seen = histogram[0]; seen < half && median < 255;) {
    seen += histogram[++median];
  }
  // The deviations from the median, counted outwards from it both ways.
  double seen = histogram[median];
  int32 deviation = 0;
  while (seen < half && deviation < 255) {
    ++deviation;
    seen += (median - deviation >= 0 ? histogram[median - deviation] : 0.0) +
            (median + deviation <= 255 ? histogram[median + deviation] : 0.0);
  }
  const int32 spread = median + 4 * deviation;
  // Where the frame's red is mostly below zero (paper and walls in white
  // light, and most of the frame in dim light) the measure piles up at
  // zero and the deviation above reads zero, though the sensor's noise
  // reaches well up: in dim light, and under a warm lamp at a far or
  // steep page, the chooser splits that noise and so much of the frame
  // passes that its specks swallow the dots. The noise's upper tail,
  // taken as normal, shows how far it reaches: between its 90th and 95th
  // percentiles lie 0.36 of its deviation, and five deviations above its
  // middle (3.4 above the 95th percentile) hardly a pixel in a frame. The
  // dots, and red things in the room up to a twentieth of the frame, stay
  // above both percentiles. A larger red object would lift them into its
  // own red, so the floor stays below half the frame's reddest, where the
  // dots' cores are.
  const float high = Quantile(histogram, total, 0.90);
  const float higher = Quantile(histogram, total, 0.95);
  float noise = higher + kTailDeviations * (higher - high) / kTailQuantileGap;
  int32 reddest = 255;
  while (reddest > 0 && histogram[reddest] == 0.0) {
    --reddest;
  }
  noise = noise < 0.5f * float(reddest) ? noise : 0.5f * float(reddest);
  const int32 tail = int32(std::ceil(noise));
  return spread > tail ? spread : tail;
}

void TDotDetector::LabelBlobs() {
  int32 nextLabel = 1;
  const uint8* pixels = labels.Data();
  const int32 size = width * height;
  for (int32 i = 0; i < size; ++i) {
    // Skip the background in one sweep up to the next unlabelled pixel.
    const void* next = std::memchr(pixels + i, kUnlabelled, size_t(size - i));
    if (next == nullptr) {
      return;
    }
    i = int32(static_cast<const uint8*>(next) - pixels);
    const int32 x = i % width;
    const int32 y = i / width;
    uint8 label = FindNearbyLabel(x, y);
    if (label == kBackground) {
      // Out of labels: keep the blobs found so far rather than reuse a
      // reserved byte or run past the records.
      if (nextLabel > kMaxLabels) {
        return;
      }
      label = uint8(nextLabel++);
      blobCount += 1;
      blobs[label] = TDotBlob{.rejected = 1};
    }
    if (!FloodFill(x, y, label, blobs[label])) {
      // The fill stack ran over: give up on this frame's remaining pixels.
      return;
    }
  }
}

uint8 TDotDetector::FindNearbyLabel(int32 x, int32 y) const {
  const int32 x0 = x - kMergeDistance > 0 ? x - kMergeDistance : 0;
  const int32 x1 = x + kMergeDistance < width - 1 ? x + kMergeDistance : width - 1;
  const int32 y0 = y - kMergeDistance > 0 ? y - kMergeDistance : 0;
  const int32 y1 = y + kMergeDistance < height - 1 ? y + kMergeDistance : height - 1;
  const uint8* pixels = labels.Data();
  for (int32 yy = y0; yy <= y1; ++yy) {
    for (int32 xx = x0; xx <= x1; ++xx) {
      const uint8 v = pixels[yy * width + xx];
      if (v != kBackground && v != kUnlabelled) {
        return v;
      }
    }
  }
  return kBackground;
}

bool TDotDetector::Push(int32 x, int32 y) {
  if (fillStackTop >= fillStack.Count()) {
    return false;
  }
  fillStack.Data()[fillStackTop++] = {x, y};
  return true;
}

bool TDotDetector::FloodFill(int32 seedX, int32 seedY, uint8 label, TDotBlob& blob) {
  // A four-connected fill that walks columns: from each popped pixel it goes
  // up to the top of its run, then down the run, and queues the start of
  // every run it passes in the neighbouring columns.
  uint8* pixels = labels.Data();
  fillStackTop = 0;
  if (!Push(seedX, seedY)) {
    return false;
  }
  while (fillStackTop > 0) {
    const TFillEntry entry = fillStack.Data()[--fillStackTop];
    const int32 x = entry.x;
    int32 y = entry.y;
    while (y >= 0 && pixels[y * width + x] == kUnlabelled) {
      --y;
    }
    ++y;
    bool runLeft = false;
    bool runRight = false;
    while (y < height && pixels[y * width + x] == kUnlabelled) {
      pixels[y * width + x] = label;
      AddPixel(blob, x, y);
      if (x > 0) {
        const bool open = pixels[y * width + x - 1] == kUnlabelled;
        if (open && !runLeft && !Push(x - 1, y)) {
          return false;
        }
        runLeft = open;
      }
      if (x < width - 1) {
        const bool open = pixels[y * width + x + 1] == kUnlabelled;
        if (open && !runRight && !Push(x + 1, y)) {
          return false;
        }
        runRight = open;
      }
      ++y;
    }
  }
  return true;
}

bool TDotDetector::PaperBeside(const uint8* frame, const TDotBlob& blob, float paper[3]) const {
  // Two circles of samples just outside the blob's enclosing circle, clear
  // of the rim the blur leaves. Beside a dot at the page's corner part of
  // them falls on the room, and beside any dot they may meet the print or
  // the player's ink; paper is the brightest of these, so the brighter half
  // of the samples is taken for it.
  struct TCircle {
    float c[kPaperSamples], s[kPaperSamples];
    TCircle() {
      for (int32 k = 0; k < kPaperSamples; ++k) {
        c[k] = std::cos(kTwoPi * float(k) / float(kPaperSamples));
        s[k] = std::sin(kTwoPi * float(k) / float(kPaperSamples));
      }
    }
  };
  static const TCircle circle;
  int32 samples[2 * kPaperSamples];
  int32 brightness[2 * kPaperSamples];
  int32 count = 0;
  const uint8* pixels = labels.Data();
  for (const float reach : {blob.radius + 2.5f, blob.radius + 4.5f}) {
    for (int32 k = 0; k < kPaperSamples; ++k) {
      const int32 x = int32(std::floor(blob.x + reach * circle.c[k] + 0.5f));
      const int32 y = int32(std::floor(blob.y + reach * circle.s[k] + 0.5f));
      if (x < 0 || y < 0 || x >= width || y >= height || pixels[y * width + x] != kBackground) {
        continue;
      }
      const uint8* p = frame + (y * width + x) * 3;
      samples[count] = y * width + x;
      brightness[count] = int32(p[0]) + int32(p[1]) + int32(p[2]);
      ++count;
    }
  }
  if (count < kPaperSamples / 2) {
    return false;
  }
  int32 order[2 * kPaperSamples];
  std::copy(brightness, brightness + count, order);
  std::nth_element(order, order + count / 2, order + count);
  const int32 median = order[count / 2];
  float sums[3] = {0.0f, 0.0f, 0.0f};
  int32 taken = 0;
  for (int32 k = 0; k < count; ++k) {
    if (brightness[k] >= median) {
      const uint8* p = frame + samples[k] * 3;
      sums[0] += float(p[0]);
      sums[1] += float(p[1]);
      sums[2] += float(p[2]);
      ++taken;
    }
  }
  // Paper too dark to show the light's colour (a dot on a black frame, a
  // room without light) leaves the colour as the camera saw it.
  for (int32 c = 0; c < 3; ++c) {
    paper[c] = sums[c] / float(taken);
    if (!(paper[c] >= kLeastPaperLevel)) {
      return false;
    }
  }
  return true;
}

void TDotDetector::AddPixel(TDotBlob& blob, int32 x, int32 y) {
  blob.x += float(x);
  blob.y += float(y);
  if (blob.pixelCount == 0) {
    blob.radius = 0.0001f;
    blob.pixelCount = 1;
    return;
  }
  blob.pixelCount += 1;
  // Grow an enclosing circle around the running centroid: a pixel outside it
  // moves the rim half way out to the pixel.
  const float cx = blob.x / float(blob.pixelCount);
  const float cy = blob.y / float(blob.pixelCount);
  const float dx = float(x) - cx;
  const float dy = float(y) - cy;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d > blob.radius) {
    blob.radius = (d + blob.radius) * 0.5f;
  }
}

void TDotDetector::EvaluateBlob(const uint8* frame, uint8 label, TDotBlob& blob) const {
  if (blob.pixelCount <= 0) {
    blob = TDotBlob{.rejected = 1};
    return;
  }
  blob.x /= float(blob.pixelCount);
  blob.y /= float(blob.pixelCount);
  const int32 cx = int32(std::floor(blob.x + 0.5f));
  const int32 cy = int32(std::floor(blob.y + 0.5f));
  const int32 r = int32(std::floor(blob.radius + 0.5f));
  const int32 x0 = cx - r > 0 ? cx - r : 0;
  const int32 x1 = cx + r < width - 1 ? cx + r : width - 1;
  const int32 y0 = cy - r > 0 ? cy - r : 0;
  const int32 y1 = cy + r < height - 1 ? cy + r : height - 1;
  const uint8* pixels = labels.Data();
  auto redness = [&](int32 i) {
    const uint8* p = frame + i * 3;
    return int32(p[0]) - int32(p[1] > p[2] ? p[1] : p[2]);
  };
  int32 count = 0;
  int32 peak = 0;
  for (int32 y = y0; y < y1; ++y) {
    for (int32 x = x0; x < x1; ++x) {
      const int32 i = y * width + x;
      if (pixels[i] == label) {
        ++count;
        const int32 v = redness(i);
        peak = v > peak ? v : peak;
      }
    }
  }
  // A dot fills its enclosing circle; rings, lines and specks do not.
  const float area = kPi * blob.radius * blob.radius;
  blob.rejected = (blob.radius < 1.0f || float(count) / area < 0.2f) ? 1 : 0;
  // The dot's colour is judged on its core, the pixels within a quarter of
  // its reddest: the blur mixes paper into a rim a pixel or two wide, which
  // is most of a small or foreshortened dot (the far dots of a steep page
  // have a core of a few pixels and a rim several times larger), and a
  // colour averaged over the whole blob would turn the same red paler the
  // smaller it is seen.
  const int32 core = peak - peak / 4;
  float sums[3] = {0.0f, 0.0f, 0.0f};
  for (int32 y = y0; y < y1; ++y) {
    for (int32 x = x0; x < x1; ++x) {
      const int32 i = y * width + x;
      if (pixels[i] == label && redness(i) >= core) {
        const uint8* p = frame + i * 3;
        sums[0] += float(p[0]);
        sums[1] += float(p[1]);
        sums[2] += float(p[2]);
      }
    }
  }
  // The light's colour is taken off by the paper beside the dot: under a
  // warm lamp a pink dot loses blue and passes for red, under cool daylight
  // the page's red gains it. Judged against the paper, the dot shows the
  // colour it was printed in.
  float paper[3];
  float balance[3] = {1.0f, 1.0f, 1.0f};
  if (PaperBeside(frame, blob, paper)) {
    balance[1] = paper[0] / paper[1];
    balance[2] = paper[0] / paper[2];
  }
  const float green = sums[1] * balance[1];
  const float blue = sums[2] * balance[2];
  blob.redSum = sums[0];
  blob.otherSum = green > blue ? green : blue;
  // The printed red keeps green and blue to about a fifth of its red, an
  // office printer's orange-red to about a third, and dim light with
  // sensor noise a little more. Dots printed orange or pink (a printer
  // short of one ink) reach three fifths and more: taken for the page's
  // dots they would place a page that is not there, where the player
  // should be told the red dots cannot be seen. Half lies between, clear
  // of both.
  if (!(blob.otherSum <= kMaxOtherShare * blob.redSum)) {
    blob.rejected = 1;
  }
  blob.y /= float(height);
  blob.x /= float(width);
  blob.radius /= float(width);
}
