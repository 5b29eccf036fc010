/*
 * Loads effect texts into shader resources on a recording device and checks what arrives there:
 * programs, uniform sets, sampler stages and render states. The fixture attaches the device before
 * a test and detaches it after, and the shaders, local to each test, are gone by then. Tests that
 * go beyond loading set values by handle and then bind, since values are held until the program is
 * bound. Failures are read from the captured error boxes. The last test takes the other way in,
 * through a data folder and the resource manager.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingGpu.h"
#include "core/Log.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Scene.h"
#include "media/Shader.h"
#include "support/ScratchFolder.h"

namespace {

// Fancy comes first but its vertex program carries an #error, so a load has to fall through to
// Plain. Some things are left out on purpose: no time or shadow uniforms, and no AddressV in the
// sampler block, so the tests can see what an absent entry gives.
const char* const kEffect = R"(
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform vec4 WorldCameraPos;
  uniform vec4 Colour;
  uniform sampler2D Sampler_Texture;
}
vertex Broken { #error on purpose }
vertex VS { void main() {} }
fragment FS { void main() {} }
sampler Sampler_Texture { MinFilter = Point; MagFilter = Point; AddressU = Clamp; }
technique Fancy { pass P { VertexProgram = Broken; FragmentProgram = FS; } }
technique Plain { pass P { VertexProgram = VS; FragmentProgram = FS; AlphaBlendEnable = true; ZEnable = false; } }
)";

class Shader : public ::testing::Test {
 protected:
  void SetUp() override {
    AttachEffectDevice(&m_gpu);
  }
  void TearDown() override {
    AttachEffectDevice(nullptr);
  }
  // The name does more than label error messages: culling is decided from it, so tests pick it
  // with care.
  bool Load(TResShader& shader, const char* text, const char* name) {
    return shader.LoadFromText(text, int32(std::strlen(text)), name);
  }

  TRecordingGpu m_gpu;
  testfiles::ErrorBoxes m_errorBoxes;
  // A reference into m_errorBoxes, which therefore has to be declared first: members are
  // initialised in declaration order.
  const std::vector<std::string>& m_boxes = m_errorBoxes.Messages();
};

TEST_F(Shader, FirstTechniqueThatBuildsIsUsedQuietly) {
  TResShader shader;
  ASSERT_TRUE(Load(shader, kEffect, "quad.fx"));
  EXPECT_TRUE(shader.HasEffect());
  EXPECT_TRUE(shader.GetTechniqueName() == "Plain");
  EXPECT_TRUE(shader.GetPassState().blend);
  EXPECT_FALSE(shader.GetPassState().depthTest);
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ(m_gpu.liveProgramCount, 1);  // the pair that built is kept, not built twice
}

TEST_F(Shader, NothingBuildsShowsTheCompileErrorBox) {
  TResShader shader;
  EXPECT_FALSE(Load(shader, "vertex V { #error } fragment F { }\n"
                            "technique T { pass P { VertexProgram = V; FragmentProgram = F; } }",
                    "bad.fx"));
  EXPECT_FALSE(shader.HasEffect());
  ASSERT_EQ(m_boxes.size(), 1u);
  // rfind with position 0 can only match at the start, so this checks that the box begins with the
  // heading.
  EXPECT_EQ(m_boxes[0].rfind("Cg Error: The compile returned an error.\n\nCg compiler output...\n", 0), 0u)
      << m_boxes[0];
  EXPECT_NE(m_boxes[0].find("the marker says no"), std::string::npos);
  // A failed load leaves a shader that can still be asked for handles; it answers 0.
  EXPECT_EQ(shader.GetParameterHandle("Colour"), 0u);
}

TEST_F(Shader, ParseErrorShowsTheBoxWithTheLine) {
  TResShader shader;
  // The \n puts Bogus on the second line, which is the number the message must give.
  EXPECT_FALSE(Load(shader, "technique T {\n pass P { Bogus = 1; } }", "bad.fx"));
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_NE(m_boxes[0].find("line 2: unknown pass state Bogus"), std::string::npos) << m_boxes[0];
}

TEST_F(Shader, HandlePairsNameTheVertexHalf) {
  TResShader shader;
  ASSERT_TRUE(Load(shader, kEffect, "quad.fx"));
  const uint32 colour = shader.GetParameterHandle("Colour");
  EXPECT_NE(VertexHalf(colour), 0u);
  // The pair packs two handles into one uint32. Even a uniform from the common block fills the
  // vertex half alone.
  EXPECT_EQ(FragmentHalf(colour), 0u);
  EXPECT_EQ(shader.GetParameterHandle("Colour"), colour);  // found once
  EXPECT_EQ(shader.GetParameterHandle("Missing"), 0u);
  EXPECT_EQ(shader.GetTextureHandle("Colour"), 0u);  // not a sampler
  EXPECT_NE(shader.GetFixedHandle(TResShader::PARAM_WORLD_VIEW_PROJECTION_MATRIX), 0u);
  EXPECT_EQ(shader.GetFixedHandle(TResShader::PARAM_TIME), 0u);
  EXPECT_EQ(shader.GetFixedHandle(TResShader::PARAM_SAMPLER_SHADOW_TEXTURE), 0u);
}

TEST_F(Shader, ValuesSetBeforeTheProgramIsBoundArrive) {
  TResShader shader;
  ASSERT_TRUE(Load(shader, kEffect, "quad.fx"));
  const uint32 colour = shader.GetParameterHandle("Colour");
  // With program 0 bound, the next value has nowhere to go and must be held by the shader.
  m_gpu.SetProgram(0);
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  shader.SetFloat4(colour, red);
  EXPECT_TRUE(m_gpu.sets.empty());  // nothing reaches a program that is not bound

  shader.ApplyPass();
  // Exactly one set: the matrix, the camera position and the sampler were given nothing, so they
  // send nothing.
  ASSERT_EQ(m_gpu.sets.size(), 1u);
  EXPECT_EQ(m_gpu.sets[0].program, shader.GetProgram());
  EXPECT_EQ(m_gpu.sets[0].location, m_gpu.LocationOf("Colour"));
  EXPECT_EQ(m_gpu.sets[0].values, std::vector<float>({1.0f, 0.0f, 0.0f, 1.0f}));

  // Unchanged values are not sent again; a new one is.
  shader.BindPrograms();
  EXPECT_EQ(m_gpu.sets.size(), 1u);
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  shader.SetFloat4(colour, blue);
  shader.BindPrograms();
  ASSERT_EQ(m_gpu.sets.size(), 2u);
  EXPECT_EQ(m_gpu.sets[1].values[2], 1.0f);
}

TEST_F(Shader, SamplersGetStagesAndTheFileStates) {
  TResShader shader;
  ASSERT_TRUE(Load(shader, kEffect, "quad.fx"));
  const uint32 sampler = shader.GetTextureHandle("Sampler_Texture");
  ASSERT_NE(sampler, 0u);
  // 42 is just a recognisable texture handle. The effect has a single sampler, so it lands on
  // stage 0.
  shader.SetTexture(sampler, 42);
  shader.BindPrograms();
  EXPECT_EQ(m_gpu.stageTextures[0], 42u);
  EXPECT_EQ(m_gpu.stageSamplers[0].minFilter, platform::TGpuFilter::Point);
  EXPECT_EQ(m_gpu.stageSamplers[0].addressU, platform::TGpuAddress::Clamp);
  // The sampler block sets AddressU only; AddressV keeps its default, Wrap.
  EXPECT_EQ(m_gpu.stageSamplers[0].addressV, platform::TGpuAddress::Wrap);
  // The sampler uniform is told its stage.
  bool told = false;
  for (const auto& set : m_gpu.sets) {
    told = told || (set.location == m_gpu.LocationOf("Sampler_Texture") && set.values == std::vector<float>{0.0f});
  }
  EXPECT_TRUE(told);
}

// The order of the product shows in row 3: world moves x by 2, view moves y by 3, and the
// projection then halves x, giving (1, 3, 0, 1). With the projection applied first, x would stay
// 2.
TEST_F(Shader, MatrixParametersAreTheProductsTheNamesSay) {
  TResShader shader;
  ASSERT_TRUE(Load(shader, kEffect, "quad.fx"));
  TMatrix world = g_identityMatrix;
  world.m[3][0] = 2.0f;
  TMatrix view = g_identityMatrix;
  view.m[3][1] = 3.0f;
  TMatrix projection = g_identityMatrix;
  projection.m[0][0] = 0.5f;
  shader.SetMatrixParameters(world, view, projection, g_identityMatrix, TVec3{7, 8, 9});
  const TMatrix expected = world * view * projection;
  bool sawMatrix = false;
  bool sawCamera = false;
  for (const auto& set : m_gpu.sets) {
    // Neither ApplyPass nor BindPrograms was called here, yet the values must be recorded against
    // this shader's own program.
    EXPECT_EQ(set.program, shader.GetProgram());
    if (set.location == m_gpu.LocationOf("WorldViewProjectionMatrix")) {
      sawMatrix = std::memcmp(set.values.data(), expected.Data(), sizeof(float) * 16) == 0;
    }
    if (set.location == m_gpu.LocationOf("WorldCameraPos")) {
      // The camera position is a TVec3 but the uniform a vec4; w is filled with 1.
      sawCamera = set.values == std::vector<float>({7.0f, 8.0f, 9.0f, 1.0f});
    }
  }
  EXPECT_TRUE(sawMatrix);
  EXPECT_TRUE(sawCamera);
}

TEST_F(Shader, CullingFollowsTheNameAndTheDeviceState) {
  struct {
    const char* name;
    bool noCull;
  } const cases[] = {
      {"diffuse-quad.fx", true},       {"diffuse-quad-alpha.fx", true}, {"fx/particle.fx", true},
      {"post-blur-x.fx", true},        {"ground-postfix.fx", true},    {"diffuse.fx", false},
      {"Post-blur.fx", false},         {"diffuse-quad-alpha-point.fx", false},
  };
  // The match is case-sensitive, so Post-blur.fx culls, while "post" counts inside a longer word,
  // as in ground-postfix.fx. A "-point" after "quad-alpha" ends that match.
  for (const auto& c : cases) {
    EXPECT_EQ(TResShader::IsNoCullName(c.name), c.noCull) << c.name;
  }

  TResShader quad;
  TResShader lit;
  // Both shaders get the same text, so only the name can account for different culling.
  ASSERT_TRUE(Load(quad, kEffect, "diffuse-quad.fx"));
  ASSERT_TRUE(Load(lit, kEffect, "diffuse.fx"));
  quad.ApplyPass();
  EXPECT_EQ(m_gpu.states.cull, platform::TGpuCull::None);
  // The frame start sets culling on the device directly; the next no-cull
  // effect must still turn it off.
  platform::TGpuRenderStates frameStart = m_gpu.states;
  frameStart.cull = platform::TGpuCull::CCW;
  m_gpu.SetRenderStates(frameStart);
  quad.ApplyPass();
  EXPECT_EQ(m_gpu.states.cull, platform::TGpuCull::None);
  lit.ApplyPass();
  EXPECT_EQ(m_gpu.states.cull, platform::TGpuCull::CCW);
}

// The data folder's own path never decides culling.
TEST_F(Shader, InstallFolderNamedPostStillCulls) {
  // "post" sits in the parent folder, where it must not count. The process id keeps test processes
  // running side by side out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zephrane-post-" + std::to_string(::getpid())) / "Data";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "diffuse.fx") << kEffect;
  SetDataFolder(TString((dir.string() + "/").c_str()));
  RegisterSceneResourceKinds();
  {
    // The inner scope drops this reference before Flush, which itself runs while the device is
    // still attached.
    TRefPtr<TResShader> shader = TResManager::Get<TResShader>("diffuse.fx");
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->HasEffect());
    EXPECT_FALSE(shader->IsNoCull());
  }
  TResManager::Instance().Flush();
  SetDataFolder("");
  // The parent is the folder made for this process, so Data goes with it.
  std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
