#include "media/ParticleSystem.h"

#include <cmath>

#include "core/Memory.h"
#include "core/Random.h"
#include "core/Scalar.h"
#include "media/Input.h"
#include "media/Renderer.h"

TParticlePool g_particlePool;

namespace {

constexpr float kVarianceScale = 1.0f / 127.0f;

// The keyframe pair a particle of that age lies between (0-1 before
// frame1Time, 1-2 after) and how far along the pair it is.
inline int32 KeyPair(float age, float frame1Time, float& g) {
  if (age < frame1Time) {
    g = age / frame1Time;
    return 0;
  }
  g = (age - frame1Time) / (1.0f - frame1Time);
  return 1;
}

inline float Lerp(float a, float b, float g) { return a + (b - a) * g; }

// A channel clamped to 0..1 as a byte; NaN (a damaged file) reads as 0.
inline uint32 ChannelByte(float c) {
  if (!(c > 0.0f)) {
    return 0;
  }
  return uint32((c < 1.0f ? c : 1.0f) * 255.0f);
}

// The frame particles are born in: dir as the local z axis turned onto the
// matrix, with pos added in world axes.
TMatrix EmitterFrame(const TParticleEmitterDesc& desc, const TMatrix& matrix) {
  TMatrix direction = g_identityMatrix;
  MatrixFromDirection(desc.dir, ChooseUpAxis(desc.dir), direction);
  TMatrix frame = direction * matrix;
  frame.SetRow(3, frame.GetRow(3) + desc.pos);
  return frame;
}

inline TVec3 TransformPoint(const TVec3& p, const TMatrix& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

inline TVec3 TransformVector(const TVec3& v, const TMatrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// Sets up a new particle. The draws from the random source come in a fixed
// order, so a seeded source gives the same effect every time.
void GiveBirth(const TParticleEmitterDesc& e, const TMatrix& frame, TParticle& p) {
  TRandom& random = TRandom::Instance();
  p.age = 0.0f;
  // A point on the birth disc (denser toward the centre: r is uniform).
  const float a = random.Float(kTwoPi);
  const float r = random.Float(e.radius);
  p.position = TransformPoint(TVec3{std::cos(a) * r, std::sin(a) * r, 0.0f}, frame);
  // A direction at an angle between deadAngle and emitAngle from the axis.
  const float phi = random.Float(kTwoPi);
  const float theta = e.deadAngle + random.Float(1.0f) * (e.emitAngle - e.deadAngle);
  TVec3 direction{std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
  Vec3Normalize(direction);
  const float v = e.speedVariance;
  const float speed = e.speed + (-v + random.Float(1.0f) * 2.0f * v);
  p.velocity = TransformVector(direction * speed, frame);
  for (int8& factor : p.variance) {
    factor = int8(random.Float(1.0f) * 254.0f - 127.0f);
  }
}

void Append(TParticleEmitter& emitter, TParticle* p) {
  p->next = nullptr;
  p->prev = emitter.last;
  if (emitter.last != nullptr) {
    emitter.last->next = p;
  } else {
    emitter.first = p;
  }
  emitter.last = p;
  ++emitter.count;
}

void Unlink(TParticleEmitter& emitter, TParticle* p) {
  (p->prev != nullptr ? p->prev->next : emitter.first) = p->next;
  (p->next != nullptr ? p->next->prev : emitter.last) = p->prev;
  p->prev = nullptr;
  p->next = nullptr;
  --emitter.count;
}

// Ages and moves every particle of the emitter by s seconds; those at the
// end of their life go back to the pool.
void AdvanceParticles(TParticleEmitter& emitter, float s) {
  const TParticleEmitterDesc& e = *emitter.desc;
  TParticle* p = emitter.first;
  while (p != nullptr) {
    TParticle* const next = p->next;
    const float life = e.lifetime + e.lifetimeVariance * float(p->variance[TParticle::VAR_LIFETIME]) * kVarianceScale;
    p->age += s / life;
    // A life of 0 or less (or NaN from a damaged file) would keep the
    // particle, and its pool node, forever: it dies now.
    if (!(p->age < 1.0f) || !(life > 0.0f)) {
      Unlink(emitter, p);
      g_particlePool.Give(p);
      p = next;
      continue;
    }
    float g;
    const int32 k = KeyPair(p->age, e.frame1Time, g);
    const float gravity = Lerp(e.frames[k].gravity, e.frames[k + 1].gravity, g) +
                          e.gravityVariance * float(p->variance[TParticle::VAR_GRAVITY]) * kVarianceScale;
    p->velocity.y += gravity * s;
    p->position += p->velocity * s;
    if (p->position.y < 0.0f) {
      p->position.y = 0.0f;  // particles rest on the ground plane
    }
    p = next;
  }
}

}  // namespace

TParticle* TParticlePool::Take() {
  if (m_usedCount >= m_nodeCount) {
    return nullptr;
  }
  int32 index = m_lastIndex;
  for (int32 i = 0; i < m_nodeCount; ++i) {
    index = index + 1 < m_nodeCount ? index + 1 : 0;
    TParticle& node = m_nodes[index];
    if (!node.inUse) {
      node.inUse = true;
      node.prev = nullptr;
      node.next = nullptr;
      m_lastIndex = index;
      ++m_usedCount;
      return &node;
    }
  }
  return nullptr;
}

void TParticlePool::Give(TParticle* particle) {
  if (!Check(particle != nullptr && particle->inUse)) {
    return;
  }
  particle->inUse = false;
  --m_usedCount;
}

TParticleSystem::TParticleSystem() { RegisterParticleResourceKind(); }

TParticleSystem::~TParticleSystem() {
  // Particles still alive go back to the pool: left marked in use they
  // would drain it over a long run.
  Kill();
  TRenderer& renderer = TRenderer::Instance();
  for (TParticleEmitter& emitter : m_emitters) {
    renderer.DestroyBuffer(emitter.vertexBuffer);
    emitter.material.Release();
  }
}

void TParticleSystem::FreeParticles(TParticleEmitter& emitter) {
  TParticle* p = emitter.first;
  while (p != nullptr) {
    TParticle* const next = p->next;
    p->prev = nullptr;
    p->next = nullptr;
    g_particlePool.Give(p);
    p = next;
  }
  emitter.first = nullptr;
  emitter.last = nullptr;
  emitter.count = 0;
}

void TParticleSystem::SetResource(TResParticle* resource) {
  // Emitters beyond the new count would never be updated again: their
  // particles go back now rather than stay in use for good.
  Kill();
  m_resource = resource;
  m_emitterCount = 0;
  m_time = 0.0f;
  if (!m_resource) {
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  const TResSceneMaterial* particleMaterial = renderer.GetDefaultMaterialCount() > TRenderer::MATERIAL_PARTICLE
                                                  ? renderer.GetDefaultMaterial(TRenderer::MATERIAL_PARTICLE)
                                                  : nullptr;
  const int32 count = m_resource->GetEmitterCount() < kMaxEmitters ? m_resource->GetEmitterCount() : kMaxEmitters;
  for (int32 i = 0; i < count; ++i) {
    const TParticleEmitterDesc& desc = m_resource->GetEmitter(i);
    TParticleEmitter& emitter = m_emitters[m_emitterCount++];
    emitter.desc = &desc;
    emitter.clock = -1.0f;
    emitter.material.Release();
    if (particleMaterial != nullptr) {
      emitter.material.Init(*particleMaterial, renderer.GetDefaultMaterialsScene());
      if (emitter.material.textureCount > 0) {
        emitter.material.textures[0].texture = desc.texture;
      }
    }
    const int32 vertices = 4 * desc.max;
    if (emitter.vertexBuffer != nullptr && emitter.vertexBuffer->GetElementCount() < vertices) {
      renderer.DestroyBuffer(emitter.vertexBuffer);
    }
    if (emitter.vertexBuffer == nullptr && vertices > 0) {
      // Texture coordinates are written once here; Render writes the rest.
      emitter.vertexBuffer = renderer.CreateVertWithNormBuffer(vertices);
      TVertWithNorm* v = static_cast<TVertWithNorm*>(emitter.vertexBuffer->Lock().data);
      if (v != nullptr) {
        static const float kCornerUv[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (int32 j = 0; j < vertices; ++j) {
          v[j].u = kCornerUv[j & 3][0];
          v[j].v = kCornerUv[j & 3][1];
        }
      }
      emitter.vertexBuffer->Unlock();
    }
  }
}

void TParticleSystem::Start() {
  for (int32 i = 0; i < m_emitterCount; ++i) {
    m_emitters[i].clock = 0.0f;
  }
  m_time = 0.0f;
  m_running = true;
}

void TParticleSystem::Stop() {
  for (TParticleEmitter& emitter : m_emitters) {
    emitter.clock = -1.0f;
  }
  m_running = false;
}

void TParticleSystem::Kill() {
  for (TParticleEmitter& emitter : m_emitters) {
    FreeParticles(emitter);
    emitter.clock = -1.0f;
  }
  m_running = false;
}

void TParticleSystem::Burst(const TMatrix& matrix, int32 count) {
  for (int32 i = 0; i < m_emitterCount; ++i) {
    TParticleEmitter& emitter = m_emitters[i];
    const TMatrix frame = EmitterFrame(*emitter.desc, matrix);
    for (int32 n = 0; n < count; ++n) {
      TParticle* p = g_particlePool.Take();
      if (p == nullptr) {
        return;
      }
      GiveBirth(*emitter.desc, frame, *p);
      Append(emitter, p);
    }
  }
}

void TParticleSystem::Update(float dt, const TMatrix& matrix) {
  // The developer key B rereads the description while held, so an effect
  // can be tuned with the game running. The key is read (and recorded) on
  // every update, but acts only when the program was started with "debug".
  TKeyboard& keyboard = TKeyboard::Instance();
  if (keyboard.IsKeyDown('B') && keyboard.debugMode) {
    Restart();
  }
  if (m_running) {
    m_time += dt;
  }
  bool emitting = false;
  for (int32 i = 0; i < m_emitterCount; ++i) {
    TParticleEmitter& emitter = m_emitters[i];
    const TParticleEmitterDesc& e = *emitter.desc;
    float s = dt;
    if (emitter.clock >= 0.0f) {
      // The run ends within this step: emit, age and move only for the
      // part of the step before its end.
      const bool runEnds = e.runTimeSec > 0.0f && e.runTimeSec <= m_time;
      if (runEnds) {
        s -= m_time - e.runTimeSec;
      }
      const TMatrix frame = EmitterFrame(e, matrix);
      emitter.clock += e.numPerSec * s;
      while (emitter.clock >= 1.0f && emitter.count < e.max) {
        TParticle* p = g_particlePool.Take();
        if (p == nullptr) {
          break;
        }
        GiveBirth(e, frame, *p);
        Append(emitter, p);
        emitter.clock -= 1.0f;
      }
      if (runEnds) {
        emitter.clock = -1.0f;
      }
    }
    AdvanceParticles(emitter, s);
    emitting = emitting || emitter.clock >= 0.0f;
  }
  if (!emitting) {
    m_running = false;
  }
}

int32 TParticleSystem::FillVertexBuffer(TParticleEmitter& emitter) {
  TVertWithNormBuffer* buffer = emitter.vertexBuffer;
  if (buffer == nullptr) {
    return 0;
  }
  TVertWithNorm* v = static_cast<TVertWithNorm*>(buffer->Lock().data);
  // The room is the buffer's own: another system sharing the description may
  // have reloaded it with a larger max since this buffer was made.
  const int32 room = v != nullptr ? buffer->GetElementCount() / 4 : 0;
  const TParticleEmitterDesc& e = *emitter.desc;
  constexpr float kInvSqrt2 = 0.70710678f;
  int32 quads = 0;
  int32 visited = 0;
  for (const TParticle* p = emitter.first; p != nullptr && visited < room; p = p->next, ++visited) {
    float g;
    const int32 k = KeyPair(p->age, e.frame1Time, g);
    const TParticleKeyframe& k0 = e.frames[k];
    const TParticleKeyframe& k1 = e.frames[k + 1];
    const float scale =
        Lerp(k0.scale, k1.scale, g) + e.scaleVariance * float(p->variance[TParticle::VAR_SCALE]) * kVarianceScale;
    if (!(scale > 0.0f)) {
      continue;
    }
    const TColor& cv = e.colorVariance;
    const uint32 color =
        ChannelByte(Lerp(k0.color.a, k1.color.a, g) + cv.a * float(p->variance[TParticle::VAR_ALPHA]) * kVarianceScale)
            << 24 |
        ChannelByte(Lerp(k0.color.r, k1.color.r, g) + cv.r * float(p->variance[TParticle::VAR_RED]) * kVarianceScale)
            << 16 |
        ChannelByte(Lerp(k0.color.g, k1.color.g, g) + cv.g * float(p->variance[TParticle::VAR_GREEN]) * kVarianceScale)
            << 8 |
        ChannelByte(Lerp(k0.color.b, k1.color.b, g) + cv.b * float(p->variance[TParticle::VAR_BLUE]) * kVarianceScale);
    const float h = scale * kInvSqrt2;
    // Corners (-h, h), (-h, -h), (h, -h), (h, h); the effect spreads them
    // along the camera's right and up axes.
    const float cornerX[4] = {-h, -h, h, h};
    const float cornerY[4] = {h, -h, -h, h};
    TVertWithNorm* quad = v + 4 * quads;
    for (int32 c = 0; c < 4; ++c) {
      quad[c].x = p->position.x;
      quad[c].y = p->position.y;
      quad[c].z = p->position.z;
      quad[c].nx = cornerX[c];
      quad[c].ny = cornerY[c];
      quad[c].nz = 0.0f;
      quad[c].color = color;
    }
    ++quads;
  }
  buffer->Unlock();
  buffer->SetUsedCount(4 * quads);
  return quads;
}

void TParticleSystem::Render() {
  TRenderer& renderer = TRenderer::Instance();
  if (renderer.GetPass() == TRenderer::kPassShadow) {
    return;
  }
  renderer.SetWorldMatrix(g_identityMatrix);
  platform::TGpu* gpu = renderer.GetGpu();
  TIndexBuffer* quadIndices = renderer.GetQuadIndexBuffer();
  for (int32 i = 0; i < m_emitterCount; ++i) {
    TParticleEmitter& emitter = m_emitters[i];
    m_quadCounts[i] = 0;
    if (emitter.count == 0) {
      continue;
    }
    const int32 quads = FillVertexBuffer(emitter);
    m_quadCounts[i] = quads;
    if (quads == 0 || gpu == nullptr || quadIndices == nullptr) {
      continue;
    }
    renderer.SetMaterial(emitter.material);
    renderer.SetVertexBuffer(emitter.vertexBuffer);
    gpu->SetIndexBuffer(quadIndices->GetHandle());
    gpu->DrawIndexed(0, 4 * quads, 0, 2 * quads);
  }
}

void TParticleSystem::Restart() {
  if (!m_resource) {
    return;
  }
  const bool wasRunning = m_running;
  Kill();
  m_resource->Reload();
  TRefPtr<TResParticle> resource = m_resource;
  SetResource(resource.Get());
  if (wasRunning) {
    Start();
  }
}
