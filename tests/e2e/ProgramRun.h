#pragma once
// Runs a program of the build in a scratch folder of its own and reads the
// "Log.txt" it leaves there.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"

namespace fs = std::filesystem;

class ProgramRun : public ::testing::Test {
 protected:
  // Runs the program in the scratch folder; returns its wait status.
  int Run(const std::string& program, const std::vector<std::string>& args) const {
    const pid_t child = Start(program, args);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  // Runs the game until its window shows frames (the log has closed the
  // last opening section), then asks it to quit the way the desktop does at
  // logout: SIGTERM, which SDL turns into a quit event. Returns the wait
  // status, or -1 when the game had to be killed after two minutes (a slow
  // machine shared with other tests; a healthy run ends in seconds).
  int RunGameAndQuit(const std::string& program, const std::vector<std::string>& args) const {
    const pid_t child = Start(program, args);
    bool asked = false;
    for (int tick = 0; tick < 2400; ++tick) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        return status;
      }
      if (!asked) {
        const std::vector<std::string> lines = LogLines();
        const int opening = Find(lines, ">> Opening Input");
        if (opening >= 0 && Find(lines, "<< Finished", opening) >= 0) {
          kill(child, SIGTERM);
          asked = true;
        }
      }
      usleep(50000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
  }

  pid_t Start(const std::string& program, const std::vector<std::string>& args) const {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(Folder().c_str()) != 0) {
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
    return child;
  }

  std::vector<std::string> LogLines() const { return m_scratch.Lines("Log.txt"); }

  // The first line at or after `from` that holds the text; -1 when none does.
  static int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // A program of the build, beside the game.
  static std::string Program(const char* name) { return std::string(ZEPHRANE_PROGRAM_DIR) + "/" + name; }

  // The folder the programs run in.
  const fs::path& Folder() const { return m_scratch.Folder(); }

 private:
  testfiles::ScratchFolder m_scratch;
};
