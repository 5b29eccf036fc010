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

enum TEffectStage : uint8 { EFFECT_STAGE_VERTEX = 0, EFFECT_STAGE_FRAGMENT = 1 };

// Comparison functions of the depth test, in Direct3D's order.
enum TEffectCompare : uint8 {
  EFFECT_CMP_NEVER = 0,
  EFFECT_CMP_LESS,
  EFFECT_CMP_EQUAL,
  EFFECT_CMP_LESSEQUAL,
  EFFECT_CMP_GREATER,
  EFFECT_CMP_NOTEQUAL,
  EFFECT_CMP_GREATEREQUAL,
  EFFECT_CMP_ALWAYS
};

enum TEffectBlend : uint8 {
  EFFECT_BLEND_ZERO = 0,
  EFFECT_BLEND_ONE,
  EFFECT_BLEND_SRCCOLOR,
  EFFECT_BLEND_INVSRCCOLOR,
  EFFECT_BLEND_SRCALPHA,
  EFFECT_BLEND_INVSRCALPHA,
  EFFECT_BLEND_DESTALPHA,
  EFFECT_BLEND_INVDESTALPHA,
  EFFECT_BLEND_DESTCOLOR,
  EFFECT_BLEND_INVDESTCOLOR
};

enum TEffectFilter : uint8 { EFFECT_FILTER_NONE = 0, EFFECT_FILTER_POINT, EFFECT_FILTER_LINEAR };
enum TEffectAddress : uint8 { EFFECT_ADDRESS_WRAP = 0, EFFECT_ADDRESS_CLAMP, EFFECT_ADDRESS_MIRROR };

// The states a pass sets whenever it is applied. A pass states every one of
// them, unwritten ones taking these defaults, so what an effect draws never
// depends on the effect drawn before it.
struct TEffectRenderState {
  bool depthTest = true;
  bool depthWrite = true;
  TEffectCompare depthFunc = EFFECT_CMP_LESSEQUAL;
  bool blend = false;
  TEffectBlend srcBlend = EFFECT_BLEND_ONE;
  TEffectBlend destBlend = EFFECT_BLEND_ZERO;
};

struct TEffectSamplerState {
  TString name;  // the sampler2D uniform these states belong to
  TEffectFilter minFilter = EFFECT_FILTER_LINEAR;
  TEffectFilter magFilter = EFFECT_FILTER_LINEAR;
  TEffectFilter mipFilter = EFFECT_FILTER_NONE;
  TEffectAddress addressU = EFFECT_ADDRESS_WRAP;
  TEffectAddress addressV = EFFECT_ADDRESS_WRAP;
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
