/*
 * Checks the start-up helpers of the application: joining the arguments, finding the debug flag,
 * deciding on the crash handler and formatting the log's header and exit lines. The command line
 * tests pass plain strings and compare results, with a scratch folder where a file's presence
 * matters. The log tests share a fixture that opens a scratch log, let the code write to it and
 * read the lines back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Log.h"
#include "game/Application.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace {

TEST(Application, CommandLineIsTheArgumentsJoinedByBlanks) {
  // The first argument is the program's own name and is left out, so a count of 1 gives an empty
  // string.
  const char* none[] = {"zephrane"};
  const char* some[] = {"zephrane", "-window", "level", "3"};
  EXPECT_STREQ(JoinCommandLine(1, none).CStr(), "");
  EXPECT_STREQ(JoinCommandLine(4, some).CStr(), "-window level 3");
}

TEST(Application, DebugFlagAnywhereCaseSensitive) {
  // The flag is found as a plain substring, so "nodebugger" and "x debugx y" count. Letter case
  // and an inner blank both defeat the match.
  const struct {
    const char* commandLine;
    bool debug;
  } cases[] = {
      {"", false},           {"debug", true},     {"-debug", true},  {"nodebugger", true},
      {"x debugx y", true},  {"DEBUG", false},    {"Debug", false},  {"-DeBuG", false},
      {"de bug", false},     {"-window", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasDebugFlag(c.commandLine), c.debug) << c.commandLine;
  }
  EXPECT_FALSE(HasDebugFlag(nullptr));
}

TEST(Application, CrashHandlerOnlyWithSymbolFileAndWithoutDebug) {
  const testfiles::ScratchFolder scratch;
  const std::string folder = scratch.Path();

  // Without the symbol file: never, whatever the command line says.
  EXPECT_FALSE(IsCrashHandlerWanted("", folder.c_str()));
  EXPECT_FALSE(IsCrashHandlerWanted("DEBUG", folder.c_str()));

  // From here on the folder holds the symbol file, so only the command line decides. "DEBUG" in
  // capitals is not the flag and leaves the handler wanted, while "nodebugger" contains it and
  // turns the handler off.
  scratch.Write("Zephrane.debug", "symbols");
  EXPECT_TRUE(IsCrashHandlerWanted("", folder.c_str()));
  EXPECT_TRUE(IsCrashHandlerWanted("-window DEBUG", folder.c_str()));
  EXPECT_FALSE(IsCrashHandlerWanted("-debug", folder.c_str()));
  EXPECT_FALSE(IsCrashHandlerWanted("nodebugger", folder.c_str()));
}

class ApplicationLog : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running against a log that did not open.
  void SetUp() override { ASSERT_TRUE(m_log.IsOpen()); }
  std::vector<std::string> Lines() const { return m_log.Lines(); }

  testfiles::ScratchLog m_log;
};

TEST_F(ApplicationLog, HeaderLines) {
  const char* time = "Thu Dec 17 05:30:27 2026";
  WriteLogHeader("-window level", time);
  WriteLogHeader("", time);
  const std::vector<std::string> lines = Lines();
  // The first header takes four lines: rule, product, system and parameters. The second has no
  // parameters and takes three, which puts its rule at index 4 and its system line at index 6.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], std::string(79, '_'));
  // The word, two blanks, the version, 50 blanks, the time.
  EXPECT_EQ(lines[1], "Zephran  1.4" + std::string(50, ' ') + time);
  EXPECT_EQ(lines[2].rfind("OS: Linux ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "Command line parameters: -window level");
  // An empty command line writes no parameter line.
  EXPECT_EQ(lines[4], std::string(79, '_'));
  EXPECT_EQ(lines[6].rfind("OS: ", 0), 0u);
}

TEST_F(ApplicationLog, ExitingTimeStandsInTheHeadersColumn) {
  const std::string time = LocalTimeText().CStr();
  ASSERT_FALSE(time.empty());
  const std::string product = FormatProductLine(time.c_str()).CStr();
  const std::string exiting = FormatExitingLine(time.c_str()).CStr();
  EXPECT_EQ(exiting, "Exiting" + std::string(55, ' ') + time);
  EXPECT_EQ(product.size(), exiting.size());
  EXPECT_EQ(product.find(time), exiting.find(time));
  // Both prefixes are 62 characters wide: "Exiting" is 7 plus 55 blanks, and the product text
  // "Zephran  1.4" is 12 plus 50. A longer version text has to take its extra width from the
  // blanks, or the times no longer line up.
  EXPECT_EQ(product.find(time), 62u);
}

}  // namespace
