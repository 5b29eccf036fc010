#pragma once
// TPlayerEntity: the hero the player drew. It reads the move, turn and jump
// actions, moves through its body, owns the follow camera the level renders
// from, blends the hero's animation ranges, plays its footsteps and landings,
// and, when the task's designs include the jetpack, carries the jetpack whose
// thrust slows falls. Enemies hit it through HitBy; the collectables and
// triggers notice its overlap sphere.
//
//   new TPlayerEntity(&world, feet, angle, &scenes[0].instance, &scenes[1].instance, &status, jetpack);
//
// The hero and jetpack instances belong to the character scenes; either may
// be null (then nothing is animated or drawn for it).
#include "core/Matrix.h"
#include "core/StateMachine.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/ParticleSystem.h"
#include "media/Sound.h"
#include "world/Body.h"
#include "world/CameraLogic.h"
#include "world/Entity.h"
#include "world/HeroLink.h"
#include "world/OverlapPool.h"

class TLevelStatus;
class TSceneInstance;

class TPlayerEntity : public TEntity, public THeroLink {
 public:
  static constexpr float kRadius = 1.5f;
  static constexpr float kGravity = -40.0f;
  static constexpr float kJetpackGravity = -3.0f;  // falling with thrust
  static constexpr float kMaxSpeed = 14.0f;
  static constexpr float kJumpSpeed = 20.0f;
  static constexpr float kJetpackJumpSpeed = 27.0f;
  static constexpr float kAirAcceleration = 50.0f;
  static constexpr float kHitAirControl = 0.2f;
  static constexpr double kInvulnerableSeconds = 2.0;
  static constexpr float kGroundProbeLength = 100.0f;
  static constexpr float kCameraFieldOfView = 2.0943952f;  // 2 pi / 3
  // The hero's frames.
  static constexpr float kWalkFrame = 10.0f;
  static constexpr float kRunFrame = 40.0f;
  static constexpr float kIdleFrame = 70.0f;
  static constexpr float kJumpFrame = 100.0f;
  static constexpr float kLandingFrame = 130.0f;
  static constexpr float kHeroScale = 0.2f;
  static constexpr float kJetpackScale = 0.75f;

  enum TJetpackState : int32 { kJetpackNone = 0, kJetpackReady = 1, kJetpackFiring = 2 };
  enum TSound : int32 {
    kSoundAttacked = 0,
    kSoundFootstep,
    kSoundLand,
    kSoundJetpackStart,
    kSoundJetpackStop,
    kSoundJetpackLoop,
    kSoundCount
  };

  // feet: the marker's point (the body starts 1.5 above it); angle: the
  // marker's facing in radians.
  TPlayerEntity(TEntityWorld* world, const TVec3& feet, float angle, TSceneInstance* hero, TSceneInstance* jetpack,
                TLevelStatus* status, bool hasJetpack);
  ~TPlayerEntity() override;

  TVec3 GetPosition() const override { return body.position; }
  void OnEvent(uint32 eventId) override;
  void Update() override;
  void Render(int32 pass) override;
  void RenderEffects(int32 pass) override;
  virtual float GetRadius() const { return kRadius; }

  // An enemy at attacker touched the player: knocked away and up, one health
  // lost, then two seconds of world time without further hits.
  void HitBy(const TVec3& attacker) override;
  const TMatrix& GetModelTransform() const override { return modelTransform; }
  // Ignites (true) or stops the jetpack; nothing without one.
  void SetJetpack(bool on);

  bool IsInAir() const { return m_machine.IsCurrent(&m_inAir); }
  bool IsRunning() const { return m_machine.IsCurrent(&m_run); }
  bool IsSoundPlaying(TSound sound) const;

  float heightAboveGround = 0.0f;
  TBody body;
  TSceneInstance* heroInstance;
  TSceneInstance* jetpackInstance;
  TSoundChannel sounds[kSoundCount];
  TLevelStatus* status;
  TOverlapHandle overlap;
  float moveAmount = 0.0f;
  float airBlend = 0.0f;
  float landingBlend = 0.0f;
  float runBlend = 0.0f;
  float riseContact = 0.0f;
  float landingPhase = 0.0f;
  float jumpPhase = 1.0f;
  float stridePhase = 0.0f;
  float jumpSpeed;
  TMatrix modelTransform = g_identityMatrix;
  TVec3 facing;
  TVec3 desiredVelocity;
  TVec3 moveInput;
  float airControl = 1.0f;
  double lastHitTime = 0.0;
  int32 jetpackState;
  bool jumpArmed = false;
  bool jumpHeld = false;
  bool jumpHeldBefore = false;
  TParticleSystem jetpackDuring;
  TParticleSystem jetpackAfter;
  TFollowCameraLogic camera;

 private:
  class TState_Run : public TStateMachine<TPlayerEntity>::TState {
   public:
    void Update() override;
  };
  class TState_InAir : public TStateMachine<TPlayerEntity>::TState {
   public:
    void Enter() override;
    void Update() override;
    void Exit() override;
    int32 steps = 0;
  };

  float Action(int32 index) const;
  void PlaySound(TSound sound, float volume);
  void StopSound(TSound sound);
  void Animate(float dt);
  TMatrix NozzleMatrix() const;

  TStateMachine<TPlayerEntity> m_machine{this};
  TState_Run m_run;
  TState_InAir m_inAir;
};
