#pragma once
// TResShader: one compiled effect file (".fx"), held by the resource manager.
//
// The effect's first technique that builds on this device gives the pass
// (render states) and the program pair; parameters are the programs' GLSL
// uniforms, found by name. A parameter handle is a "handle pair" word: the
// low 16 bits name the parameter for the vertex program, the high 16 bits
// for the fragment program, 0 meaning that program has no such parameter.
// The two stages of a GLSL program share one set of uniforms, so a found
// parameter sits in the low half and the high half stays 0.
//
// Parameter values are shadowed: setting one only records it, and binding
// the programs uploads what changed. So values set before the program is
// bound (a material is set up before its pass is applied) still arrive.
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Resource.h"
#include "core/String.h"
#include "core/Types.h"
#include "media/EffectFile.h"
#include "platform/Gpu.h"

class TMaterial;
class TResTexture;

// The device effects are compiled on and drawn with; the renderer attaches
// it when it opens and detaches it (null) when it closes. Without a device
// effects load without programs and set nothing.
void AttachEffectDevice(platform::TGpu* gpu);
platform::TGpu* GetEffectDevice();

inline uint32 MakeHandlePair(uint32 vertex, uint32 fragment) { return (vertex & 0xffffu) | (fragment << 16); }
inline uint32 VertexHalf(uint32 pair) { return pair & 0xffffu; }
inline uint32 FragmentHalf(uint32 pair) { return pair >> 16; }

class TResShader : public TResBase {
 public:
  // The parameters the renderer fills, in this order.
  enum TFixedParameter : int32 {
    PARAM_WORLD_MATRIX = 0,
    PARAM_WORLD_VIEW_PROJECTION_MATRIX,
    PARAM_WORLD_CAMERA_POS,
    PARAM_VIEW_INVERSE_MATRIX,
    PARAM_VIEW_PROJECTION_MATRIX,
    PARAM_SHADOW_LIGHT_MATRIX_INV,
    PARAM_SAMPLER_SHADOW_TEXTURE,
    PARAM_TIME,
    PARAM_FIXED_COUNT
  };
  static const char* const kFixedParameterNames[PARAM_FIXED_COUNT];

  TResShader() = default;
  ~TResShader() override;

  // Reads the effect text from the reader and builds it (see LoadFromText).
  void Load(TFileReader& reader) override;
  void Unload() override {}

  // Parses and compiles an effect. name is the resource name within the data
  // folder: it decides culling. A file that does not parse, or whose
  // techniques all fail to build, shows the compile error box and leaves the
  // shader without effect. False then.
  bool LoadFromText(const char* text, int32 length, const TString& name);

  // True when a technique built: the shader has a pass and programs.
  bool HasEffect() const { return m_program != 0; }
  // Drawn without culling: decided by the resource name (see LoadFromText).
  bool IsNoCull() const { return m_noCull; }
  const TEffectRenderState& GetPassState() const { return m_passState; }
  const TString& GetTechniqueName() const { return m_techniqueName; }
  platform::TGpuHandle GetProgram() const { return m_program; }

  // Handle pairs of a float4 (or matrix) parameter and of a sampler; 0 when
  // the programs have no such parameter, or the shader has no effect.
  uint32 GetParameterHandle(const char* name);
  uint32 GetTextureHandle(const char* name);
  uint32 GetFixedHandle(TFixedParameter which) const { return m_fixed[which]; }

  // Record values for the next bind; a pair of 0 sets nothing.
  void SetFloat4(uint32 pair, const float* values);
  void SetMatrix(uint32 pair, const TMatrix& matrix);
  void SetTexture(uint32 pair, platform::TGpuHandle texture);

  // Sets the pass's render states (and culling) and binds the programs.
  void ApplyPass();
  // Binds the programs, uploading every recorded value that changed and
  // putting the shader's textures on their stages.
  void BindPrograms();
  // Puts back the depth and blend states a pass may have changed.
  void ResetPassState();

  // The material's textures and float4 values; with a shadow texture also
  // "ShadowLightMatrixInv" and "Sampler_ShadowTexture".
  void SetMaterialParameters(const TMaterial& material, const TResTexture* shadowTexture,
                             const TMatrix& shadowLightInverse);
  // The per-draw matrices, the camera position and the time, then binds.
  void SetMatrixParameters(const TMatrix& world, const TMatrix& view, const TMatrix& projection,
                           const TMatrix& viewInverse, const TVec3& cameraPosition);

  // Effects drawn without culling: those with one of these texts anywhere
  // in their name within the data folder.
  static bool IsNoCullName(const char* name);

 private:
  enum TUniformKind : uint8 { UNIFORM_FLOAT4, UNIFORM_MATRIX, UNIFORM_SAMPLER };

  struct TUniform {
    TString name;
    TUniformKind kind = UNIFORM_FLOAT4;
    int32 location = -1;
    bool dirty = false;
    float values[16] = {};
    int32 stage = 0;                     // samplers: the texture stage
    platform::TGpuHandle texture = 0;    // samplers: what the stage holds
    platform::TGpuSampler sampler;       // samplers: the file's states
  };

  uint32 FindOrAddUniform(const char* name, TUniformKind kind);
  TUniform* UniformOf(uint32 pair);
  void Destroy();

  bool m_noCull = false;
  platform::TGpuHandle m_program = 0;
  TEffectFile m_file;  // kept for the sampler states of late look-ups
  TString m_techniqueName;
  TEffectRenderState m_passState;
  uint32 m_fixed[PARAM_FIXED_COUNT] = {};
  TArray<TUniform> m_uniforms;  // handle h names m_uniforms[h - 1]
  int32 m_samplerCount = 0;
};

// The error box of an effect that does not build, with the compiler's
// listing: "Cg Error: %s\n\nCg compiler output...\n%s".
void ShowEffectCompileError(const char* listing);
