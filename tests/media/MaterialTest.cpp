/*
 * Builds materials from scene descriptions and checks what they hold, share and compare. The
 * fixture writes an effect and two textures into a scratch data folder and attaches a recording
 * device for effects to build on. Describe makes a scene with one material entry, and Init builds
 * a TMaterial from it, with texture names taken relative to that scene. Effects and textures are
 * shared by reference count, which the copy test follows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "RecordingGpu.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Material.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Declares just the two parameters and two samplers that Describe names, so their handles can be
// looked up.
const char* const kEffect = R"(
common { uniform vec4 Colour; uniform vec4 Extra; uniform sampler2D Sampler_A; uniform sampler2D Sampler_B; }
vertex VS { void main() {} }
fragment FS { void main() {} }
technique Main { pass P0 { VertexProgram = VS; FragmentProgram = FS; } }
)";

// Effects build on the recording device; files live in a scratch data folder.
class Material : public ::testing::Test {
 protected:
  void SetUp() override {
    TRenderer::Instance();  // registers the texture kind
    RegisterSceneResourceKinds();
    AttachEffectDevice(&m_gpu);
    fs::create_directories(m_dir / "sub");
    std::ofstream(m_dir / "effect.fx") << kEffect;
    for (const char* texture : {"sub/a.png", "sub/b.png"}) {
      // The contents are no image; the tests look only at a texture's name, identity and reference
      // count.
      std::ofstream(m_dir / texture) << "not really an image";
    }
    SetDataFolder(TString((m_dir.string() + "/").c_str()));
  }
  // The scene and the cached resources go first, while the device that the effects were built on
  // is still attached.
  void TearDown() override {
    m_scene.Release();
    TResManager::Instance().Flush();
    AttachEffectDevice(nullptr);
    SetDataFolder("");
  }

  // A scene named "sub/scene.sce" holding one material of the given entries.
  const TResSceneMaterial& Describe(int32 textures, int32 parameters, const char* effect = "effect.fx") {
    // m_scene owns the new scene and drops the one before, so a reference returned by an earlier
    // Describe is dead after this.
    m_scene = new TResScene();
    m_scene->SetName("sub/scene.sce");
    m_scene->materials.SetCount(1);
    TResSceneMaterial& material = m_scene->materials[0];
    material.name = "m";
    material.effect = effect;
    for (int32 i = 0; i < textures; ++i) {
      TStringPair& entry = material.textures.AppendNew();
      // With more than two entries the names repeat, so a long list still refers only to samplers
      // the effect has and files that exist.
      entry.first = i % 2 == 0 ? "Sampler_A" : "Sampler_B";
      entry.second = i % 2 == 0 ? "a.png" : "b.png";
    }
    for (int32 i = 0; i < parameters; ++i) {
      TSceneMaterialParameter& entry = material.parameters.AppendNew();
      entry.name = i == 0 ? "Colour" : "Extra";
      // The entry's index becomes its first value, which lets a test tell the parameters apart: 0
      // for Colour, 1 for the next.
      entry.value[0] = float(i);
    }
    return material;
  }

  // Describes a material and builds `material` from it, relative to its scene.
  void Init(TMaterial& material, int32 textures, int32 parameters, const char* effect = "effect.fx") {
    const TResSceneMaterial& description = Describe(textures, parameters, effect);
    material.Init(description, m_scene.Get());
  }

  TRecordingGpu m_gpu;
  testfiles::ScratchFolder m_scratch;
  // Members are initialised in the order they are declared, so m_scratch has to stay above this
  // line, and m_errorBoxes above m_boxes.
  const fs::path m_dir = m_scratch.Folder();
  TRefPtr<TResScene> m_scene;
  testfiles::ErrorBoxes m_errorBoxes;
  const std::vector<std::string>& m_boxes = m_errorBoxes.Messages();
};

TEST_F(Material, InitResolvesHandlesAndRelativeTextures) {
  TMaterial material;
  Init(material, 2, 2);
  ASSERT_TRUE(material.effect);
  EXPECT_TRUE(material.effect->HasEffect());
  ASSERT_EQ(material.textureCount, 2);
  EXPECT_EQ(material.textures[0].handlePair, material.effect->GetTextureHandle("Sampler_A"));
  EXPECT_NE(material.textures[1].handlePair, 0u);
  ASSERT_TRUE(material.textures[1].texture);
  EXPECT_TRUE(material.textures[1].texture->GetName() == "sub/b.png");  // beside the scene
  ASSERT_EQ(material.parameterCount, 2);
  EXPECT_EQ(material.parameters[0].handlePair, material.effect->GetParameterHandle("Colour"));
  EXPECT_EQ(material.parameters[1].value[0], 1.0f);
}

TEST_F(Material, EntriesBeyondTheSlotsAreSkippedAndFlagged) {
  TMaterial material;
  Init(material, 2, 2);  // loads the effect and textures once
  // Cleared after the first build, so only the two calls below can set it.
  g_assertFailed = 0;
  Init(material, 6, 16);
  EXPECT_EQ(g_assertFailed, 0);
  // Six textures and sixteen parameters still fit; these longer lists are cut back to the slot
  // counts.
  Init(material, 8, 18);
  EXPECT_EQ(material.textureCount, TMaterial::kMaxTextures);
  EXPECT_EQ(material.parameterCount, TMaterial::kMaxParameters);
  EXPECT_EQ(g_assertFailed, 1);
}

TEST_F(Material, MissingEffectLeavesNoEffectAndDrawsNothing) {
  TMaterial material;
  Init(material, 1, 1, "missing.fx");
  EXPECT_FALSE(material.effect);
  // The slots are still there to read without an effect, but with no handle, which is 0.
  EXPECT_EQ(material.textures[0].handlePair, 0u);
  EXPECT_EQ(material.parameters[0].handlePair, 0u);
  ASSERT_FALSE(m_boxes.empty());
  EXPECT_NE(m_boxes[0].find("File not found"), std::string::npos);
}

TEST_F(Material, CopiesShareTheirReferencesAndReleaseDropsThem) {
  TMaterial original;
  Init(original, 2, 1);
  // Counts are compared with these starting values, because other holders may have references of
  // their own.
  const int32 effectRefs = original.effect->GetRefCount();
  const int32 textureRefs = original.textures[0].texture->GetRefCount();
  {
    TMaterial copy(original);
    EXPECT_EQ(copy.effect.Get(), original.effect.Get());
    EXPECT_EQ(copy.textures[1].texture.Get(), original.textures[1].texture.Get());
    EXPECT_EQ(copy.textures[1].handlePair, original.textures[1].handlePair);
    EXPECT_EQ(copy.parameters[0].handlePair, original.parameters[0].handlePair);
    EXPECT_EQ(original.effect->GetRefCount(), effectRefs + 1);
    EXPECT_EQ(original.textures[0].texture->GetRefCount(), textureRefs + 1);
    EXPECT_TRUE(copy == original);
    // Release gives the references back at once, while the copy is still in scope. The check after
    // the block shows that destroying the released copy doesn't drop them a second time.
    copy.Release();
    EXPECT_EQ(copy.textureCount + copy.parameterCount, 0);
    EXPECT_EQ(original.effect->GetRefCount(), effectRefs);
  }
  EXPECT_EQ(original.textures[0].texture->GetRefCount(), textureRefs);
}

TEST_F(Material, EqualityComparesObjectsCountsAndValues) {
  TMaterial base;
  Init(base, 2, 2);
  TMaterial otherTexture;
  Init(otherTexture, 2, 2);
  // Slot 0 now holds b.png, a different texture object from the a.png in base.
  otherTexture.textures[0].texture = otherTexture.textures[1].texture;

  struct TCase {
    const char* what;
    // A std::function rather than a plain pointer, since one of the cases captures otherTexture.
    std::function<void(TMaterial&)> change;
    bool equal;
  };
  // Handle pairs and entries past the count take no part in the comparison: slot 5 is ignored
  // because only two parameters are in use. Values compare as floats, so -0.0 equals 0.0 although
  // the bits differ.
  const TCase cases[] = {
      {"a plain copy", [](TMaterial&) {}, true},
      {"other handle pairs", [](TMaterial& m) { m.textures[0].handlePair = 77; m.parameters[1].handlePair = 78; }, true},
      {"minus zero for zero", [](TMaterial& m) { m.parameters[0].value[0] = -0.0f; }, true},
      {"a value past the count", [](TMaterial& m) { m.parameters[5].value[2] = 9.0f; }, true},
      {"another value", [](TMaterial& m) { m.parameters[1].value[3] = 0.5f; }, false},
      {"another texture", [&](TMaterial& m) { m.textures[0].texture = otherTexture.textures[0].texture; }, false},
      {"fewer textures", [](TMaterial& m) { m.textureCount = 1; }, false},
      {"fewer parameters", [](TMaterial& m) { m.parameterCount = 1; }, false},
      {"no effect", [](TMaterial& m) { m.effect.Release(); }, false},
  };
  for (const TCase& c : cases) {
    TMaterial changed(base);
    c.change(changed);
    EXPECT_EQ(changed == base, c.equal) << c.what;
    // Tested both ways round, so that the result can't depend on which side has the smaller count.
    EXPECT_EQ(base == changed, c.equal) << c.what;
  }

  TMaterial notANumber(base);
  notANumber.parameters[0].value[1] = std::nanf("");
  // NaN is unequal even to itself, so a comparison by address or by raw bytes would wrongly give
  // true here.
  EXPECT_FALSE(notANumber == notANumber);
}

}  // namespace
