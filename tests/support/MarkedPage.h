#pragma once
// Camera pictures of the page with a dark mark near each corner, and the
// darkness-weighted centre of a mark on a straightened page: the tests that
// compare two rectifiers (card against processor, GPU against CPU) look for
// the same marks on the same pixels.
#include <cstdint>

#include "core/Types.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace markedpage {

// The marks' centres in page units (0..1 from the top-left).
inline constexpr float kMarks[4][2] = {{0.08f, 0.08f}, {0.92f, 0.08f}, {0.92f, 0.92f}, {0.08f, 0.92f}};

struct TPose {
  float tilt, turn, roll, distance;
};

// The default page seen at that pose, with a small dark disc at every mark.
inline pagesim::TSyntheticFrame MarkedPageFrame(const TPose& pose) {
  pagesim::TFrameParams params;
  params.tiltDegrees = pose.tilt;
  params.turnDegrees = pose.turn;
  params.rollDegrees = pose.roll;
  params.distance = pose.distance;
  params.ink = pagesim::DefaultInk();
  for (const auto& m : kMarks) {
    params.ink.Append({pagesim::TInkShape::kDisk, m[0], m[1], 0.0f, 0.0f, 0.015f, 0.0f});
  }
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(params, frame);
  return frame;
}

// The darkness-weighted centre, in pixels, of the mark near page point (x, y)
// of a straightened page side pixels wide; grey(px, py) gives a pixel's
// grey level. (-1000, -1000) when nothing there is dark.
template <typename Grey>
void MarkCentre(int32 side, float x, float y, Grey grey, double& cx, double& cy) {
  const int32 ex = int32(x * side), ey = int32(y * side);
  double sum = 0.0, sx = 0.0, sy = 0.0;
  for (int32 py = ey - 40; py <= ey + 40; ++py) {
    for (int32 px = ex - 40; px <= ex + 40; ++px) {
      const int32 level = grey(px, py);
      const double dark = level < 110 ? double(110 - level) : 0.0;
      sum += dark;
      sx += dark * px;
      sy += dark * py;
    }
  }
  cx = sum > 0.0 ? sx / sum : -1000.0;
  cy = sum > 0.0 ? sy / sum : -1000.0;
}

}  // namespace markedpage
