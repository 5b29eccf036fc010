#pragma once
// Pipes and devices named where a picture or a video is expected. A reader
// that opened the pipe would wait in open() for a writer that never comes,
// and one that read the device would read on without end; so each check runs
// in a child process that an alarm ends, and such a fault fails the test
// instead of holding it forever.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace testfiles {

struct TNotAFile {
  const char* what;
  std::string path;
};

// A pipe no one writes to, made at the path, and /dev/zero.
inline std::vector<TNotAFile> PipeAndDevice(const std::string& pipePath) {
  ::mkfifo(pipePath.c_str(), 0600);
  return {{"a pipe", pipePath}, {"a device", "/dev/zero"}};
}

// True when the check, run in a child process, returns true. Only a hang
// lets the alarm end the child, and the alarm is far beyond what any
// machine needs for a refusal.
inline bool TrueInAChild(const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(120);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testfiles
