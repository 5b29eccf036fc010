#pragma once
// Where the running program lies, for what is looked for beside it.
#include <string>

namespace platform {

// The full path of the running program's file; empty when it cannot be read.
std::string ExecutablePath();

}  // namespace platform
