#pragma once
// The marks of the printed page's frame beside the drawing area, in page
// units (750 x 900 around the origin, y up): the five red registration dots
// and the jump guide, a ruler of one jump's reach with the jump's arc over
// it. The data builder writes them into "printPage.sce"; the page simulator
// prints them on its paper.
#include <cmath>

#include "core/Types.h"

namespace printframe {

constexpr float kHalfWidth = 375.0f;
constexpr float kHalfHeight = 450.0f;
constexpr float kDotRadius = 16.0f;
constexpr uint32 kDotColour = 0xffff0000u;
// Dark is fine up there: the scan never looks above the dots.
constexpr uint32 kRulerColour = 0xff606060u;
constexpr float kRulerWidth = 2.0f;
// A plain jump's reach (about 14 world units).
constexpr float kJump = 88.0f;
// Where the guides sit, their rulers' left ends, and how high their arcs
// climb: the jetpack's higher.
constexpr float kGuideX = -kHalfWidth + 4.0f;
constexpr float kJumpGuideY = 492.0f;
constexpr float kJumpRise = 24.0f;
constexpr float kJetpackGuideY = 482.0f;
constexpr float kJetpackRise = 56.0f;

// The middle of the task's name, above the top dots.
constexpr float kTitleY = 508.0f;

// The dots' centres: the four corners of the dot rectangle and a quarter of
// the way along its top edge.
constexpr float kDotCentres[5][2] = {{-kHalfWidth, kHalfHeight},
                                     {-kHalfWidth + 2.0f * kHalfWidth / 4.0f, kHalfHeight},
                                     {kHalfWidth, kHalfHeight},
                                     {kHalfWidth, -kHalfHeight},
                                     {-kHalfWidth, -kHalfHeight}};

// Every line of a guide whose ruler's left end is at (x, y) and whose arc
// climbs `rise`: line(ax, ay, bx, by), each kRulerWidth wide. The ruler, a
// tick at each end, and dashes along the parabola from end to end.
template <typename TLine>
void ForEachGuideLine(float x, float y, float rise, TLine&& line) {
  line(x, y, x + kJump, y);
  line(x, y - 5.0f, x, y + 5.0f);
  line(x + kJump, y - 5.0f, x + kJump, y + 5.0f);
  constexpr int32 kSteps = 16;
  auto at = [&](int32 k, float& px, float& py) {
    const float t = float(k) / kSteps;
    px = x + t * kJump;
    py = y + 4.0f * rise * t * (1.0f - t);
  };
  for (int32 i = 0; i < kSteps; i += 2) {
    float ax, ay, bx, by;
    at(i, ax, ay);
    at(i + 1, bx, by);
    line(ax, ay, bx, by);
  }
}

}  // namespace printframe
