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

// The number of "key=N" as a word of the command line; -1 when absent or not
// a whole number up to `limit`.
long ReadNumberKey(const char* commandLine, const char* key, long limit) {
  const char* value = FindKey(commandLine, key);
  if (value == nullptr || *value < '0' || *value > '9') {
    return -1;
  }
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  if ((*end != '\0' && *end != ' ' && *end != '\t') || n > limit) {
    return -1;
  }
  return n;
}

// The value of "key=VALUE" as a word of the command line, up to the next
// blank; empty when absent.
TString ReadWordKey(const char* commandLine, const char* key) {
  const char* value = FindKey(commandLine, key);
  if (value == nullptr) {
    return TString();
  }
  const char* stop = value;
  while (*stop != '\0' && *stop != ' ' && *stop != '\t') {
    ++stop;
  }
  return TString(std::string(value, stop).c_str());
}

// Whether `word` stands as a whole word of the command line.
bool HasWord(const char* commandLine, const char* word) {
  const size_t length = std::strlen(word);
  for (const char* p = commandLine; (p = std::strstr(p, word)) != nullptr; p += length) {
    const bool starts = p == commandLine || p[-1] == ' ' || p[-1] == '\t';
    const char end = p[length];
    if (starts && (end == '\0' || end == ' ' || end == '\t')) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseDebugStart(const char* commandLine, TDebugStart& start) {
  start = TDebugStart{};
  if (commandLine == nullptr || std::strstr(commandLine, "debug") == nullptr) {
    return false;
  }
  const long n = ReadNumberKey(commandLine, "level=", 1000000);
  if (n < 0) {
    return false;
  }
  start.level = int32(n);
  start.page = ReadWordKey(commandLine, "page=");
  return true;
}

TFrameTiming ParseFrameTiming(const char* commandLine) {
  TFrameTiming timing;
  if (commandLine == nullptr || std::strstr(commandLine, "debug") == nullptr) {
    return timing;
  }
  timing.fixedStep = HasWord(commandLine, "fixedstep");
  const long delay = ReadNumberKey(commandLine, "framedelay=", 10000);
  timing.delayMs = delay > 0 ? uint32(delay) : 0;
  timing.lockstepFile = ReadWordKey(commandLine, "lockstep=");
  return timing;
}
