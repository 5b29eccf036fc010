#pragma once
// Whether a child who draws one loop round each platform mark, as the page
// asks, can win the level: every platform and star above the ground lies
// within a comfortable jump of a surface the hero reaches, and a level's
// triggers wait behind its stars.
//
// Without a drawing the loops are modelled: each platform mark gets the
// smallest loop that clears its printed icon, a relative mark's loop lies
// inside its parent's (which grows to hold it), and a ramp's loop runs along
// its angle to the platforms of its two ends, as a child draws a slope. The
// jump comes from the hero's own constants (see HeroJump).
#include <string>
#include <vector>

#include "core/Types.h"
#include "world/Marker.h"

namespace taskcheck {

// A jump at full run from level ground: how high the feet rise and how far
// the hero carries before the feet are back at the take-off height.
struct TJumpFigures {
  float rise = 0.0f;
  float flatCarry = 0.0f;
};

TJumpFigures HeroJump(bool jetpack);

// How far (world units, horizontally) a jump at full run carries while the
// feet are at least `gain` above the take-off; with the jetpack the jump is
// held, so the fall glides. Negative when the feet never get that high.
float JumpCarry(float gain, bool jetpack);

// The platform a relative mark is taken to stand on: the nearest platform
// mark listed before it (where a level puts the loop drawn round it); -1
// for none.
int32 GuessParentPlatform(const TMarkerArray& table, int32 index);

struct TReachProblem {
  int32 marker = 0;
  std::string rule;
};

// The horizontal reach of every platform, elevator and star above the
// ground, and the order of stars and triggers. Platforms that cannot be
// climbed to in steps of one height unit at all are left to the height
// rule; only what fails on distance is reported here.
std::vector<TReachProblem> CheckReach(const TMarkerArray& table, bool jetpack);

}  // namespace taskcheck
