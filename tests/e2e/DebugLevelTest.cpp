// "debug level=N [page=FILE]" starts task N's level straight away; without
// "debug" the keys do nothing.
#include <signal.h>

#include "ProgramRun.h"

namespace {

// Starts the real game with command-line keys and judges each run by its wait status and its log.
// The fixture polls the log while the game runs and sends SIGTERM once the awaited line appears;
// the tests then read the log again. Where no level is expected there is no such line to await, so
// that test uses the base's RunGameAndQuit.
class DebugLevelRun : public ProgramRun {
 protected:
  // Runs the game until its log holds `text` after `after`, then asks it to
  // quit. The wait status, or -1 when it had to be killed.
  int RunUntilLogged(const std::vector<std::string>& args, const std::string& after, const std::string& text) {
    const pid_t child = Start(Program("zephrane"), args);
    bool asked = false;
    // 2400 ticks of 50 ms give the game about two minutes.
    for (int tick = 0; tick < 2400; ++tick) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        return status;
      }
      if (!asked) {
        const std::vector<std::string> lines = LogLines();
        const int from = Find(lines, after);
        // Searching from the line of `after` keeps an earlier section's "<< Finished" from ending
        // the wait.
        if (from >= 0 && Find(lines, text, from) >= 0) {
          kill(child, SIGTERM);
          // One request is enough; later ticks only wait for the exit.
          asked = true;
        }
      }
      usleep(50000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // As a wait status, -1 fails WIFEXITED, so a killed run fails the test.
    return -1;
  }
};

TEST_F(DebugLevelRun, LevelZeroStartsFromItsOwnPageWithTheIntro) {
  const int status = RunUntilLogged({"debug", "level=0"}, ">> TLevel::Start()", "<< Finished");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const std::vector<std::string> lines = LogLines();
  const int start = Find(lines, "Starting the level of task 0");
  ASSERT_GE(start, 0);
  EXPECT_NE(lines[start].find("Training Ground"), std::string::npos) << lines[start];
  EXPECT_GT(Find(lines, ">> TLevel::Start()"), start);
  EXPECT_EQ(Find(lines, "bad-platforms"), -1);
  EXPECT_EQ(Find(lines, "Unhandled Exception"), -1);
}

TEST_F(DebugLevelRun, AMissingPagePictureGivesBlankPaper) {
  const int status =
      RunUntilLogged({"debug", "level=1", "page=no-such-page.png"}, ">> TLevel::Start()", "<< Finished");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const std::vector<std::string> lines = LogLines();
  EXPECT_GE(Find(lines, "Starting the level of task 1"), 0);
  EXPECT_GE(Find(lines, "cannot load \"no-such-page.png\""), 0);
  EXPECT_GE(Find(lines, ">> TLevel::Start()"), 0);
}

TEST_F(DebugLevelRun, WithoutDebugTheLevelKeyDoesNothing) {
  const int status = RunGameAndQuit(Program("zephrane"), {"level=0"});
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(Find(lines, "Starting the level"), -1);
  EXPECT_EQ(Find(lines, "TLevel::Start()"), -1);
}

}  // namespace
