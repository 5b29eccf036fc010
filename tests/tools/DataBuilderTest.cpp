// The data builder: the same bytes on every run, and a "defaultMaterials.sce"
// whose materials name effects and textures that are there and usable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/EffectFile.h"
#include "media/Scene.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Build(const fs::path& folder) {
  fs::remove_all(folder);
  // The sources: data/ at the top of the tree (the test data folder is tests/data).
  const fs::path sources = fs::path(ZEPHRANE_TEST_DATA_DIR).parent_path().parent_path() / "data";
  const std::string command =
      std::string(ZEPHRANE_BUILD_DIR) + "/bin/build-data " + sources.string() + " " + folder.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(DataBuilder, WritesTheSameFilesOnEveryRun) {
  Build("DataA");
  Build("DataB");
  int32 files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("DataA")) {
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_NE(entry.path().extension(), ".md");  // documents stay in the sources
    EXPECT_EQ(ReadAll(entry.path()), ReadAll(fs::path("DataB") / entry.path().filename()));
    ++files;
  }
  EXPECT_GT(files, 10);
  // The code asks for the white texture in both spellings.
  EXPECT_TRUE(fs::exists("DataA/White.dds"));
  EXPECT_TRUE(fs::exists("DataA/white.dds"));
}

TEST(DataBuilder, DefaultMaterialsNameFilesThatAreThere) {
  Build("DataC");
  const std::vector<char> bytes = ReadAll("DataC/defaultMaterials.sce");
  ASSERT_GT(bytes.size(), 4u);
  int32 version = 0;
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, TResScene::kVersion);
  TResScene scene;
  ASSERT_TRUE(scene.LoadFromMemory(reinterpret_cast<const uint8*>(bytes.data()) + 4, int32(bytes.size() - 4),
                                   "defaultMaterials.sce"));

  // The slots their callers overwrite: textures for the quad, font and
  // particle materials, parameters for "debug-wire" and "font".
  struct {
    const char* name;
    int32 textures;
    int32 parameters;
  } const expected[] = {
      {"debug-wire", 0, 1},         {"diffuse", 0, 0}, {"diffuse-quad", 1, 0}, {"diffuse-quad-alpha", 1, 0},
      {"diffuse-quad-alpha-point", 1, 0}, {"depth", 0, 0},   {"font", 1, 1},         {"particle", 1, 0},
  };
  EXPECT_EQ(scene.materials.Count(), 8);
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const TResSceneMaterial* material = scene.FindMaterial(e.name);
    ASSERT_NE(material, nullptr);
    EXPECT_GE(material->textures.Count(), e.textures);
    EXPECT_GE(material->parameters.Count(), e.parameters);
    for (const TStringPair& texture : material->textures) {
      EXPECT_TRUE(fs::exists(fs::path("DataC") / texture.second.CStr())) << texture.second.CStr();
    }
    const std::vector<char> effect = ReadAll(fs::path("DataC") / material->effect.CStr());
    ASSERT_FALSE(effect.empty()) << material->effect.CStr();
    TEffectFile file;
    TString errors;
    EXPECT_TRUE(file.Parse(effect.data(), int32(effect.size()), errors)) << errors.CStr();
  }
  // Names the code fixes for culling.
  for (const char* effect : {"diffuse-quad.fx", "diffuse-quad-alpha.fx", "particle.fx"}) {
    EXPECT_TRUE(fs::exists(fs::path("DataC") / effect)) << effect;
  }
}

}  // namespace
