#pragma once
// TEnemyEntity: the spinning guard an ENEMY marker places on the ground. It
// idles and wanders around its home point, chases the hero while the hero
// stands within the marker's radius of home, hurts the hero on contact, falls
// when pushed off a platform (and guards where it lands), and is removed when
// the attacking fairy reaches it.
//
//   new TEnemyEntity(&world, groundPoint, marker.radius);   // spawn pass 1
#include "core/StateMachine.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/SceneInstance.h"
#include "media/Sound.h"
#include "world/Body.h"
#include "world/Entity.h"
#include "world/OverlapPool.h"

class TEnemyEntity : public TEntity {
 public:
  static const TEntityType kType;
  static constexpr float kRadius = 1.0f;
  static constexpr float kHitRadius = kRadius + 0.5f;
  static constexpr float kWanderSpeed = 2.0f;
  static constexpr float kChaseSpeed = 7.0f;
  static constexpr float kMaxIdleSeconds = 4.0f;
  // Squared horizontal distance at which a wander target counts as reached.
  static constexpr float kArrivedSq = 0.01f;
  static constexpr float kSpinRate = 10.0f;  // radians per second
  static constexpr float kGroundProbeLength = 100.0f;
  // Height of the body's centre above the ground below it at which it falls:
  // the radius plus one.
  static constexpr float kFallHeight = kRadius + 1.0f;

  // ground: the point below the marker; radius: the marker's radius, how far
  // from home the enemy wanders and guards.
  TEnemyEntity(TEntityWorld* world, const TVec3& ground, float radius);
  ~TEnemyEntity() override;

  TVec3 GetPosition() const override { return body.position; }
  // "Event_EndLevel" silences the spin; "Event_TouchedByFairy" removes it.
  void OnEvent(uint32 eventId) override;
  void Update() override;
  void Render(int32 pass) override;

  // Where wandering goes next: a point on the ground plane of home within the
  // home radius, from two draws of the global generator.
  TVec3 PickWanderTarget() const;

  bool IsIdle() const { return m_machine.IsCurrent(&m_idle); }
  bool IsWandering() const { return m_machine.IsCurrent(&m_wander); }
  bool IsChasing() const { return m_machine.IsCurrent(&m_chase); }
  bool IsFalling() const { return m_machine.IsCurrent(&m_fall); }
  const TVec3& GetHome() const { return m_home.sphere != nullptr ? m_home.sphere->centre : position; }
  float GetHomeRadius() const { return m_homeRadius; }
  float GetIdleTimer() const { return m_idle.timer; }
  const TVec3& GetWanderTarget() const { return m_wander.target; }

  TVec3 position;
  TVec3 desiredVelocity;
  TBody body;
  TSceneInstance model;
  TSoundChannel spinSound;
  TOverlapHandle hitSphere;

 private:
  using TState = TStateMachine<TEnemyEntity>::TState;

  class TState_Idle : public TState {
   public:
    void Enter() override;
    void Update() override;
    float timer = 0.0f;
  };
  class TState_Wander : public TState {
   public:
    void Enter() override;
    void Update() override;
    TVec3 target;
  };
  class TState_Chase : public TState {
   public:
    void Update() override;
  };
  class TState_Fall : public TState {
   public:
    void Update() override;
  };

  bool HomeHasContact() const { return m_home.sphere != nullptr && m_home.sphere->contactCount > 0; }
  float StepSeconds() const;

  // Centred on home, no owner (so no other sphere records it), recording the
  // hero.
  TOverlapHandle m_home;
  float m_homeRadius;
  TStateMachine<TEnemyEntity> m_machine{this};
  TState_Idle m_idle;
  TState_Wander m_wander;
  TState_Chase m_chase;
  TState_Fall m_fall;
};
