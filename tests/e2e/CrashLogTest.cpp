// The crash log end to end: a real program faults and its "Log.txt" is read.
#include <csignal>

#include "ProgramRun.h"

namespace {

TEST_F(ProgramRun, NullWriteEndsTheRunWithATraceNamingTheFaultingFunction) {
  const int status = Run(Program("crash_probe"), {"null"});
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], std::string(79, '_'));
  EXPECT_EQ(lines[1].rfind("Zephran  1.4 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("OS: Linux ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "Command line parameters: null");
  EXPECT_EQ(lines[4], ">> Opening Renderer");
  // Logged inside the open section, so indented like any line there.
  EXPECT_EQ(lines[5], "  Unhandled Exception:");
  ASSERT_GE(lines.size(), 7u);
  // The trace goes straight into the file: no indentation, the faulting
  // function first, then its callers.
  EXPECT_EQ(lines[6].rfind("crash_probe.WriteThroughNullPointer() + ", 0), 0u) << lines[6];
  EXPECT_NE(lines[6].find("CrashProbe.cpp:line "), std::string::npos) << lines[6];
  EXPECT_NE(Find(lines, "crash_probe.FaultOnPurpose() + "), -1);
  EXPECT_NE(Find(lines, "crash_probe.RunProgram() + "), -1);
  // The run ends there: no line of the code after the fault, no closing.
  EXPECT_EQ(Find(lines, "Still running"), -1);
  EXPECT_EQ(Find(lines, "<< Finished"), -1);
}

TEST_F(ProgramRun, StackOverflowIsReportedWithALimitedTrace) {
  const int status = Run(Program("crash_probe"), {"stack"});
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const std::vector<std::string> lines = LogLines();
  const int report = Find(lines, "Unhandled Exception:");
  ASSERT_NE(report, -1);
  const int frames = static_cast<int>(lines.size()) - report - 1;
  EXPECT_GT(frames, 10);
  EXPECT_LE(frames, 64);
  for (int i = report + 1; i < static_cast<int>(lines.size()); ++i) {
    EXPECT_EQ(lines[i].rfind("crash_probe.RecurseWithoutEnd() + ", 0), 0u) << lines[i];
  }
}

TEST_F(ProgramRun, DebugOnTheCommandLineLeavesTheFaultToTheSystem) {
  const int status = Run(Program("crash_probe"), {"null", "-nodebugger"});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::vector<std::string> lines = LogLines();
  EXPECT_NE(Find(lines, "Command line parameters: null -nodebugger"), -1);
  EXPECT_EQ(Find(lines, "Unhandled Exception:"), -1);
}

TEST_F(ProgramRun, WithoutTheSymbolFileBesideItNothingIsCaught) {
  const fs::path lonely = Folder() / "crash_probe";
  fs::copy_file(Program("crash_probe"), lonely);
  const int status = Run(lonely.string(), {"null"});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(Find(LogLines(), "Unhandled Exception:"), -1);
}

}  // namespace
