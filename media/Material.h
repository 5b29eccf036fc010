#pragma once
// TMaterial: what the renderer binds before a draw: an effect, the textures
// for its samplers and the float4 values of its other parameters, every one
// resolved to the effect's parameter handle once, when the material is built
// from a scene material.
//
// Owners may change the four values of a used parameter slot between draws
// (fonts, debug colours) and overwrite the texture of a used texture slot;
// only slots below the counts are applied.
#include "core/RefCount.h"
#include "core/Types.h"
#include "media/Shader.h"
#include "media/Texture.h"

class TResBase;
class TResSceneMaterial;

struct TMaterialTextureSlot {
  uint32 handlePair = 0;
  TRefPtr<TResTexture> texture;
};

struct TMaterialParameterSlot {
  uint32 handlePair = 0;
  float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class TMaterial {
 public:
  static constexpr int32 kMaxTextures = 6;
  static constexpr int32 kMaxParameters = 16;

  TMaterial() = default;
  TMaterial(const TMaterial& other) { *this = other; }
  ~TMaterial() = default;

  // Copies the effect and texture references and the parameter values.
  TMaterial& operator=(const TMaterial& other);

  // Equal when both use the same effect object, the same texture objects in
  // their used texture slots and exactly equal values in their used
  // parameter slots (so a NaN makes a material unequal to itself); handle
  // pairs are not compared.
  bool operator==(const TMaterial& other) const;
  bool operator!=(const TMaterial& other) const { return !(*this == other); }

  // Drops the effect and the texture references; both counts become 0.
  void Release();

  // Builds the material from a scene's description: loads the effect (by
  // its name from the data folder's root), takes at most 6 texture entries
  // (textures named relative to base, the resource that owns the
  // description) and at most 16 parameter entries, in file order. Entries
  // beyond the limits set the check flag and are skipped.
  void Init(const TResSceneMaterial& material, const TResBase* base);

  TRefPtr<TResShader> effect;
  TMaterialTextureSlot textures[kMaxTextures];
  int32 textureCount = 0;
  TMaterialParameterSlot parameters[kMaxParameters];
  int32 parameterCount = 0;
};

// A texture named relative to the resource that names it: the folder of its
// name joined with the relative name, through the resource manager.
TRefPtr<TResTexture> GetRelativeTexture(const TResBase* base, const TString& relative);
