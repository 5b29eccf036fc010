#pragma once
// TResParticle: a particle description (".par", XML, kind "Particle", no
// version word) holding up to four emitter descriptions. Live effects are
// TParticleSystem objects (ParticleSystem.h) that point into it.
//
//   <emitters>
//     <emitter texture="spark.dds" numPerSec="40" max="200" emitAngle="30">
//       <particle lifetime="0.8" speed="3" radius="0.1" frame1Time="0.3"/>
//       <frame0 gravity="0" scale="0.2" color="1 0.8 0.2"/>
//       <frame1 gravity="-4" scale="0.15" color="1 0.4 0 0.8"/>
//       <frame2 gravity="-4" scale="0" color="0.5 0 0 0"/>
//       <variance lifetime="0.2" speed="1" color="0.1 0.1 0 0"/>
//     </emitter>
//   </emitters>
//
// Every key may be an attribute or a child element holding the value as text;
// a missing key keeps its default. Angles are whole degrees in the file and
// radians here.
#include "core/Color.h"
#include "core/RefCount.h"
#include "core/Resource.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Texture.h"

// One of a particle's three keyframes: at birth, at frame1Time, at death.
struct TParticleKeyframe {
  float gravity = 0.0f;  // acceleration along world y; negative pulls down
  float scale = 1.0f;    // a corner's distance from the particle's centre
  TColor color;          // transparent black unless the file gives one
};

struct TParticleEmitterDesc {
  TRefPtr<TResTexture> texture;
  float runTimeSec = 0.0f;  // seconds of emission after Start; 0 emits until stopped
  float numPerSec = 1.0f;
  int32 max = 100;          // most live particles from emission, and the vertex buffer's room
  float emitAngle = 3.1415927f;  // radians: directions between deadAngle and emitAngle from the axis
  float deadAngle = 0.0f;
  TVec3 pos;                // offset from the system's matrix, in world axes
  TVec3 dir{0.0f, 0.0f, 1.0f};
  float lifetime = 10.0f;
  float lifetimeVariance = 0.0f;
  float speed = 1.0f;
  float speedVariance = 0.0f;
  float radius = 0.0f;      // of the birth disc across the axis
  float frame1Time = 0.5f;  // fraction of the life at which keyframe 1 is reached
  TParticleKeyframe frames[3];
  float gravityVariance = 0.0f;
  float scaleVariance = 0.0f;
  TColor colorVariance;
};

class TResParticle : public TResBase {
 public:
  static constexpr int32 kMaxEmitters = 4;
  // The renderer's shared quad index buffer holds 2000 quads: an emitter
  // that drew more would read indices past its end.
  static constexpr int32 kMaxParticlesPerEmitter = 2000;

  TResParticle() = default;
  ~TResParticle() override { Unload(); }

  // Reads the file named by the reader (its stream is not used). A file that
  // is missing, does not parse or has another root tag gives no emitters.
  // Loading again (a reload) replaces every description.
  void Load(TFileReader& reader) override;
  // Releases the descriptions' textures.
  void Unload() override;

  int32 GetEmitterCount() const { return m_emitterCount; }
  const TParticleEmitterDesc& GetEmitter(int32 index) const { return m_emitters[index]; }

 private:
  TParticleEmitterDesc m_emitters[kMaxEmitters];
  int32 m_emitterCount = 0;
};

// Registers the kind "Particle" with the resource manager; safe to call more
// than once. The renderer does it when it opens, and every particle system
// when it is made.
void RegisterParticleResourceKind();
