// The data builder: the same bytes on every run, and a "defaultMaterials.sce"
// whose materials name effects and textures that are there and usable.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "BuilderRun.h"
#include "media/EffectFile.h"
#include "media/Scene.h"

namespace {

namespace fs = std::filesystem;
using builderrun::BuildData;
using builderrun::ReadAll;

TEST(DataBuilder, WritesTheSameFilesOnEveryRun) {
  BuildData("DataA");
  BuildData("DataB");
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
  BuildData("DataC");
  const std::vector<uint8> bytes = ReadAll("DataC/defaultMaterials.sce");
  ASSERT_GT(bytes.size(), 4u);
  int32 version = 0;
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, TResScene::kVersion);
  TResScene scene;
  ASSERT_TRUE(scene.LoadFromMemory(bytes.data() + 4, int32(bytes.size() - 4), "defaultMaterials.sce"));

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
    const std::vector<uint8> effect = ReadAll(fs::path("DataC") / material->effect.CStr());
    ASSERT_FALSE(effect.empty()) << material->effect.CStr();
    TEffectFile file;
    TString errors;
    const char* text = reinterpret_cast<const char*>(effect.data());
    EXPECT_TRUE(file.Parse(text, int32(effect.size()), errors)) << errors.CStr();
  }
  // Names the code fixes for culling.
  for (const char* effect : {"diffuse-quad.fx", "diffuse-quad-alpha.fx", "particle.fx"}) {
    EXPECT_TRUE(fs::exists(fs::path("DataC") / effect)) << effect;
  }
}

}  // namespace
