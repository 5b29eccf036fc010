// The sound generator: the same bytes on every run, and effects written the
// way the game plays them (mono, so 3D placement works).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Build(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string command = std::string(ZEPHRANE_BUILD_DIR) + "/bin/SoundBuilder " + folder.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(SoundBuilder, WritesTheSameMonoFilesOnEveryRun) {
  Build("SoundsA");
  Build("SoundsB");
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("SoundsA")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::vector<char> first = ReadAll(entry.path());
    ASSERT_GT(first.size(), 44u);
    EXPECT_EQ(first, ReadAll(fs::path("SoundsB") / name));
    if (entry.path().extension() == ".wav") {
      EXPECT_EQ(std::string(first.data(), 4), "RIFF");
      EXPECT_EQ(first[22], 1);  // one channel
      EXPECT_EQ(first[23], 0);
    } else {
      EXPECT_EQ(std::string(first.data(), 4), "OggS");
    }
    ++files;
  }
  EXPECT_EQ(files, 37);
}

}  // namespace
