// Taking turns with a scripted player: what counts as an answer, when the
// game waits for one, and that a silent player never holds the game up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/Lockstep.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(Lockstep, AnAnswerIsDigitsAndANewline) {
  struct TCase {
    const char* text;
    bool answer;
    uint64 ms;
  } const cases[] = {
      {"12345\n", true, 12345},
      {"0017\n", true, 17},
      {"0\n", true, 0},
      {"12345", false, 0},  // the player's write still under way
      {"123", false, 0},
      {"", false, 0},
      {"\n", false, 0},
      {"12a\n", false, 0},
      {"-5\n", false, 0},
      {" 5\n", false, 0},
      {"12345678901234567890\n", false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint64 ms = 99;
    EXPECT_EQ(TLockstep::ParseAnswer(c.text, std::strlen(c.text), ms), c.answer);
    EXPECT_EQ(ms, c.ms);
  }
}

class LockstepWait : public ::testing::Test {
 protected:
  std::string File() const { return scratch.Path("turn"); }
  void Answer(const char* text) const { scratch.Write("turn", text); }

  testfiles::ScratchFolder scratch;
  int pumps = 0;
};

TEST_F(LockstepWait, OffOrWithoutAFileNothingWaits) {
  TLockstep off{TString()};
  EXPECT_FALSE(off.IsOn());
  off.Await(100, [this] { return ++pumps > 0; });
  EXPECT_EQ(pumps, 0);

  // The player is not taking turns (yet, or any more): the line passes.
  TLockstep lockstep(File().c_str());
  EXPECT_TRUE(lockstep.IsOn());
  lockstep.Await(100, [this] { return ++pumps > 0; });
}

// The events are pumped after the answer was read, so keys the player sent
// before it answered are in before the next frame.
TEST_F(LockstepWait, TheAnswerEndsTheWaitAfterAPump) {
  TLockstep lockstep(File().c_str());
  Answer("1700\n");
  lockstep.Await(1700, [this] { return ++pumps > 0; });
  EXPECT_EQ(pumps, 1);

  // An answer that comes while the game waits: the window's events are
  // pumped meanwhile.
  lockstep.Await(1800, [this] {
    if (++pumps == 5) {
      Answer("1800\n");
    }
    return true;
  });
  EXPECT_GE(pumps, 6);
}

TEST_F(LockstepWait, AQuittingGameStopsWaiting) {
  TLockstep lockstep(File().c_str());
  Answer("100\n");
  lockstep.Await(200, [this] { return ++pumps < 3; });
  EXPECT_EQ(pumps, 3);
}

// A player silent past the guard is not waited for again until its file
// changes: a dead player costs one guard, not one a line.
TEST_F(LockstepWait, ASilentPlayerIsWaitedForOnceUntilItAnswersAgain) {
  TLockstep lockstep(File().c_str(), 0);
  Answer("100\n");
  lockstep.Await(200, [this] { return ++pumps > 0; });
  EXPECT_GE(pumps, 1);

  pumps = 0;
  lockstep.Await(300, [this] { return ++pumps > 0; });
  lockstep.Await(400, [this] { return ++pumps > 0; });
  EXPECT_EQ(pumps, 0);

  // A late answer to an old line: the player is back, and the game waits
  // for it again.
  Answer("300\n");
  lockstep.Await(500, [this] { return ++pumps > 0; });
  EXPECT_GE(pumps, 1);
}

}  // namespace
