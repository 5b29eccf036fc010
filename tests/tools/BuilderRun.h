#pragma once
// Runs the built data and sound builders into a fresh folder of a test's own
// (ctest runs tests side by side) and reads back the files they wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Types.h"

namespace builderrun {

namespace fs = std::filesystem;

inline std::vector<uint8> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs bin/TOOL with ARGUMENTS and then the folder, emptied and made first.
inline void RunInto(const char* tool, const std::string& arguments, const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string command =
      std::string(ZEPHRANE_BUILD_DIR) + "/bin/" + tool + " " + arguments + folder.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// build-data on the sources: data/ at the top of the tree, beside the tests'
// own data folder (tests/data).
inline void BuildData(const fs::path& folder) {
  const fs::path sources = fs::path(ZEPHRANE_TEST_DATA_DIR).parent_path().parent_path() / "data";
  RunInto("build-data", sources.string() + " ", folder);
}

inline void BuildSounds(const fs::path& folder) { RunInto("SoundBuilder", "", folder); }

}  // namespace builderrun
