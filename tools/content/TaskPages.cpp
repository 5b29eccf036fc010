// The drawn page of the task that plays at once ("skipCapture"): the training
// ground of "level00.xml", drawn the way a child draws it, with a felt pen:
// one wobbly closed loop around each platform mark, the end of each stroke
// running a little past its start so the loop is closed. The game thresholds
// this picture like a scan, so the loops become the level's platforms: a big
// one around the left-hand mark with a smaller one inside it around the "+1"
// mark, and one on each side below.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Types.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"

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

// Around the marks of "level00.xml": A (0.32, 0.52) at height 1, B (0.56, 0.40)
// one higher inside A, C (0.84, 0.72) and D (0.15, 0.76) at height 1.
const TLoop kTrainingLoops[] = {
    {0.46f, 0.44f, 0.24f, 0.18f, 2.4f, 0.05f, 0.7f, 0.04f, 2.1f, 0.05f, 0.5f},   // A
    {0.56f, 0.40f, 0.08f, 0.07f, 4.0f, 0.06f, 1.9f, 0.05f, 0.4f, -0.08f, 0.6f},  // B
    {0.84f, 0.72f, 0.10f, 0.09f, 1.2f, 0.08f, 2.8f, 0.06f, 1.3f, 0.07f, 0.45f},  // C
    {0.15f, 0.76f, 0.10f, 0.09f, 5.2f, 0.07f, 0.2f, 0.07f, 2.6f, -0.07f, 0.6f},  // D
};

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
  return databuild::WriteDds(data / "TrainingGroundPage.dds", kSize, kSize, page.Argb());
}

const databuild::TGeneratorRegistration registration("task pages", WriteTrainingGroundPage);

}  // namespace
