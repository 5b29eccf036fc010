// The development start from the command line: which lines start a level,
// the page a picture gives, and the frame timing and turns of scripted runs.
#include <gtest/gtest.h>

#include <string>

#include "game/DebugStart.h"

namespace {

TEST(DebugStart, OnlyWithDebugAndALevelNumber) {
  struct TCase {
    const char* line;
    bool starts;
    int32 level;
    const char* page;
  };
  // A refused line must leave level at -1 and page empty, even when it names a page. A page value
  // ends at the first blank, so "/tmp/my page.png" gives "/tmp/my". The level has to be digits to
  // the end of its word: "2x", "-1", an empty value and a number too large for int32 are all
  // refused, and "nolevel=2" is a different word.
  const TCase cases[] = {
      {"debug level=3", true, 3, ""},
      {"level=3 debug", true, 3, ""},
      {"-debug level=0 page=/tmp/my page.png", true, 0, "/tmp/my"},
      {"debug level=12 page=drawing.png", true, 12, "drawing.png"},
      {"level=3", false, -1, ""},
      {"level=3 page=x.png", false, -1, ""},
      {"Debug level=3", false, -1, ""},
      {"debug", false, -1, ""},
      {"debug level=", false, -1, ""},
      {"debug level=-1", false, -1, ""},
      {"debug level=2x", false, -1, ""},
      {"debug nolevel=2", false, -1, ""},
      {"debug level=99999999999", false, -1, ""},
      {"", false, -1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh result for each row, so a level or page from an earlier line cannot hide a missing
    // default.
    TDebugStart start;
    EXPECT_EQ(ParseDebugStart(c.line, start), c.starts);
    EXPECT_EQ(start.level, c.level);
    EXPECT_STREQ(start.page.CStr(), c.page);
  }
  TDebugStart start;
  EXPECT_FALSE(ParseDebugStart(nullptr, start));
}

// Normal play always follows the real time and never waits for a player:
// the switches count only with "debug", and only as words of their own.
TEST(DebugStart, FrameTimingOnlyWithDebug) {
  // Each switch is read by itself: a delay or a lockstep file counts without fixedstep. A bad
  // delay falls back to 0 instead of being cut short or clamped, so "5x" does not give 5, and
  // 99999 is refused although it would fit in uint32. Tabs separate words as blanks do, and a
  // lockstep path ends at the first blank, so "/tmp/run 1/turn" gives "/tmp/run".
  struct TCase {
    const char* line;
    bool fixedStep;
    uint32 delayMs;
    const char* lockstepFile;
  } const cases[] = {
      {"debug fixedstep", true, 0, ""},
      {"fixedstep debug level=2", true, 0, ""},
      {"debug level=0 fixedstep framedelay=50", true, 50, ""},
      {"debug framedelay=50", false, 50, ""},
      {"fixedstep", false, 0, ""},
      {"framedelay=50 fixedstep", false, 0, ""},
      {"debug nofixedstep", false, 0, ""},
      {"debug fixedsteps", false, 0, ""},
      {"debug framedelay=", false, 0, ""},
      {"debug framedelay=-5", false, 0, ""},
      {"debug framedelay=5x", false, 0, ""},
      {"debug framedelay=99999", false, 0, ""},
      {"debug xframedelay=40", false, 0, ""},
      {"debug fixedstep lockstep=/tmp/run 1/turn level=0", true, 0, "/tmp/run"},
      {"lockstep=turn.txt debug", false, 0, "turn.txt"},
      {"debug\tlockstep=turn.txt\tfixedstep", true, 0, "turn.txt"},
      {"lockstep=turn.txt fixedstep", false, 0, ""},
      {"debug nolockstep=turn.txt", false, 0, ""},
      {"debug lockstep=", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    const TFrameTiming timing = ParseFrameTiming(c.line);
    EXPECT_EQ(timing.fixedStep, c.fixedStep);
    EXPECT_EQ(timing.delayMs, c.delayMs);
    EXPECT_STREQ(timing.lockstepFile.CStr(), c.lockstepFile);
  }
  // A null line gives the same defaults as an empty one, so callers may pass it without a check.
  EXPECT_FALSE(ParseFrameTiming(nullptr).fixedStep);
  EXPECT_TRUE(ParseFrameTiming(nullptr).lockstepFile.IsEmpty());
}

}  // namespace
