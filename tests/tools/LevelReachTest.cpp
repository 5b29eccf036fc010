// The checker's reach rules on small levels: what a child's loops put within
// a comfortable jump, what lies just beyond it, the jetpack's longer glide,
// and triggers that must wait behind the stars.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tools/taskcheck/LevelReach.h"
#include "world/Marker.h"

namespace {

using taskcheck::CheckReach;
using taskcheck::HeroJump;
using taskcheck::TReachProblem;

// Fields not set here keep the defaults of TMarker, so a case differs from the next only in what
// it names. Positions are fractions of the page, not world units; Across converts a distance.
TMarker Mark(int32 type, float x, float y, int32 height0 = 0) {
  TMarker marker;
  marker.type = type;
  marker.x = x;
  marker.y = y;
  marker.height0 = height0;
  return marker;
}

// A trigger is an ordinary mark with an event and a radius added; its height goes through Mark
// unchanged, so it must match the top it stands on, such as 2 over two stacked platforms of height
// 1.
TMarker Trigger(float x, float y, int32 height0) {
  TMarker marker = Mark(MARKER_TRIGGER, x, y, height0);
  marker.event = "tut-2";
  marker.radius = 5.0f;
  return marker;
}

// The player's mark takes index 0, so the marks of the list follow from index 1 in the order
// given. The cases depend on this: a faultyMarker of 2 means the second mark listed.
TMarkerArray Level(std::initializer_list<TMarker> markers) {
  TMarkerArray table;
  table.markers[table.count++] = Mark(MARKER_PLAYER, 0.5f, 0.95f);
  for (const TMarker& marker : markers) {
    table.markers[table.count++] = marker;
  }
  return table;
}

std::string Joined(const std::vector<TReachProblem>& problems) {
  std::string text;
  for (const TReachProblem& problem : problems) {
    // Markers are counted from 1 in the text, as in the checker's own rule texts: index 2 reads as
    // "marker 3".
    text += "marker " + std::to_string(problem.marker + 1) + ": " + problem.rule + "\n";
  }
  return text;
}

// The page is 120 world units across: a platform mark's loop is about 8.2
// units round it, and a jump from one height-1 top over the rim of a
// height-2 platform leaves about 2.4 units between the two loops.
float Across(float worldUnits) { return worldUnits / 120.0f; }
// Distance between the centres of two platform marks whose loops just touch, 16.416 units. What a
// case adds to it is the gap left between the loops: a gap of 2 puts the centres 18.416 units, or
// about 0.153 of the page, apart.
constexpr float kTwoLoops = 2.0f * 8.208f;

TEST(LevelReach, JumpFiguresFromThePlayerMatchThoseMeasuredInPlay) {
  // Measured: a jump rises about 4.8 units and carries about 13 flat.
  const taskcheck::TJumpFigures jump = HeroJump(false);
  EXPECT_NEAR(jump.rise, 4.8f, 0.2f);
  EXPECT_NEAR(jump.flatCarry, 13.0f, 1.0f);
  // The jetpack jumps higher (27 against 20) and glides down.
  const taskcheck::TJumpFigures jetpack = HeroJump(true);
  // The rise grows with the square of the jump figure: 27 * 27 / 80 is about 9.11, where 20 * 20 /
  // 80 gives 5 for the plain jump.
  EXPECT_NEAR(jetpack.rise, 27.0f * 27.0f / 80.0f, 0.4f);
  EXPECT_GT(jetpack.flatCarry, 2.0f * jump.flatCarry);
}

// The pairs of cases close in on the limits from both sides: a step up passes at a gap of 2 and
// fails at 3, and with the jetpack passes at 15 and fails at 18. A change to the jump figures or
// the loop size can move a limit out of its bracket.
TEST(LevelReach, RulesOnSmallLevels) {
  const float x0 = 0.3f;
  struct Case {
    const char* what;
    TMarkerArray level;
    bool jetpack;
    // Index in the level's table, where 0 is the player, so one less than the number in the
    // messages.
    int32 faultyMarker;  // -1 for none
    // Part of the expected rule text; not looked at when faultyMarker is -1.
    const char* rule;
  } const cases[] = {
      {"a higher platform two units beside a lower one",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.5f, 1), Mark(MARKER_PLATFORM_ABS, x0 + Across(kTwoLoops + 2.0f), 0.5f, 2)}),
       false, -1, ""},
      {"a higher platform three units beside a lower one",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.5f, 1), Mark(MARKER_PLATFORM_ABS, x0 + Across(kTwoLoops + 3.0f), 0.5f, 2)}),
       false, 2, "lies beyond a comfortable jump"},
      {"the same, drawn inside the lower one",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.5f, 1), Mark(MARKER_PLATFORM_REL, x0 + Across(kTwoLoops + 3.0f), 0.5f, 1)}),
       false, -1, ""},
      {"the jetpack glides fifteen units up a step",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.5f, 1), Mark(MARKER_PLATFORM_ABS, x0 + Across(kTwoLoops + 15.0f), 0.5f, 2)}),
       true, -1, ""},
      {"but not eighteen",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.5f, 1), Mark(MARKER_PLATFORM_ABS, x0 + Across(kTwoLoops + 18.0f), 0.5f, 2)}),
       true, 2, "lies beyond a comfortable jump"},
      {"a star over its platform",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.5f, 1), Mark(MARKER_STAR, x0, 0.45f, 1)}), false, -1, ""},
      {"a star of height 1 far out over the ground",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.5f, 1), Mark(MARKER_STAR, x0 + 0.3f, 0.5f, 1)}), false, 2,
       "no surface the hero reaches lies within a comfortable jump of the star"},
      {"a trigger on top of a stair whose steps hold the stars",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.6f, 1), Mark(MARKER_PLATFORM_REL, x0, 0.5f, 1),
              Mark(MARKER_STAR, x0, 0.62f, 1), Trigger(x0, 0.5f, 2)}),
       false, -1, ""},
      {"a trigger a star on the ground can be left behind for",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.6f, 1), Mark(MARKER_STAR, 0.8f, 0.8f, 0), Trigger(x0, 0.6f, 1)}), false, 3,
       "the trigger can be reached before the star, marker 3"},
      {"a trigger beside a star on its own platform: the story waits for it",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.6f, 1), Mark(MARKER_STAR, x0, 0.62f, 1), Trigger(x0, 0.6f, 1)}), false,
       -1, ""},
      {"a trigger beside a star on its own platform, another star on the ground",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.6f, 1), Mark(MARKER_STAR, x0, 0.62f, 1), Mark(MARKER_STAR, 0.8f, 0.8f, 0),
              Trigger(x0, 0.6f, 1)}),
       false, 4, "the trigger can be reached before the star, marker 4"},
      {"a trigger on a platform the stars' platform does not lead to",
       Level({Mark(MARKER_PLATFORM_ABS, x0, 0.6f, 1), Mark(MARKER_STAR, x0, 0.62f, 1),
              Mark(MARKER_PLATFORM_ABS, 0.8f, 0.6f, 1), Trigger(0.8f, 0.6f, 1)}),
       false, 4, "the trigger can be reached before the star, marker 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TReachProblem> problems = CheckReach(c.level, c.jetpack);
    if (c.faultyMarker < 0) {
      EXPECT_TRUE(problems.empty()) << Joined(problems);
      continue;
    }
    // Exactly one problem: a second report caused by the first would fail too. The assertion also
    // guards the reads of problems[0] below, and ends the whole test, so later cases do not run
    // after it fails.
    ASSERT_EQ(problems.size(), 1u) << Joined(problems);
    EXPECT_EQ(problems[0].marker, c.faultyMarker) << Joined(problems);
    EXPECT_NE(problems[0].rule.find(c.rule), std::string::npos) << Joined(problems);
  }
}

}  // namespace
