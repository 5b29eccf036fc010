#pragma once
// The collectables: stars, the level's goal, and butterflies, which give back
// health. Both wait in place and animate until the player's overlap sphere
// reaches theirs; then they play their sound and particle burst and remove
// themselves once both have finished. A collected one is no longer drawn but
// stays in the world (position and sphere) until then.
//
//   new TStarEntity(&world, nullptr, centre, &status);      // ++status.starCount by the level
//   new TButterflyEntity(&world, groundPoint, &status);     // ++status.butterflyCount
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/ParticleSystem.h"
#include "media/SceneInstance.h"
#include "media/Sound.h"
#include "world/Entity.h"
#include "world/OverlapPool.h"

class TLevelStatus;

class TStarEntity : public TEntity {
 public:
  static const TEntityType kType;
  static constexpr float kSphereRadius = 3.0f;
  // The player collects only from at most this far below the star's centre,
  // so one running under a star on a platform does not take it.
  static constexpr float kReachBelow = 3.8f;
  static constexpr float kDesignScale = 0.2f;

  // design: the instance of a design kind drawn in place of the star model,
  // or null for the model of "object-star.sce".
  TStarEntity(TEntityWorld* world, TSceneInstance* design, const TVec3& centre, TLevelStatus* status);
  ~TStarEntity() override;

  // Where it floats (the bob of its model aside).
  TVec3 GetPosition() const override { return m_centre; }
  void Update() override;
  void Render(int32 pass) override;
  void RenderEffects(int32 pass) override;

  bool IsCollected() const { return collected; }

  TSceneInstance model;
  TSceneInstance* design;
  bool collected = false;
  TSoundChannel collectSound;
  TOverlapHandle sphere;
  TLevelStatus* status;
  TParticleSystem energyParticles;
  TParticleSystem collectParticles;
  TSceneSpatial* emitterNode = nullptr;
  float phase;

 private:
  void Collect();
  TVec3 m_centre;
};

class TButterflyEntity : public TEntity {
 public:
  static const TEntityType kType;
  static constexpr float kSphereRadius = 1.0f;
  static constexpr float kFlightHeight = 3.0f;
  static constexpr float kCircleRadius = 1.5f;
  static constexpr float kBob = 0.5f;

  TButterflyEntity(TEntityWorld* world, const TVec3& ground, TLevelStatus* status);
  ~TButterflyEntity() override;

  TVec3 GetPosition() const override { return position; }
  // "Event_TouchedByFairy" collects it, once.
  void OnEvent(uint32 eventId) override;
  void Update() override;
  void Render(int32 pass) override;
  void RenderEffects(int32 pass) override;

  // Counts it, gives back one health (never above the full three), and
  // starts its sound and burst.
  void Collect();
  bool IsCollected() const { return collected; }

  TSceneInstance model;
  bool collected = false;
  TVec3 centre;
  TVec3 position;
  TSoundChannel collectSound;
  TParticleSystem collectParticles;
  TOverlapHandle sphere;
  float phase;
  TLevelStatus* status;
};

// Whether a collected one has finished: its sound has ended and none of its
// particles is left.
bool CollectableFinished(const TSoundChannel& sound, const TParticleSystem& particles);
