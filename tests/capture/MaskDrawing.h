#pragma once
// Drawing helpers for outline tests: a 1024 x 1024 drawing mask (1 ink,
// 0 paper) and the shapes the tests draw into it, and polygons from corners.
#include <cmath>
#include <initializer_list>
#include <vector>

#include "capture/Outline.h"
#include "core/Array.h"
#include "core/Types.h"
#include "core/Vector.h"

// A closed polygon through the given points, resampled to points about
// spacing apart when spacing is given.
inline TArray<TVec2> Polygon(std::initializer_list<TVec2> points, float spacing = 0.0f) {
  TArray<TVec2> polygon;
  for (const TVec2& p : points) {
    polygon.Append(p);
  }
  if (spacing > 0.0f) {
    ResamplePolyline(polygon, spacing);
  }
  return polygon;
}

struct TTestMask {
  static constexpr int32 kSize = 1024;

  TTestMask() : pixels(size_t(kSize) * kSize, 0) {}

  void Set(int32 x, int32 y, uint8 value = 1) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) {
      pixels[size_t(y) * kSize + x] = value;
    }
  }
  uint8 Get(int32 x, int32 y) const { return pixels[size_t(y) * kSize + x]; }

  // Filled rectangle, corners inclusive.
  void Rect(int32 x0, int32 y0, int32 x1, int32 y1, uint8 value = 1) {
    for (int32 y = y0; y <= y1; ++y) {
      for (int32 x = x0; x <= x1; ++x) {
        Set(x, y, value);
      }
    }
  }
  // Square ring of the given stroke width, outer corners inclusive.
  void Frame(int32 x0, int32 y0, int32 x1, int32 y1, int32 width) {
    Rect(x0, y0, x1, y0 + width - 1);
    Rect(x0, y1 - width + 1, x1, y1);
    Rect(x0, y0, x0 + width - 1, y1);
    Rect(x1 - width + 1, y0, x1, y1);
  }
  void Disc(float cx, float cy, float radius, uint8 value = 1) {
    for (int32 y = int32(cy - radius) - 1; y <= int32(cy + radius) + 1; ++y) {
      for (int32 x = int32(cx - radius) - 1; x <= int32(cx + radius) + 1; ++x) {
        const float dx = float(x) - cx, dy = float(y) - cy;
        if (dx * dx + dy * dy <= radius * radius) {
          Set(x, y, value);
        }
      }
    }
  }
  // A round stroke of the given width from (x0, y0) to (x1, y1).
  void Stroke(float x0, float y0, float x1, float y1, float width) {
    const float length = std::hypot(x1 - x0, y1 - y0);
    const int32 steps = int32(length) + 1;
    for (int32 i = 0; i <= steps; ++i) {
      const float t = float(i) / float(steps);
      Disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width * 0.5f);
    }
  }

  // A stroke of the given width with square ends, as a felt-tip pen leaves
  // it: every pixel within width / 2 of the segment and between its ends.
  void BluntStroke(float x0, float y0, float x1, float y1, float width) {
    const float length = std::hypot(x1 - x0, y1 - y0);
    const float ux = (x1 - x0) / length, uy = (y1 - y0) / length;
    const float half = width * 0.5f;
    const int32 minX = int32(std::fmin(x0, x1) - half) - 1, maxX = int32(std::fmax(x0, x1) + half) + 1;
    const int32 minY = int32(std::fmin(y0, y1) - half) - 1, maxY = int32(std::fmax(y0, y1) + half) + 1;
    for (int32 y = minY; y <= maxY; ++y) {
      for (int32 x = minX; x <= maxX; ++x) {
        const float along = (float(x) - x0) * ux + (float(y) - y0) * uy;
        const float across = -(float(x) - x0) * uy + (float(y) - y0) * ux;
        if (along >= 0.0f && along <= length && std::fabs(across) <= half) {
          Set(x, y);
        }
      }
    }
  }

  // A stick figure as players draw a hero, centred on (cx, cy): a head, a
  // body, two arms and two legs in one connected blob, with eyes left as
  // paper inside the head.
  void StickFigure(float cx, float cy, float size) {
    Disc(cx, cy - 1.6f * size, 0.55f * size);
    Stroke(cx, cy - 1.0f * size, cx, cy + 0.6f * size, 0.9f * size);
    Stroke(cx, cy - 0.7f * size, cx - 1.2f * size, cy - 0.1f * size, 0.3f * size);
    Stroke(cx, cy - 0.7f * size, cx + 1.2f * size, cy - 0.3f * size, 0.3f * size);
    Stroke(cx, cy + 0.5f * size, cx - 0.6f * size, cy + 1.8f * size, 0.35f * size);
    Stroke(cx, cy + 0.5f * size, cx + 0.6f * size, cy + 1.8f * size, 0.35f * size);
    Disc(cx - 0.2f * size, cy - 1.7f * size, 0.08f * size, 0);
    Disc(cx + 0.2f * size, cy - 1.7f * size, 0.08f * size, 0);
  }

  // The page mask as the capture hands it over: 255 paper, 0 ink.
  std::vector<uint8> PageMask() const {
    std::vector<uint8> mask(pixels.size());
    for (size_t i = 0; i < mask.size(); ++i) {
      mask[i] = pixels[i] != 0 ? 0 : 255;
    }
    return mask;
  }

  std::vector<uint8> pixels;
};
