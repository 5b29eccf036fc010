// The renderer binding materials, watched on the recording device: what a
// switch costs, what it resets, and which values reach the effect.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "RecordingGpu.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Material.h"
#include "media/Renderer.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"

namespace {

namespace fs = std::filesystem;

// Declares everything the renderer fills, two samplers and a colour.
const char* const kLitEffect = R"(
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform mat4 ShadowLightMatrixInv;
  uniform sampler2D Sampler_ShadowTexture;
  uniform vec4 Time;
  uniform vec4 Colour;
  uniform sampler2D Sampler_A;
  uniform sampler2D Sampler_B;
}
vertex VS { void main() {} }
fragment FS { void main() {} }
technique Main { pass P0 { VertexProgram = VS; FragmentProgram = FS; } }
)";

// A colour and the matrix, nothing else.
const char* const kPlainEffect = R"(
common { uniform mat4 WorldViewProjectionMatrix; uniform vec4 Colour; }
vertex VS { void main() {} }
fragment FS { void main() {} }
technique Main { pass P0 { VertexProgram = VS; FragmentProgram = FS; } }
)";

// A pass that changes the depth and blend states.
const char* const kBlendEffect = R"(
common { uniform vec4 Colour; }
vertex VS { void main() {} }
fragment FS { void main() {} }
technique Main {
  pass P0 {
    VertexProgram = VS; FragmentProgram = FS;
    ZEnable = false; ZWriteEnable = false; AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
  }
}
)";

class SetMaterial : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(m_dir / "lit.fx") << kLitEffect;
    std::ofstream(m_dir / "plain.fx") << kPlainEffect;
    std::ofstream(m_dir / "blend.fx") << kBlendEffect;
    // This folder has no default materials, so the renderer starts with an
    // empty current material.
    SetDataFolder(TString((m_dir.string() + "/").c_str()));
    ASSERT_TRUE(TRenderer::Instance().InitNull(1024, 768));
    // Effects build and bind on the recording device from here on.
    AttachEffectDevice(&m_gpu);
  }

  void TearDown() override {
    m_targets.clear();
    TResManager::Instance().Flush();
    TRenderer::Instance().Shutdown();
    SetDataFolder("");
  }

  // A material on `effect` whose "Colour" is (red, 0, 0, 1), with textures
  // for "Sampler_A" and "Sampler_B" in that order.
  TMaterial Make(const char* effect, float red, std::initializer_list<TResTexture*> textures = {}) {
    TMaterial material;
    material.effect = TResManager::Get<TResShader>(effect);
    EXPECT_TRUE(material.effect && material.effect->HasEffect()) << effect;
    material.parameterCount = 1;
    material.parameters[0].handlePair = material.effect->GetParameterHandle("Colour");
    material.parameters[0].value[0] = red;
    material.parameters[0].value[3] = 1.0f;
    const char* const samplers[] = {"Sampler_A", "Sampler_B"};
    for (TResTexture* texture : textures) {
      TMaterialTextureSlot& slot = material.textures[material.textureCount];
      slot.handlePair = material.effect->GetTextureHandle(samplers[material.textureCount]);
      slot.texture = texture;
      ++material.textureCount;
    }
    return material;
  }

  TResTexture* Target() {
    m_targets.push_back(TRenderer::Instance().CreateRenderTarget(16, 16, TEXFMT_A8R8G8B8));
    return m_targets.back().Get();
  }

  // Every value set for the uniform of that name, oldest first.
  std::vector<std::vector<float>> SetsOf(const char* name) const {
    std::vector<std::vector<float>> values;
    const auto found = m_gpu.locations.find(name);
    if (found == m_gpu.locations.end()) {
      return values;
    }
    for (const TRecordingGpu::TUniformSet& set : m_gpu.sets) {
      if (set.location == found->second) {
        values.push_back(set.values);
      }
    }
    return values;
  }

  // The texture on the stage a sampler was given.
  platform::TGpuHandle StageTextureOf(const char* name) const {
    const std::vector<std::vector<float>> stages = SetsOf(name);
    if (stages.empty()) {
      return 0;
    }
    return m_gpu.stageTextures[int32(stages.back()[0])];
  }

  TRecordingGpu m_gpu;
  testfiles::ScratchFolder m_scratch;
  const fs::path m_dir = m_scratch.Folder();
  testfiles::ScratchLog m_log;
  testfiles::ErrorBoxes m_errorBoxes;
  std::vector<TRefPtr<TResTexture>> m_targets;
};

TEST_F(SetMaterial, IsIgnoredInTheShadowPass) {
  TRenderer& renderer = TRenderer::Instance();
  const TMaterial lit = Make("lit.fx", 1.0f);
  renderer.SetPass(TRenderer::kPassShadow);
  const int32 calls = m_gpu.bindCalls;
  renderer.SetMaterial(lit);
  EXPECT_EQ(m_gpu.bindCalls, calls);
  EXPECT_FALSE(renderer.GetCurrentMaterial().effect);

  renderer.SetPass(TRenderer::kPassNormal);
  renderer.SetMaterial(lit);
  EXPECT_EQ(renderer.GetCurrentMaterial().effect.Get(), lit.effect.Get());
  EXPECT_GT(m_gpu.bindCalls, calls);
}

TEST_F(SetMaterial, AnEqualMaterialMakesNoDeviceCall) {
  TRenderer& renderer = TRenderer::Instance();
  TResTexture* texture = Target();
  renderer.SetMaterial(Make("lit.fx", 0.5f, {texture}));
  const int32 calls = m_gpu.bindCalls;
  // Built again, not the same object: equal all the same.
  renderer.SetMaterial(Make("lit.fx", 0.5f, {texture}));
  EXPECT_EQ(m_gpu.bindCalls, calls);

  renderer.SetMaterial(Make("lit.fx", 0.6f, {texture}));
  EXPECT_GT(m_gpu.bindCalls, calls);
}

TEST_F(SetMaterial, ASharedEffectOnlyRebindsItsPrograms) {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetMaterial(Make("lit.fx", 0.25f));
  const platform::TGpuHandle litProgram = m_gpu.program;
  ASSERT_NE(litProgram, 0u);
  const int32 stateChanges = m_gpu.stateChanges;
  const size_t timeSets = SetsOf("Time").size();
  m_gpu.program = 0;

  renderer.SetMaterial(Make("lit.fx", 0.75f));
  EXPECT_EQ(m_gpu.program, litProgram);
  EXPECT_EQ(SetsOf("Colour").back(), (std::vector<float>{0.75f, 0.0f, 0.0f, 1.0f}));
  // Neither the pass nor the matrices (and with them the time) again.
  EXPECT_EQ(m_gpu.stateChanges, stateChanges);
  EXPECT_EQ(SetsOf("Time").size(), timeSets);

  // Another effect: the old pass is reset, the new one applied with the
  // matrices; and back again.
  renderer.SetMaterial(Make("plain.fx", 0.75f));
  EXPECT_EQ(m_gpu.stateChanges, stateChanges + 2);
  renderer.SetMaterial(Make("lit.fx", 0.75f));
  EXPECT_EQ(m_gpu.stateChanges, stateChanges + 4);
  EXPECT_EQ(SetsOf("Time").size(), timeSets + 1);
}

TEST_F(SetMaterial, TheOldEffectsPassStateIsReset) {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetMaterial(Make("blend.fx", 1.0f));
  EXPECT_TRUE(m_gpu.states.blendEnable);
  EXPECT_FALSE(m_gpu.states.zEnable);

  // To another effect, and to no effect at all: neither inherits the blend.
  for (const bool withEffect : {true, false}) {
    renderer.SetMaterial(Make("blend.fx", 1.0f));
    renderer.SetMaterial(withEffect ? Make("plain.fx", 1.0f) : TMaterial());
    EXPECT_FALSE(m_gpu.states.blendEnable) << withEffect;
    EXPECT_TRUE(m_gpu.states.zEnable) << withEffect;
    EXPECT_TRUE(m_gpu.states.zWrite) << withEffect;
    EXPECT_EQ(m_gpu.states.zFunc, platform::TGpuCompare::LessEqual) << withEffect;
  }
  EXPECT_FALSE(renderer.GetCurrentMaterial().effect);
}

TEST_F(SetMaterial, TexturesGoToTheirStagesAndValuesToTheirSlots) {
  TRenderer& renderer = TRenderer::Instance();
  TResTexture* a = Target();
  TResTexture* b = Target();
  renderer.SetMaterial(Make("lit.fx", 0.5f, {a, b}));
  EXPECT_EQ(StageTextureOf("Sampler_A"), a->GetTexture()->GetHandle());
  EXPECT_EQ(StageTextureOf("Sampler_B"), b->GetTexture()->GetHandle());
  EXPECT_NE(StageTextureOf("Sampler_A"), StageTextureOf("Sampler_B"));
  EXPECT_EQ(SetsOf("Colour").back(), (std::vector<float>{0.5f, 0.0f, 0.0f, 1.0f}));

  // A slot without a texture sets nothing: its stage keeps what it held.
  renderer.SetMaterial(Make("lit.fx", 0.5f, {b, nullptr}));
  EXPECT_EQ(StageTextureOf("Sampler_A"), b->GetTexture()->GetHandle());
  EXPECT_EQ(StageTextureOf("Sampler_B"), b->GetTexture()->GetHandle());
}

TEST_F(SetMaterial, TheShadowTextureArrivesWithItsMatrix) {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetMaterial(Make("lit.fx", 0.1f));
  EXPECT_TRUE(SetsOf("ShadowLightMatrixInv").empty());  // no shadow pass has ended yet

  TResTexture* shadow = Target();
  TMatrix light = g_identityMatrix;
  light.m[3][1] = 75.0f;
  light.m[0][0] = 1.0f / 80.0f;
  renderer.SetShadowTexture(shadow);
  renderer.SetShadowLightInverse(light);
  renderer.SetMaterial(Make("lit.fx", 0.2f));
  ASSERT_FALSE(SetsOf("ShadowLightMatrixInv").empty());
  EXPECT_EQ(SetsOf("ShadowLightMatrixInv").back(), std::vector<float>(light.Data(), light.Data() + 16));
  EXPECT_EQ(StageTextureOf("Sampler_ShadowTexture"), shadow->GetTexture()->GetHandle());
  renderer.SetShadowTexture(nullptr);
}

TEST_F(SetMaterial, TimeOnlyForEffectsThatDeclareIt) {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetMaterial(Make("plain.fx", 1.0f));
  renderer.SetWorldMatrix(g_identityMatrix);
  EXPECT_EQ(m_gpu.locations.count("Time"), 0u);  // never even looked up in a program

  renderer.SetMaterial(Make("lit.fx", 1.0f));
  renderer.SetWorldMatrix(g_identityMatrix);
  const std::vector<std::vector<float>> times = SetsOf("Time");
  ASSERT_EQ(times.size(), 2u);  // the bind and the world matrix
  EXPECT_GE(times.back()[0], times.front()[0]);
  EXPECT_EQ(times.back()[1], 0.0f);
}

}  // namespace
