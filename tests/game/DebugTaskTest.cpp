// "zephrane debug task=N" opens task N's command center; without "debug"
// the task number does nothing.
#include <gtest/gtest.h>

#include "game/MainLoop.h"

TEST(DebugTask, ReadOnlyWithDebug) {
  struct TCase {
    const char* commandLine;
    int32 task;
  };
  const TCase cases[] = {
      {"debug task=0", 0},  {"task=3 debug", 3}, {"debug task=12", 12}, {"task=3", -1},
      {"debug", -1},        {"debug task=", -1}, {"debug task=x", -1},  {"", -1},
      {"debug task=99999999999", -1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ParseDebugTask(c.commandLine), c.task) << c.commandLine;
  }
  EXPECT_EQ(ParseDebugTask(nullptr), -1);
}
