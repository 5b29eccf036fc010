#include "game/DebugStart.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The value of "key=" as a word of the command line; null when absent.
const char* FindKey(const char* commandLine, const char* key) {
  const size_t length = std::strlen(key);
  for (const char* p = commandLine; (p = std::strstr(p, key)) != nullptr; p += length) {
    // Only at the start of a word: "nolevel=3" is not a level.
    if (p == commandLine || p[-1] == ' ' || p[-1] == '\t') {
      return p + length;
    }
  }
  return nullptr;
}

}  // namespace

bool ParseDebugStart(const char* commandLine, TDebugStart& start) {
  start = TDebugStart{};
  if (commandLine == nullptr || std::strstr(commandLine, "debug") == nullptr) {
    return false;
  }
  const char* level = FindKey(commandLine, "level=");
  if (level == nullptr || *level < '0' || *level > '9') {
    return false;
  }
  char* end = nullptr;
  const long n = std::strtol(level, &end, 10);
  if ((*end != '\0' && *end != ' ' && *end != '\t') || n > 1000000) {
    return false;
  }
  start.level = int32(n);
  if (const char* page = FindKey(commandLine, "page=")) {
    const char* stop = page;
    while (*stop != '\0' && *stop != ' ' && *stop != '\t') {
      ++stop;
    }
    start.page = TString(std::string(page, stop).c_str());
  }
  return true;
}
