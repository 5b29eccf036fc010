#pragma once
// TParticleSystem: a live particle effect made from a TResParticle. It emits
// over time or in bursts, moves its particles under gravity, ages them through
// their three keyframes and draws them as camera-facing quads. Every particle
// of every system comes from one pool of 8192 nodes (g_particlePool), so a
// frame allocates nothing.
//
//   TParticleSystem sparks;
//   sparks.SetResource(TResManager::Get<TResParticle>("laser-cut.par"));
//   sparks.Start();
//   ... every frame: sparks.Update(dt, placement); and in the effects pass: sparks.Render();
//   sparks.Stop();  // particles already alive go on until they die
//
// Game thread only.
#include "core/Matrix.h"
#include "core/RefCount.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/DeviceBuffer.h"
#include "media/Material.h"
#include "media/Particle.h"

// A node of the pool, linked into one emitter's list while in use.
struct TParticle {
  enum TVariance : int32 {
    VAR_LIFETIME = 0,
    VAR_GRAVITY,
    VAR_SCALE,
    VAR_RED,
    VAR_GREEN,
    VAR_BLUE,
    VAR_ALPHA,
    VARIANCE_COUNT
  };

  TParticle* prev;
  TParticle* next;
  float age;       // fraction of its life spent, 0 to below 1
  TVec3 position;  // world
  TVec3 velocity;  // world, units per second
  int8 variance[VARIANCE_COUNT];  // -127..127: scales each variance of the description
  bool inUse;
};

// The program's particles. Nodes are taken by next fit: a circular search for
// a free node starting after the last one handed out.
class TParticlePool {
 public:
  static constexpr int32 kNodeCount = 8192;

  // A free node, marked in use; null when all are in use.
  TParticle* Take();
  // Gives a node back.
  void Give(TParticle* particle);

  int32 GetUsedCount() const { return m_usedCount; }
  int32 GetNodeCount() const { return m_nodeCount; }
  const TParticle& GetNode(int32 index) const { return m_nodes[index]; }

 private:
  int32 m_lastIndex = kNodeCount - 1;  // so the first search starts at node 0
  int32 m_usedCount = 0;
  TParticle m_nodes[kNodeCount] = {};
  int32 m_nodeCount = kNodeCount;
};

// Constant-initialised: all nodes are free before the program's entry runs.
extern TParticlePool g_particlePool;

// One emitter of a live system.
struct TParticleEmitter {
  TParticle* first = nullptr;
  TParticle* last = nullptr;  // appends stay O(1)
  const TParticleEmitterDesc* desc = nullptr;
  float clock = -1.0f;  // -1 when not emitting, else the fraction of a particle owed
  int32 count = 0;
  TMaterial material;
  TVertWithNormBuffer* vertexBuffer = nullptr;  // 4 vertices per particle
};

class TParticleSystem {
 public:
  static constexpr int32 kMaxEmitters = TResParticle::kMaxEmitters;

  TParticleSystem();
  // Gives its particles back to the pool and frees its buffers.
  ~TParticleSystem();
  TParticleSystem(const TParticleSystem&) = delete;
  TParticleSystem& operator=(const TParticleSystem&) = delete;

  // One emitter per description of the resource (none for null), each with a
  // copy of the default material "particle" showing the description's
  // texture and a vertex buffer for its max. Particles still alive are given
  // back to the pool first; the system is left stopped.
  void SetResource(TResParticle* resource);
  void SetResource(const TRefPtr<TResParticle>& resource) { SetResource(resource.Get()); }
  // Every emitter starts emitting; time goes back to 0.
  void Start();
  // Emission ends; particles already alive go on until they die.
  void Stop();
  // Every particle goes back to the pool at once and emission ends.
  void Kill();
  // Every emitter throws count particles at once from its frame on the
  // matrix (as many as the pool has), whatever its max.
  void Burst(const TMatrix& matrix, int32 count);
  // Advances emission and particles by dt seconds; matrix places the effect.
  void Update(float dt, const TMatrix& matrix);
  // Draws the particles (nothing in the shadow pass).
  void Render();
  // Rereads the description file and starts again if it was running.
  void Restart();

  bool IsRunning() const { return m_running; }
  float GetTime() const { return m_time; }
  int32 GetEmitterCount() const { return m_emitterCount; }
  const TParticleEmitter& GetEmitter(int32 index) const { return m_emitters[index]; }
  TResParticle* GetResource() const { return m_resource.Get(); }
  // Quads written for an emitter by the last Render.
  int32 GetQuadCount(int32 index) const { return m_quadCounts[index]; }

 private:
  // Writes the emitter's quads into its locked vertex buffer; the count.
  int32 FillVertexBuffer(TParticleEmitter& emitter);
  void FreeParticles(TParticleEmitter& emitter);

  TParticleEmitter m_emitters[kMaxEmitters];
  int32 m_emitterCount = 0;
  TRefPtr<TResParticle> m_resource;
  bool m_running = false;
  float m_time = 0.0f;
  int32 m_quadCounts[kMaxEmitters] = {};
};
