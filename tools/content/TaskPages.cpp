// The drawn page of the task that plays at once ("skipCapture"): the training
// ground of "level00.xml", drawn the way a child draws it, with a felt pen:
// one wobbly closed loop around each platform mark, the end of each stroke
// running a little past its start so the loop is closed. The game thresholds
// this picture like a scan, so the loops become the level's platforms: three
// loops, each inside the one before, make a stair of three steps.
//
// The page is also the level's ground, and nothing announces this task: the
// keys and the goal are printed on it in front of where the hero starts,
// in letters drawn long down the page so that they read upright from the
// follow camera's low angle. Each letter is a small shape of its own, far
// below the size the outliner keeps, so the text adds no platform.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Types.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"
#include "tools/content/TextLine.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kSize = 1024;  // the page mask's size: page fraction f is pixel f * 1024
constexpr float kPenRadius = 3.5f;
constexpr uint32 kPaper = 0xffffffffu;
constexpr float kInk[3] = {40.0f, 42.0f, 70.0f};  // a dark blue felt pen

// One hand-drawn loop around a mark, in page fractions. The wobble terms make
// the outline bulge unevenly; the overshoot carries the stroke past its start
// and the drift lets that tail wander off inside or outside the loop.
struct TLoop {
  float centreX, centreY;
  float radiusX, radiusY;
  float startAngle;
  float wobble2, phase2;
  float wobble3, phase3;
  float drift;      // of the tail, relative to the radius
  float overshoot;  // radians past a full turn
};

// Around the marks of "level00.xml": the first step (0.5, 0.55) at height 1,
// the second (0.5, 0.43) one higher inside it, the top (0.5, 0.31) one
// higher again inside that. The tails of the inner loops drift outward, away
// from the loops inside them.
const TLoop kTrainingLoops[] = {
    {0.50f, 0.38f, 0.30f, 0.22f, 2.4f, 0.04f, 0.7f, 0.03f, 2.1f, 0.05f, 0.5f},  // first step
    {0.50f, 0.34f, 0.17f, 0.13f, 4.0f, 0.04f, 1.9f, 0.03f, 0.4f, 0.05f, 0.6f},  // second step
    {0.50f, 0.31f, 0.07f, 0.06f, 1.2f, 0.05f, 2.8f, 0.04f, 1.3f, 0.06f, 0.45f},  // top
};

// The lessons, from the far end of the block to the near one (top of the
// page down): the camera sees the far line highest on the screen, and the
// near one above the hero, who starts a little behind the block. Each line
// is centred across the page; `top` is its top in page fractions.
struct TLesson {
  const char* text;
  float emPixels;  // the font's em in page-mask pixels across
  float top;
};

const TLesson kLessons[] = {
    {"COLLECT EVERY STAR!", 34.0f, 0.615f},
    {"RUN:  W A S D", 32.0f, 0.690f},
    {"CAMERA:  LEFT / RIGHT ARROW", 24.0f, 0.755f},
    {"JUMP:  SPACE", 28.0f, 0.820f},
};
// Letters are drawn this many times taller than wide on the page: the
// camera looks along the ground at about 15 to 30 degrees, which squashes
// them down the page three to four times over.
constexpr float kLetterStretch = 2.6f;

class TPage {
 public:
  TPage() : m_ink(size_t(kSize) * kSize, 0.0f) {}

  // A round pen tip pressed at (x, y) pixels, with a soft one-pixel edge.
  void Dab(float x, float y, float radius) {
    const int32 x0 = std::max(0, int32(std::floor(x - radius - 1.0f)));
    const int32 x1 = std::min(kSize - 1, int32(std::ceil(x + radius + 1.0f)));
    const int32 y0 = std::max(0, int32(std::floor(y - radius - 1.0f)));
    const int32 y1 = std::min(kSize - 1, int32(std::ceil(y + radius + 1.0f)));
    for (int32 py = y0; py <= y1; ++py) {
      for (int32 px = x0; px <= x1; ++px) {
        const float d = std::hypot(float(px) + 0.5f - x, float(py) + 0.5f - y);
        const float cover = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
        float& ink = m_ink[size_t(py) * kSize + size_t(px)];
        ink = std::max(ink, cover);
      }
    }
  }

  void Stroke(const TLoop& loop) {
    const float turn = 2.0f * 3.14159265f;
    const float end = turn + loop.overshoot;
    // Steps of about half a pixel along the outline.
    const float circumference = turn * std::max(loop.radiusX, loop.radiusY) * kSize;
    const int32 steps = int32(circumference * 2.0f * end / turn);
    for (int32 i = 0; i <= steps; ++i) {
      const float t = end * float(i) / float(steps);
      const float a = loop.startAngle + t;
      // Once round, the pen has met its start and the loop is closed; the
      // rest of the stroke is the tail a quick hand leaves, drifting off.
      const float tail = t > turn ? loop.drift * (t - turn) / loop.overshoot : 0.0f;
      // The slow bulges of the shape, the hand's small tremble, and the tail.
      const float r = 1.0f + loop.wobble2 * std::sin(2.0f * a + loop.phase2) +
                      loop.wobble3 * std::sin(3.0f * a + loop.phase3) + 0.007f * std::sin(7.0f * a + loop.phase2) +
                      0.004f * std::sin(13.0f * a + loop.phase3) + tail;
      const float x = (loop.centreX + loop.radiusX * r * std::cos(a)) * kSize;
      const float y = (loop.centreY + loop.radiusY * r * std::sin(a)) * kSize;
      // The pen presses harder in some places than in others.
      Dab(x, y, kPenRadius + 0.9f * std::sin(5.0f * a + loop.phase3));
    }
  }

  // Prints a line of text centred across the page with its top at `top`
  // (pixels), stretched down the page by `stretch`.
  void Print(const databuild::TTextMask& text, float top, float stretch) {
    const int32 left = (kSize - text.width) / 2;
    const int32 rows = int32(std::ceil(float(text.height) * stretch));
    for (int32 row = 0; row < rows; ++row) {
      const int32 py = int32(top) + row;
      // The text row this page row falls on, between two rows of the mask.
      const float ty = (float(row) + 0.5f) / stretch - 0.5f;
      const int32 t0 = int32(std::floor(ty));
      const float f = ty - float(t0);
      for (int32 tx = 0; tx < text.width; ++tx) {
        const int32 px = left + tx;
        if (px < 0 || py < 0 || px >= kSize || py >= kSize) {
          continue;
        }
        const float cover = text.At(tx, t0) * (1.0f - f) + text.At(tx, t0 + 1) * f;
        float& ink = m_ink[size_t(py) * kSize + size_t(px)];
        ink = std::max(ink, cover);
      }
    }
  }

  std::vector<uint32> Argb() const {
    std::vector<uint32> argb(m_ink.size(), kPaper);
    for (size_t i = 0; i < m_ink.size(); ++i) {
      const float k = m_ink[i];
      if (k > 0.0f) {
        auto channel = [k](float ink) { return uint32(std::lround(255.0f + (ink - 255.0f) * k)); };
        argb[i] = 0xff000000u | channel(kInk[0]) << 16 | channel(kInk[1]) << 8 | channel(kInk[2]);
      }
    }
    return argb;
  }

 private:
  std::vector<float> m_ink;  // pen coverage 0..1 per pixel, rows from the top
};

bool WriteTrainingGroundPage(const fs::path& data) {
  TPage page;
  for (const TLoop& loop : kTrainingLoops) {
    page.Stroke(loop);
  }
  for (const TLesson& lesson : kLessons) {
    databuild::TTextMask text;
    if (!databuild::RenderLine(databuild::kBoldFont, lesson.emPixels, lesson.text, text)) {
      return false;
    }
    page.Print(text, lesson.top * float(kSize), kLetterStretch);
  }
  return databuild::WriteDds(data / "TrainingGroundPage.dds", kSize, kSize, page.Argb());
}

const databuild::TGeneratorRegistration registration("task pages", WriteTrainingGroundPage);

}  // namespace
