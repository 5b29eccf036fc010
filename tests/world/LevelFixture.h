#pragma once
// Level tests on the null renderer and OpenAL Soft's loopback output, over a
// data folder of their own that links every file of the built data folder,
// so a test can add a marker file or replace one.
#include <filesystem>

#include "support/BuiltDataTest.h"

namespace leveltest {

namespace fs = std::filesystem;

using testfiles::BuiltData;

class LevelDataTest : public testfiles::BuiltDataTest {};

}  // namespace leveltest
