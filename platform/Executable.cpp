/*
 * Resolves Linux's /proc/self/exe link to the program's path.
 */
#include "platform/Executable.h"

#include <unistd.h>

namespace platform {

std::string ExecutablePath() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) {
    return std::string();
  }
  // readlink writes no terminator, so the returned length ends the string.
  return std::string(buffer, size_t(length));
}

}  // namespace platform
