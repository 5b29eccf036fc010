#pragma once
// Runs the built scan-photo program the way a developer does, for the tests
// of its command line, report and files.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace scanphoto {

struct TRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs scan-photo with the given arguments; its standard error goes through
// "stderr.txt" in the folder given. With a working folder the program runs
// there (paths in the arguments must then be absolute).
inline TRun ScanPhoto(const std::string& arguments, const std::string& folder, const std::string& workingFolder = "") {
  const std::string errFile = folder + "/stderr.txt";
  const std::string command = (workingFolder.empty() ? std::string() : "cd '" + workingFolder + "' && ") +
                              std::string(ZEPHRANE_BUILD_DIR) + "/bin/scan-photo " + arguments + " 2>" + errFile;
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    run.out.append(buffer, n);
  }
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile);
  run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return run;
}

// The whole number the report gives for a key, -1 when it has none.
inline long JsonInt(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::strtol(json.c_str() + at + key.size() + 3, nullptr, 10);
}

}  // namespace scanphoto
