/*
 * Turns effect text into one linked GPU program and feeds that program its uniforms and render
 * states. LoadFromText parses the text, tries the techniques, keeps one program and looks up the
 * fixed uniforms; later look-ups append to the same m_uniforms list, and a handle is a position in
 * that list. The setters only record values there, and BindPrograms sends the changed ones to the
 * device, so a value must be recorded before the bind that is to carry it. SetMatrixParameters
 * ends with such a bind, SetMaterialParameters does not. Without an attached device or a built
 * program these calls have no effect.
 */
#include "media/Shader.h"

#include <cstring>
#include <string>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Scalar.h"
#include "media/Material.h"
#include "media/Scene.h"
#include "platform/Clock.h"

namespace {

// Shared by all shaders and not owned here. It must still be attached when a shader is destroyed
// for that shader's program to be released on the device.
platform::TGpu* g_effectDevice = nullptr;

// What the error box names as the error before the compiler's listing.
const char* const kCompileErrorText = "The compile returned an error.";

// A program built while techniques were tried, kept until the shader's own
// program pair is known so that pair is not built twice.
struct TBuiltProgram {
  TString vertex;
  TString fragment;
  // 0 once the shader has taken the program over; a non-zero handle still belongs to the list and
  // is destroyed at the end of the load.
  platform::TGpuHandle handle = 0;
};

// Puts a pass's depth and blend states into the device's states, leaving
// the rest (culling, the colour mask) as they are.
void SetPassStates(const TEffectRenderState& pass, platform::TGpuRenderStates& states) {
  // The blend operation is not touched either, so one set directly on the device, as
  // TShadowMap::Render does, stays in force.
  states.zEnable = pass.depthTest;
  states.zWrite = pass.depthWrite;
  states.zFunc = pass.depthFunc;
  states.blendEnable = pass.blend;
  states.srcBlend = pass.srcBlend;
  states.destBlend = pass.destBlend;
}

}  // namespace

// Indexed by TFixedParameter, so the order here must match the enum exactly; a swapped pair would
// send one value to the other's uniform.
const char* const TResShader::kFixedParameterNames[PARAM_FIXED_COUNT] = {
    "WorldMatrix",          "WorldViewProjectionMatrix", "WorldCameraPos",        "ViewInverseMatrix",
    "ViewProjectionMatrix", "ShadowLightMatrixInv",      "Sampler_ShadowTexture", "Time",
};

void AttachEffectDevice(platform::TGpu* gpu) { g_effectDevice = gpu; }
platform::TGpu* GetEffectDevice() { return g_effectDevice; }

void ShowEffectCompileError(const char* listing) {
  ShowErrorBox(TString::Formatted("Cg Error: %s\n\nCg compiler output...\n%s", kCompileErrorText,
                                  listing != nullptr ? listing : ""));
}

TResShader::~TResShader() { Destroy(); }

// Returns the shader to its unloaded state, so a reload starts from nothing. Handles given out
// earlier are void afterwards, because they are positions in the list cleared here. m_noCull is
// not reset; LoadFromText sets it right after this call.
void TResShader::Destroy() {
  if (m_program != 0 && g_effectDevice != nullptr) {
    g_effectDevice->DestroyProgram(m_program);
  }
  m_program = 0;
  m_uniforms.Clear();
  m_samplerCount = 0;
  // A handle left over from the old list would name a different uniform once the list is filled
  // again.
  for (uint32& handle : m_fixed) {
    handle = 0;
  }
  m_passState = TEffectRenderState();
  m_techniqueName.Clear();
  m_file.Clear();
}

bool TResShader::IsNoCullName(const char* name) {
  // Matched as case-sensitive substrings, so "post" also catches a name such as "post-blur.fx".
  static const char* const kNoCullTexts[] = {"diffuse-quad.fx", "diffuse-quad-alpha.fx", "particle.fx", "post"};
  for (const char* text : kNoCullTexts) {
    if (std::strstr(name, text) != nullptr) {
      return true;
    }
  }
  return false;
}

void TResShader::Load(TFileReader& reader) {
  const int32 size = reader.GetRemaining();
  TArray<char> text;
  // One char more than the file holds, for the terminating zero written below; an empty file skips
  // the read and reaches the parser as "".
  text.SetCount(size + 1);
  if (size > 0 && !reader.Read(text.Data(), size)) {
    Destroy();
    return;
  }
  text[size] = 0;
  LoadFromText(text.Data(), size, GetName().IsEmpty() ? reader.GetFileName() : GetName());
}

bool TResShader::LoadFromText(const char* text, int32 length, const TString& name) {
  Destroy();
  // Culling follows the name inside the data folder, never the folder the
  // game is installed in (a "post" in a user's path must not turn it off).
  m_noCull = IsNoCullName(name.CStr());

  TString errors;
  if (!m_file.Parse(text, length, errors)) {
    LogPrintf("TResShader::Load(): \"%s\" does not parse", name.CStr());
    ShowEffectCompileError((TString::Formatted("%s:\n", name.CStr()) + errors).CStr());
    return false;
  }
  platform::TGpu* gpu = g_effectDevice;
  if (gpu == nullptr) {
    LogPrintf("TResShader::Load(): no device; \"%s\" stays without programs", name.CStr());
    return false;
  }

  // Techniques in file order; one builds when every pass's program pair
  // compiles and links here. The first that builds gives the pass; the
  // programs are the last ones named by the passes of techniques that build.
  TArray<TBuiltProgram> built;
  TString listing;
  // Points into m_file.techniques, so m_file must not be changed until the state has been copied
  // out below.
  const TEffectTechnique* chosen = nullptr;
  TString vertexName;
  TString fragmentName;
  // With techniques A (vs1/fs1) and B (vs2/fs2) that both build, the name and render states come
  // from A but the program is vs2/fs2. If B fails, the program is vs1/fs1 as well.
  for (const TEffectTechnique& technique : m_file.techniques) {
    bool builds = true;
    for (const TEffectPass& pass : technique.passes) {
      std::string log;
      const TEffectProgram* vertex = m_file.FindProgram(pass.vertexProgram.CStr());
      const TEffectProgram* fragment = m_file.FindProgram(pass.fragmentProgram.CStr());
      const platform::TGpuHandle handle = gpu->CreateProgram(vertex->source.CStr(), fragment->source.CStr(), &log);
      if (handle == 0) {
        listing += TString::Formatted("%s, technique %s, pass %s:\n", name.CStr(), technique.name.CStr(),
                                      pass.name.CStr()) +
                   log.c_str() + "\n";
        builds = false;
        // One failed pass rules out the technique. Programs already built for its earlier passes
        // stay in the list and are released with the other leftovers.
        break;
      }
      TBuiltProgram& program = built.AppendNew();
      program.vertex = pass.vertexProgram;
      program.fragment = pass.fragmentProgram;
      program.handle = handle;
    }
    if (!builds) {
      LogPrintf("TResShader::Load(): \"%s\": technique %s does not build on this device", name.CStr(),
                technique.name.CStr());
      continue;
    }
    if (chosen == nullptr) {
      chosen = &technique;
    }
    // Runs only after the whole technique has built, so a technique that fails halfway cannot
    // change the chosen names.
    for (const TEffectPass& pass : technique.passes) {
      vertexName = pass.vertexProgram;
      fragmentName = pass.fragmentProgram;
    }
  }

  if (chosen != nullptr) {
    m_techniqueName = chosen->name;
    m_passState = chosen->passes[0].state;
    for (TBuiltProgram& program : built) {
      // Two passes may name the same pair and so have built it twice; the test for 0 takes the
      // first copy and leaves the other to be destroyed.
      if (m_program == 0 && program.vertex == vertexName && program.fragment == fragmentName) {
        m_program = program.handle;
        // Marks the program as taken, so the loop below does not destroy the one the shader now
        // uses.
        program.handle = 0;
      }
    }
  }
  for (const TBuiltProgram& program : built) {
    if (program.handle != 0) {
      gpu->DestroyProgram(program.handle);
    }
  }
  if (m_program == 0) {
    LogPrintf("TResShader::Load(): \"%s\" has no technique that builds", name.CStr());
    ShowEffectCompileError(listing.CStr());
    return false;
  }

  // These look-ups need m_program to be set, as FindOrAddUniform answers 0 without it. A name the
  // program does not use also gives 0, which the setters ignore, so an effect may declare just the
  // fixed parameters it needs.
  m_fixed[PARAM_WORLD_MATRIX] = FindOrAddUniform(kFixedParameterNames[PARAM_WORLD_MATRIX], UNIFORM_MATRIX);
  m_fixed[PARAM_WORLD_VIEW_PROJECTION_MATRIX] =
      FindOrAddUniform(kFixedParameterNames[PARAM_WORLD_VIEW_PROJECTION_MATRIX], UNIFORM_MATRIX);
  m_fixed[PARAM_WORLD_CAMERA_POS] = FindOrAddUniform(kFixedParameterNames[PARAM_WORLD_CAMERA_POS], UNIFORM_FLOAT4);
  m_fixed[PARAM_VIEW_INVERSE_MATRIX] =
      FindOrAddUniform(kFixedParameterNames[PARAM_VIEW_INVERSE_MATRIX], UNIFORM_MATRIX);
  m_fixed[PARAM_VIEW_PROJECTION_MATRIX] =
      FindOrAddUniform(kFixedParameterNames[PARAM_VIEW_PROJECTION_MATRIX], UNIFORM_MATRIX);
  m_fixed[PARAM_SHADOW_LIGHT_MATRIX_INV] =
      FindOrAddUniform(kFixedParameterNames[PARAM_SHADOW_LIGHT_MATRIX_INV], UNIFORM_MATRIX);
  m_fixed[PARAM_SAMPLER_SHADOW_TEXTURE] =
      FindOrAddUniform(kFixedParameterNames[PARAM_SAMPLER_SHADOW_TEXTURE], UNIFORM_SAMPLER);
  m_fixed[PARAM_TIME] = FindOrAddUniform(kFixedParameterNames[PARAM_TIME], UNIFORM_FLOAT4);
  return true;
}

// Gives the handle of a uniform, adding it to the list on its first look-up. The handle is the
// position plus one, so the third uniform gets 3 and 0 stays free for "none". Names the program
// lacks are not remembered; the device is asked again each time.
uint32 TResShader::FindOrAddUniform(const char* name, TUniformKind kind) {
  if (m_program == 0 || g_effectDevice == nullptr || name == nullptr) {
    return 0;
  }
  for (int32 i = 0; i < m_uniforms.Count(); ++i) {
    if (m_uniforms[i].name == name) {
      // A name keeps the kind it was first found with; asking for it as another kind gives 0, not
      // a second entry for the same location.
      return m_uniforms[i].kind == kind ? MakeHandlePair(uint32(i + 1), 0) : 0;
    }
  }
  const int32 location = g_effectDevice->FindUniform(m_program, name);
  if (location < 0) {
    return 0;
  }
  if (kind == UNIFORM_SAMPLER && !Check(m_samplerCount < platform::kGpuTextureStages)) {
    LogPrintf("TResShader: \"%s\" uses more than %i samplers; \"%s\" is left out", GetName().CStr(),
              platform::kGpuTextureStages, name);
    return 0;
  }
  // A handle has 16 bits. With 65534 entries the next handle is 65535 and still fits; with 65535
  // it would be 65536, whose low half is 0 and reads as "no parameter".
  if (!Check(m_uniforms.Count() < 0xffff)) {
    return 0;
  }
  TUniform& uniform = m_uniforms.AppendNew();
  uniform.name = name;
  uniform.kind = kind;
  uniform.location = location;
  if (kind == UNIFORM_SAMPLER) {
    // Stages are numbered in the order samplers are first looked up. The load looks up the shadow
    // sampler first, so it gets stage 0 in a program that has it.
    uniform.stage = m_samplerCount++;
    const TEffectSamplerState* states = m_file.FindSampler(name);
    uniform.sampler = states != nullptr ? states->states : TEffectSamplerState::DefaultStates();
    uniform.dirty = true;  // the stage number goes to the program at the next bind
  }
  return MakeHandlePair(uint32(m_uniforms.Count()), 0);
}

uint32 TResShader::GetParameterHandle(const char* name) {
  // Matrices are parameters like any other; the fixed ones are known by name.
  for (int32 i = 0; i < PARAM_FIXED_COUNT; ++i) {
    // Fixed names are answered from m_fixed whatever their kind; looked up as a float4 below,
    // "WorldMatrix" would be refused for its kind. name must not be null here.
    if (std::strcmp(name, kFixedParameterNames[i]) == 0) {
      return m_fixed[i];
    }
  }
  return FindOrAddUniform(name, UNIFORM_FLOAT4);
}

uint32 TResShader::GetTextureHandle(const char* name) { return FindOrAddUniform(name, UNIFORM_SAMPLER); }

// Both 0x00000003 and 0x00030000 lead to m_uniforms[2]; 0 or a handle past the end gives null. Use
// the pointer at once, since adding a uniform can move the list.
TResShader::TUniform* TResShader::UniformOf(uint32 pair) {
  // Both halves name the same uniform when both are set, so the first
  // non-zero half is the one.
  uint32 handle = VertexHalf(pair) != 0 ? VertexHalf(pair) : FragmentHalf(pair);
  if (handle == 0 || handle > uint32(m_uniforms.Count())) {
    return nullptr;
  }
  return &m_uniforms[int32(handle - 1)];
}

void TResShader::SetFloat4(uint32 pair, const float* values) {
  TUniform* uniform = UniformOf(pair);
  if (uniform == nullptr || uniform->kind != UNIFORM_FLOAT4) {
    return;
  }
  std::memcpy(uniform->values, values, sizeof(float) * 4);
  // Set without comparing with the old value, so recording the same numbers again still costs an
  // upload at the next bind.
  uniform->dirty = true;
}

void TResShader::SetMatrix(uint32 pair, const TMatrix& matrix) {
  TUniform* uniform = UniformOf(pair);
  if (uniform == nullptr || uniform->kind != UNIFORM_MATRIX) {
    return;
  }
  std::memcpy(uniform->values, matrix.Data(), sizeof(float) * 16);
  uniform->dirty = true;
}

void TResShader::SetTexture(uint32 pair, platform::TGpuHandle texture) {
  TUniform* uniform = UniformOf(pair);
  if (uniform == nullptr || uniform->kind != UNIFORM_SAMPLER) {
    return;
  }
  // Needs no dirty flag: BindPrograms sets textures at each bind, and for a sampler the flag
  // covers only its stage number.
  uniform->texture = texture;
}

void TResShader::BindPrograms() {
  platform::TGpu* gpu = g_effectDevice;
  if (gpu == nullptr || m_program == 0) {
    return;
  }
  // Comes before the uploads, which go to the program in use. A GLSL program keeps its uniform
  // values while others are bound, so unchanged ones need not be sent again.
  gpu->SetProgram(m_program);
  for (TUniform& uniform : m_uniforms) {
    if (uniform.kind == UNIFORM_SAMPLER) {
      // Stages are shared by every effect, so they are set at every bind.
      gpu->SetTexture(uniform.stage, uniform.texture);
      gpu->SetSampler(uniform.stage, uniform.sampler);
    }
    // Tested after the sampler branch, because a sampler's texture and states must reach its stage
    // even when the stage number was sent long ago.
    if (!uniform.dirty) {
      continue;
    }
    uniform.dirty = false;
    switch (uniform.kind) {
      case UNIFORM_FLOAT4:
        gpu->SetUniformFloat4(uniform.location, uniform.values, 1);
        break;
      case UNIFORM_MATRIX:
        gpu->SetUniformMatrix(uniform.location, uniform.values);
        break;
      case UNIFORM_SAMPLER:
        gpu->SetUniformInt(uniform.location, uniform.stage);
        break;
    }
  }
}

void TResShader::ApplyPass() {
  platform::TGpu* gpu = g_effectDevice;
  if (gpu == nullptr || m_program == 0) {
    return;
  }
  // The device's own record of its states is the record of the cull mode
  // last applied, so code that sets culling directly (the frame start, the
  // shadow pass) can never leave it stale.
  platform::TGpuRenderStates states = gpu->RenderStates();
  SetPassStates(m_passState, states);
  states.cull = m_noCull ? platform::TGpuCull::None : platform::TGpuCull::CCW;
  gpu->SetRenderStates(states);
  BindPrograms();
}

// Culling stays as ApplyPass set it, and the program stays bound.
void TResShader::ResetPassState() {
  platform::TGpu* gpu = g_effectDevice;
  if (gpu == nullptr || m_program == 0) {
    return;
  }
  // A pass that names no states has the device's defaults.
  platform::TGpuRenderStates states = gpu->RenderStates();
  SetPassStates(TEffectRenderState(), states);
  gpu->SetRenderStates(states);
}

void TResShader::SetMatrixParameters(const TMatrix& world, const TMatrix& view, const TMatrix& projection,
                                     const TMatrix& viewInverse, const TVec3& cameraPosition) {
  if (m_program == 0) {
    return;
  }
  // World comes first in these products, then view, then projection. The view-projection product
  // is computed once and serves two uniforms.
  const TMatrix viewProjection = view * projection;
  SetMatrix(m_fixed[PARAM_WORLD_VIEW_PROJECTION_MATRIX], world * viewProjection);
  SetMatrix(m_fixed[PARAM_WORLD_MATRIX], world);
  SetMatrix(m_fixed[PARAM_VIEW_INVERSE_MATRIX], viewInverse);
  SetMatrix(m_fixed[PARAM_VIEW_PROJECTION_MATRIX], viewProjection);
  const float position[4] = {cameraPosition.x, cameraPosition.y, cameraPosition.z, 1.0f};
  SetFloat4(m_fixed[PARAM_WORLD_CAMERA_POS], position);
  if (m_fixed[PARAM_TIME] != 0) {
    // Seconds since the program started, in x: 1500 ms gives 1.5. The clock is read only for
    // effects that use the parameter.
    const float time[4] = {float(platform::Milliseconds() - ProgramStartTime()) / 1000.0f, 0.0f, 0.0f, 0.0f};
    SetFloat4(m_fixed[PARAM_TIME], time);
  }
  BindPrograms();
}

// The handle pairs in the material must have been looked up on this same shader; from another one
// they would name whatever uniform sits at that position here.
void TResShader::SetMaterialParameters(const TMaterial& material, const TResTexture* shadowTexture,
                                       const TMatrix& shadowLightInverse) {
  if (m_program == 0) {
    return;
  }
  for (int32 i = 0; i < material.textureCount && i < TMaterial::kMaxTextures; ++i) {
    const TResTexture* texture = material.textures[i].texture.Get();
    // A slot whose texture did not load sets nothing: the stage keeps what
    // it held.
    if (texture != nullptr && texture->GetTexture() != nullptr) {
      SetTexture(material.textures[i].handlePair, texture->GetTexture()->GetHandle());
    }
  }
  for (int32 i = 0; i < material.parameterCount && i < TMaterial::kMaxParameters; ++i) {
    SetFloat4(material.parameters[i].handlePair, material.parameters[i].value);
  }
  // Without a shadow texture nothing is cleared: a matrix and texture recorded by an earlier call
  // remain and are bound again.
  if (shadowTexture != nullptr) {
    SetMatrix(m_fixed[PARAM_SHADOW_LIGHT_MATRIX_INV], shadowLightInverse);
    if (shadowTexture->GetTexture() != nullptr) {
      SetTexture(m_fixed[PARAM_SAMPLER_SHADOW_TEXTURE], shadowTexture->GetTexture()->GetHandle());
    }
  }
}

void RegisterSceneResourceKinds() {
  // A local static is initialised once, on the first call, so calling this function again does not
  // register the kinds twice.
  static const bool registered = [] {
    TResManager& manager = TResManager::Instance();
    manager.RegisterCreator<TResScene>(TResScene::kVersion, "Scene");
    manager.RegisterCreator<TResShader>(0, "Shader");
    return true;
  }();
  (void)registered;
}
