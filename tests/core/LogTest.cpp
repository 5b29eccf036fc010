/*
 * Pins the text the log writes: indentation by nested sections, the length limit of LogPrintf,
 * appending after a reopen, whole lines from several threads, and what ShowErrorBox passes to its
 * sink. The tests share a fixture whose ScratchLog must be open before the body runs and which
 * reads the lines back afterwards. Logging goes through free functions and TLogScope, so threads
 * write to one common log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "core/Memory.h"
#include "support/ScratchLog.h"

namespace {

// Logs into a scratch file for the length of a test.
class LogFile : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its log
  // file.
  void SetUp() override { ASSERT_TRUE(m_log.IsOpen()); }
  std::vector<std::string> Lines() const { return m_log.Lines(); }

  testfiles::ScratchLog m_log;
};

TEST_F(LogFile, NestedSectionsIndentTheFile) {
  testing::internal::CaptureStderr();
  {
    TLogScope outer("Outer");
    {
      TLogScope inner("Inner");
      LogLine("inside");
    }
    LogLine("between");
  }
  const std::string debugOutput = testing::internal::GetCapturedStderr();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], ">> Outer");
  EXPECT_EQ(lines[1], "  >> Inner");
  EXPECT_EQ(lines[2], "    inside");
  // The elapsed time varies, so just the start of the line is compared. The closing line stands at
  // the same indentation as its opening line.
  EXPECT_EQ(lines[3].rfind("  << Finished in ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "  between");
  EXPECT_EQ(lines[5].rfind("<< Finished in ", 0), 0u);
  // Six decimals and an "s".
  const std::string time = lines[5].substr(std::string("<< Finished in ").size());
  ASSERT_GE(time.size(), 2u);
  EXPECT_EQ(time.back(), 's');
  // Takes off everything up to the point, and the "s": for "0.001234s" that is 9 - 1 - 2 = 6.
  EXPECT_EQ(time.size() - time.find('.') - 2, 6u) << time;
  // The debugger output carries no indentation.
  EXPECT_NE(debugOutput.find("\ninside\n"), std::string::npos) << debugOutput;
}

TEST_F(LogFile, PrintfCutsAt2047) {
  LogPrintf("%s", std::string(5000, 'x').c_str());
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The text is cut, not dropped or spread over several lines.
  EXPECT_EQ(lines[0].size(), 2047u);
}

TEST_F(LogFile, SecondRunAppends) {
  LogLine("first run");
  CloseLogFile();
  ASSERT_TRUE(OpenLogFile(m_log.Path().c_str()));
  LogLine("second run");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "first run");
  EXPECT_EQ(lines[1], "second run");
}

// Worker threads log while the game thread opens and closes timed sections
// (a camera failure during level building); under the thread sanitizer this
// also shows that the indentation is never read while it changes.
TEST_F(LogFile, LinesFromThreadsNeverMix) {
  std::atomic<int> started{0};
  std::atomic<bool> sectionsDone{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &started, &sectionsDone] {
      ++started;
      // At least 200 lines per thread, and more until the sections are done, so that the logging
      // overlaps all 50 sections.
      for (int i = 0; i < 200 || !sectionsDone; ++i) {
        LogPrintf("thread %d line %d %s", t, i, std::string(100, char('a' + t)).c_str());
      }
    });
  }
  // Without this wait the sections could be over before a thread had logged anything.
  while (started < 4) {
    std::this_thread::yield();
  }
  for (int i = 0; i < 50; ++i) {
    TLogScope section("Building");
  }
  sectionsDone = true;
  for (auto& thread : threads) {
    thread.join();
  }
  const std::vector<std::string> lines = Lines();
  // The least possible: 4 threads with 200 lines and 50 sections with 2 lines make 900.
  ASSERT_GE(lines.size(), 900u);
  int sectionLines = 0;
  for (const std::string& line : lines) {
    if (line.rfind(">> Building", 0) == 0 || line.rfind("<< Finished in ", 0) == 0) {
      ++sectionLines;
      continue;
    }
    // Indented by two blanks when it came while a section was open.
    const std::string text = line.rfind("  ", 0) == 0 ? line.substr(2) : line;
    ASSERT_EQ(text.rfind("thread ", 0), 0u) << line;
    // "thread " is seven characters long, so index 7 holds the thread's digit. Thread 2 must end
    // in a hundred times 'c'; a mixed line would break that.
    const char tag = text[7];
    EXPECT_EQ(text.substr(text.size() - 100), std::string(100, char('a' + (tag - '0')))) << line;
  }
  EXPECT_EQ(sectionLines, 100);
}

TEST_F(LogFile, ErrorSinkReceivesTheExactText) {
  std::vector<std::pair<std::string, std::string>> shown;
  uint8 flagDuringBox = 0;
  TErrorSink previous = SetErrorSink([&](const char* caption, const char* message) {
    // Read inside the sink because the flag is up just while the box is shown; afterwards it is 0
    // again.
    flagDuringBox = g_assertFailed;
    shown.emplace_back(caption, message);
  });
  ShowErrorBox("File not found\n  \"Data/missing.sce\"");
  // The sink refers to local variables, so it has to be replaced before they go out of scope.
  SetErrorSink(previous);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Error");
  EXPECT_EQ(shown[0].second, "File not found\n  \"Data/missing.sce\"");
  EXPECT_EQ(flagDuringBox, 1);
  EXPECT_EQ(g_assertFailed, 0);
  const std::vector<std::string> lines = Lines();
  // The line break in the message splits it into two lines of the log.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "File not found");
  EXPECT_EQ(lines[1], "  \"Data/missing.sce\"");
}

}  // namespace
