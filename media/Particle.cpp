#include "media/Particle.h"

#include <cstdio>
#include <cstring>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Xml.h"
#include "media/Material.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// The first child element of that tag, or the empty handle. Unlike
// TXmlNode::FindChild a missing element is ordinary here (every block of an
// emitter is optional), so it raises no check.
TXmlNode FindElement(const TXmlNode& parent, const char* tag) {
  for (int32 i = 0; i < parent.GetChildCount(); ++i) {
    const TXmlNode child = parent.GetChild(i);
    if (!child.IsAttribute() && std::strcmp(child.GetName(), tag) == 0) {
      return child;
    }
  }
  return TXmlNode();
}

// Three floats, or the default when the text does not hold exactly three.
TVec3 GetVec3(const TXmlNode& node, const char* key, const TVec3& defaultValue) {
  float values[3];
  if (ParseFloats(values, 3, node.GetString(key))) {
    return {values[0], values[1], values[2]};
  }
  return defaultValue;
}

TColor GetColor(const TXmlNode& node, const char* key) {
  static const float kTransparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float values[4];
  node.GetVector4(key, kTransparentBlack, values);
  return TColor(values[0], values[1], values[2], values[3]);
}

void ReadEmitter(const TXmlNode& node, const char* fileName, TParticleEmitterDesc& e) {
  e.runTimeSec = node.GetFloat("runTimeSec", 0.0f);
  e.numPerSec = node.GetFloat("numPerSec", 1.0f);
  const int32 max = node.GetInt("max", 100);
  e.max = max < 0 ? 0 : (max > TResParticle::kMaxParticlesPerEmitter ? TResParticle::kMaxParticlesPerEmitter : max);
  if (e.max != max) {
    LogPrintf("TResParticle::Load: %s: max %i is outside 0..%i; using %i", fileName, max,
              TResParticle::kMaxParticlesPerEmitter, e.max);
  }
  e.emitAngle = float(node.GetInt("emitAngle", 180)) * kDegreesToRadians;
  e.deadAngle = float(node.GetInt("deadAngle", 0)) * kDegreesToRadians;
  e.pos = GetVec3(node, "pos", TVec3{});
  e.dir = GetVec3(node, "dir", TVec3{0.0f, 0.0f, 1.0f});

  const TXmlNode particle = FindElement(node, "particle");
  e.lifetime = particle.GetFloat("lifetime", 10.0f);
  e.speed = particle.GetFloat("speed", 1.0f);
  e.radius = particle.GetFloat("radius", 0.0f);
  e.frame1Time = particle.GetFloat("frame1Time", 0.5f);

  for (int32 k = 0; k < 3; ++k) {
    char tag[8];
    std::snprintf(tag, sizeof(tag), "frame%d", int(k));
    const TXmlNode frame = FindElement(node, tag);
    e.frames[k].gravity = frame.GetFloat("gravity", 0.0f);
    e.frames[k].scale = frame.GetFloat("scale", 1.0f);
    e.frames[k].color = GetColor(frame, "color");
  }

  const TXmlNode variance = FindElement(node, "variance");
  e.lifetimeVariance = variance.GetFloat("lifetime", 0.0f);
  e.speedVariance = variance.GetFloat("speed", 0.0f);
  e.gravityVariance = variance.GetFloat("gravity", 0.0f);
  e.scaleVariance = variance.GetFloat("scale", 0.0f);
  e.colorVariance = GetColor(variance, "color");
}

}  // namespace

void RegisterParticleResourceKind() {
  static const bool registered = TResManager::Instance().RegisterCreator<TResParticle>(0, "Particle");
  (void)registered;
}

void TResParticle::Load(TFileReader& reader) {
  // A reload reads into the same descriptions, which live systems point to:
  // every one, used or not, goes back to its defaults first.
  Unload();
  for (TParticleEmitterDesc& e : m_emitters) {
    e = TParticleEmitterDesc();
  }
  m_emitterCount = 0;

  const TString& fileName = reader.GetFileName();
  // A damaged file gives no emitters rather than whatever part of it parsed
  // (the parser's log line names the file).
  const TRefPtr<TResXml> xml(new TResXml());
  if (!xml->LoadFile(fileName)) {
    return;
  }
  const TXmlNode root = xml->GetRoot();
  if (std::strcmp(root.GetName(), "emitters") != 0) {
    return;
  }
  for (int32 i = 0; i < root.GetChildCount(); ++i) {
    const TXmlNode child = root.GetChild(i);
    if (child.IsAttribute() || std::strcmp(child.GetName(), "emitter") != 0) {
      continue;
    }
    const char* texture = child.GetString("texture", "white.dds");
    const TString textureName(texture != nullptr ? texture : "white.dds");
    if (!Check(m_emitterCount < kMaxEmitters)) {
      LogPrintf("TResParticle::Load: %s has more than %i emitters; the rest are ignored", fileName.CStr(),
                kMaxEmitters);
      continue;
    }
    TParticleEmitterDesc& e = m_emitters[m_emitterCount++];
    e.texture = GetRelativeTexture(this, textureName);
    ReadEmitter(child, fileName.CStr(), e);
  }
}

void TResParticle::Unload() {
  for (TParticleEmitterDesc& e : m_emitters) {
    e.texture.Release();
  }
}
