// The crash log end to end: a real program faults and its "Log.txt" is read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class CrashRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("zephrane-crash-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Runs the program in the scratch folder; returns its wait status.
  int Run(const std::string& program, const std::vector<std::string>& args) const {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(m_dir.c_str()) != 0) {
        _exit(127);
      }
      rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
      }
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  std::vector<std::string> LogLines() const {
    std::ifstream in(m_dir / "Log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  static int Find(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  static std::string Probe() { return std::string(ZEPHRANE_PROGRAM_DIR) + "/crash_probe"; }

  fs::path m_dir;
};

TEST_F(CrashRun, NullWriteEndsTheRunWithATraceNamingTheFaultingFunction) {
  const int status = Run(Probe(), {"null"});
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

TEST_F(CrashRun, StackOverflowIsReportedWithALimitedTrace) {
  const int status = Run(Probe(), {"stack"});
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

TEST_F(CrashRun, DebugOnTheCommandLineLeavesTheFaultToTheSystem) {
  const int status = Run(Probe(), {"null", "-nodebugger"});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::vector<std::string> lines = LogLines();
  EXPECT_NE(Find(lines, "Command line parameters: null -nodebugger"), -1);
  EXPECT_EQ(Find(lines, "Unhandled Exception:"), -1);
}

TEST_F(CrashRun, WithoutTheSymbolFileBesideItNothingIsCaught) {
  const fs::path lonely = m_dir / "crash_probe";
  fs::copy_file(Probe(), lonely);
  const int status = Run(lonely.string(), {"null"});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(Find(LogLines(), "Unhandled Exception:"), -1);
}

}  // namespace
