/*
 * Builds a fixed test page: the mask is filled with paper, each blob's wobbly outline is inked
 * into it, and the marks are then listed from the same blob table, so drawing and marks stay in
 * step.
 */
#include "tools/pagesim/LevelPage.h"

#include <cmath>

namespace pagesim {

namespace {

constexpr int32 kSize = 1024;
constexpr float kPen = 7.0f;

struct TBlob {
  float cx, cy, rx, ry;
  float wobble;  // a hand-drawn outline is never a perfect ellipse
  float phase;
};

// Inks a ring of pen width along the blob's outline.
void DrawBlob(TArray<uint8>& mask, const TBlob& b) {
  // The wobble widens the outline by at most 1.5 times its value, 12% for the largest here, so a
  // 1.3 margin holds the whole ring.
  const int32 x0 = std::max(0, int32(b.cx - b.rx * 1.3f));
  const int32 x1 = std::min(kSize - 1, int32(b.cx + b.rx * 1.3f));
  const int32 y0 = std::max(0, int32(b.cy - b.ry * 1.3f));
  const int32 y1 = std::min(kSize - 1, int32(b.cy + b.ry * 1.3f));
  for (int32 y = y0; y <= y1; ++y) {
    for (int32 x = x0; x <= x1; ++x) {
      const float dx = float(x) - b.cx;
      const float dy = float(y) - b.cy;
      const float a = std::atan2(dy, dx);
      const float scale = 1.0f + b.wobble * std::sin(3.0f * a + b.phase) + 0.5f * b.wobble * std::cos(5.0f * a);
      const float r = std::sqrt((dx / b.rx) * (dx / b.rx) + (dy / b.ry) * (dy / b.ry)) / scale;
      // Roughly pixels inside (negative) or outside the outline, exact along the shorter radius
      // only. With radii 200 and 90 the line is 7 pixels thick at top and bottom but about 7 * 200
      // / 90 = 15.6 at the sides.
      const float d = (r - 1.0f) * std::min(b.rx, b.ry) * scale;
      if (d > -kPen && d <= 0.0f) {
        mask[y * kSize + x] = 0;
      }
    }
  }
}

}  // namespace

void DrawLevelPage(TArray<uint8>& mask, TArray<TLevelPageMark>& marks) {
  mask.SetCount(kSize * kSize);
  for (uint8& m : mask) {
    m = 255;
  }
  const TBlob blobs[] = {
      {250, 250, 170, 150, 0.06f, 0.3f},  // holds the next one
      {260, 260, 70, 60, 0.05f, 1.1f},
      {700, 200, 150, 110, 0.07f, 2.0f},
      {860, 520, 110, 150, 0.05f, 0.7f},
      {520, 560, 150, 130, 0.06f, 1.6f},  // holds the next one
      {520, 580, 60, 50, 0.04f, 2.5f},
      {200, 720, 140, 120, 0.08f, 0.1f},
      {600, 870, 200, 90, 0.05f, 1.9f},
  };
  for (const TBlob& b : blobs) {
    DrawBlob(mask, b);
  }
  auto mark = [&](const TBlob& b, int32 kind, int32 h0, int32 h1, float angle) {
    TLevelPageMark& m = marks.AppendNew();
    m.x = b.cx / float(kSize);
    m.y = b.cy / float(kSize);
    m.kind = kind;
    m.height0 = h0;
    m.height1 = h1;
    m.angleDegrees = angle;
  };
  marks.Clear();
  mark(blobs[1], 1, 1, 0, 0.0f);
  // The outer shape's own centre (250, 250) lies inside the inner one, so its mark moves left to x
  // = 150 / 1024 = 0.146. The zero radii are never drawn; DrawBlob would divide by them.
  mark(TBlob{150, 250, 0, 0, 0, 0}, 0, 1, 0, 0.0f);
  mark(blobs[2], 0, 2, 0, 0.0f);
  mark(blobs[3], 2, 1, 3, 90.0f);
  mark(blobs[5], 1, 1, 0, 0.0f);
  mark(TBlob{420, 520, 0, 0, 0, 0}, 0, 1, 0, 0.0f);
  mark(blobs[6], 0, 3, 0, 0.0f);
  mark(blobs[7], 2, 0, 2, 0.0f);
}

}  // namespace pagesim
