#pragma once
// TEntityWorld: the entities of one level, advanced in fixed 17 ms steps
// together with the collision world and the overlap pool, rendered, told of
// events and deleted. The level owns one world and the world's clock:
//
//   TFrameClock worldClock;                  // kept across levels
//   TEntityWorld world(&worldClock, &input);
//   new TStarEntity(&world, ...);            // registers itself
//   ... every frame: world.Advance(frameClock); world.Render();
//
// An entity asks to go by setting its remove flag; the world deletes it at
// the end of that step, after the overlap test has seen it once more.
#include "core/FrameClock.h"
#include "core/Matrix.h"
#include "core/Random.h"
#include "core/Types.h"
#include "world/CollisionWorld.h"
#include "world/Entity.h"
#include "world/OverlapPool.h"

class TInputSystem;

class TEntityWorld {
 public:
  static constexpr int32 kMaxEntities = 1024;
  static constexpr uint32 kStepMs = 17;
  // Steps run per Advance at most; time beyond that is dropped, so one slow
  // frame costs a bounded amount of work.
  static constexpr int32 kMaxStepsPerAdvance = 4;
  // The longest step the clock allows between two of its readings.
  static constexpr uint32 kMaxClockStepMs = 66;

  enum : int32 {
    kFlagStepping = 1,
    kFlagRendering = 2,
  };

  // clock: the world's own clock record (the level keeps it, and never
  // restarts it between levels); input: the snapshot entities read.
  TEntityWorld(TFrameClock* clock, TInputSystem* input);
  TEntityWorld(const TEntityWorld&) = delete;
  TEntityWorld& operator=(const TEntityWorld&) = delete;
  ~TEntityWorld();

  // Moves the world clock on in 17 ms steps until it has passed the frame
  // clock, running at most four of those steps.
  void Advance(const TFrameClock& frameClock);
  // One fixed step: collisions, entity updates, overlaps, removals.
  void StepOnce();

  void Render();
  void DebugRender();
  void BroadcastEndLevel();
  // Sends one event to every entity in table order.
  void Broadcast(uint32 eventId);
  TEntity* FindPlayer() const;
  void RemoveDead();
  // Deletes every entity and forgets every body move and mover, for a level
  // that starts, restarts or ends.
  void DeleteAll();

  int32 GetStepCount() const { return m_stepCount; }
  int32 GetEntityCount() const { return m_entityCount; }
  TEntity* GetEntity(int32 index) const { return index >= 0 && index < m_entityCount ? m_entities[index] : nullptr; }
  TCollisionWorld& GetCollision() { return m_collision; }
  TOverlapPool& GetOverlaps() { return m_overlaps; }
  const TFrameClock& GetClock() const { return *m_clock; }
  // The time of one step in seconds.
  float GetStepSeconds() const { return m_clock->step; }
  TInputSystem* GetInput() const { return m_input; }
  // The generator whose draws decide play (where an enemy wanders and how
  // long it idles, a butterfly's place on its circle, the way a knock-back
  // goes when the attacker stands on the hero): the global one, until
  // SeedOwnRandom gives the world one of its own. Effects keep drawing from
  // the global one.
  TRandom& GetRandom() const { return m_random != nullptr ? *m_random : TRandom::Instance(); }
  // From now on the world's play draws from a generator of its own, seeded
  // with `seed`: a level started this way plays the same whatever drew from
  // the global generator before it (menus, effects, the laser intro).
  void SeedOwnRandom(uint32 seed);

  int32 flags = kFlagStepping | kFlagRendering;
  float cameraFieldOfView;  // radians, set by the player
  TMatrix cameraMatrix;     // camera-to-world, written by the follow camera

 private:
  friend class TEntity;

  // Appends a new entity to the table; false (logged) when it is full.
  bool Register(TEntity* entity);
  // Detaches the entity, drops it from every overlap contact and deletes it.
  void Destroy(TEntity* entity);

  int32 m_stepCount = 0;
  TCollisionWorld m_collision;
  TEntity* m_entities[kMaxEntities] = {};
  int32 m_entityCount = 0;
  TOverlapPool m_overlaps;
  TFrameClock* m_clock;
  TInputSystem* m_input;
  TRandom m_ownRandom;
  TRandom* m_random = nullptr;  // null: the global generator
};

// The generator an entity of `world` draws its play from; the global one
// without a world.
inline TRandom& PlayRandom(const TEntityWorld* world) {
  return world != nullptr ? world->GetRandom() : TRandom::Instance();
}
