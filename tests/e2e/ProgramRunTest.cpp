// A whole run of the game, checked through its log.
#include "ProgramRun.h"

namespace {

TEST_F(ProgramRun, NormalRunLogsHeaderSectionsInOrderAndExiting) {
  const int status = RunGameAndQuit(Program("zephrane"), {"-window", "level"});
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string(79, '_'));
  EXPECT_EQ(lines[1].rfind("Zephran  1.4" + std::string(50, ' '), 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("OS: Linux ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "Command line parameters: -window level");

  // Every device step and the main loop's start-up are timed sections at the
  // outer level, in this order.
  std::vector<std::string> sections;
  for (const std::string& line : lines) {
    if (line.rfind(">> ", 0) == 0) {
      sections.push_back(line.substr(3));
    }
  }
  const std::vector<std::string> expected = {"Opening Renderer", "Opening Audio",      "Opening Input",
                                             "Init MainLoop",    "Flushing Resources", "Closing Input",
                                             "Closing Audio",    "Closing Renderer"};
  EXPECT_EQ(sections, expected);
  // The device opened inside its section.
  EXPECT_GT(Find(lines, "Direct3d9 Device Created"), Find(lines, ">> Opening Renderer"));
  EXPECT_LT(Find(lines, "Direct3d9 Device Created"), Find(lines, ">> Opening Audio"));

  // Last, "Exiting" with the time in the product line's column.
  const std::string& last = lines.back();
  EXPECT_EQ(last.rfind("Exiting" + std::string(55, ' '), 0), 0u) << last;
  EXPECT_EQ(last.size(), lines[1].size());
}

}  // namespace
