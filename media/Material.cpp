/*
 * Builds, copies, compares and empties the effect, textures and values a draw uses. Init gets the
 * effect first, because the slot handles are looked up in it, then appends textures and
 * parameters. The counts mark the slots in use: comparison stops there, while assignment copies
 * the whole arrays.
 */
#include "media/Material.h"

#include "core/Memory.h"
#include "core/Resource.h"
#include "media/Scene.h"

TRefPtr<TResTexture> GetRelativeTexture(const TResBase* base, const TString& relative) {
  const TString name = base != nullptr ? base->GetRelativePath(relative) : relative;
  return TResManager::Get<TResTexture>(name);
}

TMaterial& TMaterial::operator=(const TMaterial& other) {
  if (this == &other) {
    return *this;
  }
  effect = other.effect;
  // Unused slots are copied too, so going from 4 textures to 1 also replaces the references in
  // slots 1 to 3.
  for (int32 i = 0; i < kMaxTextures; ++i) {
    textures[i].handlePair = other.textures[i].handlePair;
    textures[i].texture = other.textures[i].texture;
  }
  textureCount = other.textureCount;
  for (int32 i = 0; i < kMaxParameters; ++i) {
    parameters[i] = other.parameters[i];
  }
  parameterCount = other.parameterCount;
  return *this;
}

bool TMaterial::operator==(const TMaterial& other) const {
  if (effect.Get() != other.effect.Get() || parameterCount != other.parameterCount ||
      textureCount != other.textureCount) {
    return false;
  }
  // The counts are equal by now, so one range serves both sides; the second bound keeps the index
  // inside the array, since the counts are public.
  for (int32 i = 0; i < textureCount && i < kMaxTextures; ++i) {
    if (textures[i].texture.Get() != other.textures[i].texture.Get()) {
      return false;
    }
  }
  for (int32 i = 0; i < parameterCount && i < kMaxParameters; ++i) {
    for (int32 k = 0; k < 4; ++k) {
      // Compared as floats on purpose: -0 equals 0, NaN equals nothing.
      if (!(parameters[i].value[k] == other.parameters[i].value[k])) {
        return false;
      }
    }
  }
  return true;
}

void TMaterial::Release() {
  effect.Release();
  for (TMaterialTextureSlot& slot : textures) {
    slot.texture.Release();
  }
  // Handles and parameter values stay in their slots; the zero counts put them out of use.
  textureCount = 0;
  parameterCount = 0;
}

void TMaterial::Init(const TResSceneMaterial& material, const TResBase* base) {
  Release();
  effect = TResManager::Get<TResShader>(material.effect);
  TResShader* shader = effect.Get();
  for (const TStringPair& entry : material.textures) {
    if (!Check(textureCount < kMaxTextures)) {
      continue;
    }
    TMaterialTextureSlot& slot = textures[textureCount++];
    // Without an effect the entry still takes a slot, with handle 0, so slot order follows entry
    // order.
    slot.handlePair = shader != nullptr ? shader->GetTextureHandle(entry.first.CStr()) : 0;
    slot.texture = GetRelativeTexture(base, entry.second);
  }
  for (const TSceneMaterialParameter& entry : material.parameters) {
    if (!Check(parameterCount < kMaxParameters)) {
      continue;
    }
    TMaterialParameterSlot& slot = parameters[parameterCount++];
    slot.handlePair = shader != nullptr ? shader->GetParameterHandle(entry.name.CStr()) : 0;
    for (int32 k = 0; k < 4; ++k) {
      slot.value[k] = entry.value[k];
    }
  }
}
