#pragma once
// TEffectFile: the parsed text of an effect file (".fx").
//
// The game's effects are GLSL 330 programs wrapped in a small text format of
// our own that keeps what the renderer needs from an effect: named vertex and
// fragment programs, ordered techniques whose passes pick a program pair and
// carry render states, and sampler states by sampler name. The format is
// described for effect authors in data/EFFECTS.md. Parsing needs no GPU, so
// the loader's checks are testable anywhere; compiling is the shader
// resource's job.
#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"
#include "platform/Gpu.h"

enum TEffectStage : uint8 { EFFECT_STAGE_VERTEX = 0, EFFECT_STAGE_FRAGMENT = 1 };

// The states a pass sets whenever it is applied. A pass states every one of
// them, unwritten ones taking these defaults, so what an effect draws never
// depends on the effect drawn before it.
struct TEffectRenderState {
  bool depthTest = true;
  bool depthWrite = true;
  platform::TGpuCompare depthFunc = platform::TGpuCompare::LessEqual;
  bool blend = false;
  platform::TGpuBlend srcBlend = platform::TGpuBlend::One;
  platform::TGpuBlend destBlend = platform::TGpuBlend::Zero;
};

// The states of one sampler; a sampler the file does not describe samples
// with these defaults.
struct TEffectSamplerState {
  TString name;  // the sampler2D uniform these states belong to
  platform::TGpuSampler states = DefaultStates();

  static platform::TGpuSampler DefaultStates() {
    platform::TGpuSampler sampler;
    sampler.minFilter = platform::TGpuFilter::Linear;
    sampler.magFilter = platform::TGpuFilter::Linear;
    sampler.mipFilter = platform::TGpuFilter::None;
    sampler.addressU = platform::TGpuAddress::Wrap;
    sampler.addressV = platform::TGpuAddress::Wrap;
    return sampler;
  }
};

struct TEffectProgram {
  TString name;
  TEffectStage stage = EFFECT_STAGE_VERTEX;
  // Complete GLSL text: version line, the INGAME define, the common blocks
  // and the program's own body, with #line directives that keep compiler
  // messages pointing at lines of the effect file.
  TString source;
};

struct TEffectPass {
  TString name;
  TString vertexProgram;    // names of programs of this file; empty when the pass states none
  TString fragmentProgram;
  TEffectRenderState state;
};

struct TEffectTechnique {
  TString name;
  TArray<TEffectPass> passes;
};

class TEffectFile {
 public:
  // Parses an effect file's text. On failure returns false, leaves the file
  // empty and describes every problem found, one "line N: ..." per line, in
  // errors (the compiler listing the error box shows).
  bool Parse(const char* text, int32 length, TString& errors);
  void Clear();

  const TEffectProgram* FindProgram(const char* name) const;
  const TEffectSamplerState* FindSampler(const char* name) const;

  TArray<TEffectProgram> programs;
  TArray<TEffectSamplerState> samplers;
  TArray<TEffectTechnique> techniques;
};
