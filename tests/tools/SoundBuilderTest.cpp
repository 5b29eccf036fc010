// The sound generator: the same bytes on every run, and effects written the
// way the game plays them (mono, so 3D placement works).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BuilderRun.h"

namespace {

namespace fs = std::filesystem;
using builderrun::ReadAll;

TEST(SoundBuilder, WritesTheSameMonoFilesOnEveryRun) {
  builderrun::BuildSounds("SoundsA");
  builderrun::BuildSounds("SoundsB");
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("SoundsA")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::vector<uint8> first = ReadAll(entry.path());
    ASSERT_GT(first.size(), 44u);
    EXPECT_EQ(first, ReadAll(fs::path("SoundsB") / name));
    if (entry.path().extension() == ".wav") {
      EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "RIFF");
      EXPECT_EQ(first[22], 1);  // one channel
      EXPECT_EQ(first[23], 0);
    } else {
      EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "OggS");
    }
    ++files;
  }
  EXPECT_EQ(files, 37);
}

}  // namespace
