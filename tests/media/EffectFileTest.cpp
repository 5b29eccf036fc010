/*
 * Feeds effect text to TEffectFile::Parse and checks both outcomes. A good file must yield
 * programs, samplers and techniques with their states, where anything left out takes a default. A
 * bad one must return false, name the problem in the listing and leave the file object empty. Most
 * cases go through the Parse helper, which measures the text with strlen; the NUL byte cases call
 * the method directly with an explicit length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "media/EffectFile.h"

namespace {

const char* const kGoodEffect = R"(// A textured quad.
common {
  uniform mat4 WorldViewProjectionMatrix; // a { brace in a comment
  /* and } one in a block comment */
}

vertex VS {
  layout(location = 0) in vec3 inPosition;
  void main() {
    if (true) { gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0); }
  }
}

fragment FS {
  out vec4 result;
  void main() { result = vec4(1.0); }
}

sampler Sampler_Texture { MinFilter = point; AddressU = Clamp; MipFilter = Linear; }

technique Fancy {
  pass P0 { VertexProgram = VS; FragmentProgram = FS; }
  pass P1 { VertexProgram = VS; FragmentProgram = FS; ZEnable = false; }
}

technique Plain {
  pass Only {
    VertexProgram = VS;
    FragmentProgram = FS;
    ZEnable = false;
    ZWriteEnable = 0;
    ZFunc = Always;
    AlphaBlendEnable = TRUE;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
)";

// Replaces errors with the listing on success as well as on failure. The length comes from strlen,
// so text with a NUL inside would be cut short here.
bool Parse(TEffectFile& file, const char* text, std::string& errors) {
  TString listing;
  const bool ok = file.Parse(text, int32(std::strlen(text)), listing);
  errors = listing.CStr();
  return ok;
}

TEST(EffectFile, ParsesProgramsTechniquesAndStates) {
  TEffectFile file;
  std::string errors;
  ASSERT_TRUE(Parse(file, kGoodEffect, errors)) << errors;

  // The common block is not counted as a program.
  ASSERT_EQ(file.programs.Count(), 2);
  const TEffectProgram* vs = file.FindProgram("VS");
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(vs->stage, EFFECT_STAGE_VERTEX);
  const std::string source = vs->source.CStr();
  // Version first, then INGAME, the common text and the body, each behind a
  // #line that points at the effect file.
  EXPECT_EQ(source.rfind("#version 330 core\n#define INGAME 1\n", 0), 0u) << source;
  EXPECT_NE(source.find("#line 2\n"), std::string::npos) << source;
  EXPECT_NE(source.find("#line 7\n"), std::string::npos) << source;
  EXPECT_LT(source.find("uniform mat4"), source.find("void main"));
  // The inner closing brace of the if must not end the program block.
  EXPECT_NE(source.find("if (true) { gl_Position"), std::string::npos);
  EXPECT_EQ(file.FindProgram("FS")->stage, EFFECT_STAGE_FRAGMENT);

  const TEffectSamplerState* sampler = file.FindSampler("Sampler_Texture");
  ASSERT_NE(sampler, nullptr);
  // The effect writes "point" in lower case, so filter names match regardless of case.
  EXPECT_EQ(sampler->states.minFilter, platform::TGpuFilter::Point);
  // The sampler sets neither MagFilter nor AddressV; Linear and Wrap are the defaults.
  EXPECT_EQ(sampler->states.magFilter, platform::TGpuFilter::Linear);
  EXPECT_EQ(sampler->states.mipFilter, platform::TGpuFilter::Linear);
  EXPECT_EQ(sampler->states.addressU, platform::TGpuAddress::Clamp);
  EXPECT_EQ(sampler->states.addressV, platform::TGpuAddress::Wrap);

  ASSERT_EQ(file.techniques.Count(), 2);
  EXPECT_TRUE(file.techniques[0].name == "Fancy");
  ASSERT_EQ(file.techniques[0].passes.Count(), 2);
  // Pass P0 names only its programs, so this is the state a pass starts from.
  const TEffectRenderState& defaults = file.techniques[0].passes[0].state;
  EXPECT_TRUE(defaults.depthTest);
  EXPECT_TRUE(defaults.depthWrite);
  EXPECT_EQ(defaults.depthFunc, platform::TGpuCompare::LessEqual);
  EXPECT_FALSE(defaults.blend);
  const TEffectPass& only = file.techniques[1].passes[0];
  EXPECT_TRUE(only.vertexProgram == "VS");
  EXPECT_TRUE(only.fragmentProgram == "FS");
  // The pass spells its switches in three ways: false, 0 and TRUE.
  EXPECT_FALSE(only.state.depthTest);
  EXPECT_FALSE(only.state.depthWrite);
  EXPECT_EQ(only.state.depthFunc, platform::TGpuCompare::Always);
  EXPECT_TRUE(only.state.blend);
  EXPECT_EQ(only.state.srcBlend, platform::TGpuBlend::SrcAlpha);
  EXPECT_EQ(only.state.destBlend, platform::TGpuBlend::InvSrcAlpha);
}

struct TBadEffect {
  const char* text;
  const char* error;  // what the listing must say
};

const char* const kPrograms = "vertex V { void main() {} } fragment F { void main() {} }\n";

std::string WithPrograms(const char* rest) { return std::string(kPrograms) + rest; }

TEST(EffectFile, RefusesBadFilesWithTheLine) {
  const std::string cases[][2] = {
      {"", "no technique"},
      {"vertex V { void main() {", "line 1: block is not closed"},
      {WithPrograms("technique T { pass P { VertexProgram = V; FragmentProgram = F; Bogus = 1; } }"),
       "line 2: unknown pass state Bogus"},
      {WithPrograms("technique T { pass P { VertexProgram = V; FragmentProgram = F; ZFunc = Sometimes; } }"),
       "bad value for ZFunc: Sometimes"},
      {WithPrograms("technique T { pass P { VertexProgram = V; } }"), "no FragmentProgram"},
      {WithPrograms("technique T { pass P { VertexProgram = F; FragmentProgram = F; } }"), "other stage"},
      {WithPrograms("technique T { pass P { VertexProgram = V; FragmentProgram = X; } }"), "unknown program X"},
      {WithPrograms("technique T { }"), "technique without passes"},
      {WithPrograms("technique T { pass P { VertexProgram = V FragmentProgram = F; } }"), "expected ';'"},
      {WithPrograms("sampler S { MinFilter = None; } technique T { pass P { VertexProgram = V; FragmentProgram = F; } }"),
       "bad value for MinFilter"},
      {WithPrograms("vertex V { } technique T { pass P { VertexProgram = V; FragmentProgram = F; } }"),
       "program defined twice: V"},
      {WithPrograms("shader X { }"), "unknown block shader"},
      {"/* never closed", "no technique"},
      // Cut off inside a technique, a pass or a sampler: what was read so far
      // would make a valid effect, but the file is not whole.
      {WithPrograms("technique T { pass P { VertexProgram = V; FragmentProgram = F; }"), "line 2: block is not closed"},
      {WithPrograms("technique T {\n pass P { VertexProgram = V; FragmentProgram = F;"), "line 3: block is not closed"},
      {WithPrograms("sampler S { MinFilter = Point;\n"), "line 2: block is not closed"},
  };
  for (const auto& bad : cases) {
    TEffectFile file;
    std::string errors;
    EXPECT_FALSE(Parse(file, bad[0].c_str(), errors)) << bad[0];
    // Searches for a part of the listing, so a case may leave out the line number or the rest of
    // the message.
    EXPECT_NE(errors.find(bad[1]), std::string::npos) << bad[0] << "\n--- listing:\n" << errors;
    // Counts cannot be negative, so a zero sum means all three lists are empty, even where valid
    // programs came before the error.
    EXPECT_EQ(file.programs.Count() + file.techniques.Count() + file.samplers.Count(), 0);
  }
}

TEST(EffectFile, NulByteAnywhereIsRefused) {
  // Inside a program, inside a comment, and after a complete effect.
  const std::string whole = WithPrograms("technique T { pass P { VertexProgram = V; FragmentProgram = F; } }");
  const std::pair<std::string, const char*> cases[] = {
      {std::string("vertex V { void main() {\0} }", 29), "line 1: the file holds a NUL byte"},
      {"// note\n/* a" + std::string(1, '\0') + " */\n" + whole, "line 2: the file holds a NUL byte"},
      {whole + std::string(1, '\0'), "line 2: the file holds a NUL byte"},
  };
  for (const auto& [text, message] : cases) {
    TEffectFile file;
    TString errors;
    EXPECT_FALSE(file.Parse(text.data(), int32(text.size()), errors)) << message;
    // Compares the whole listing, so the NUL must be the only thing reported, with no further
    // syntax errors after it.
    EXPECT_EQ(std::string(errors.CStr()), std::string(message) + "\n");
  }
}

}  // namespace
