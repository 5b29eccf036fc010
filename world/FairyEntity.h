#pragma once
// TFairyEntity: a drawn companion that hovers beside the hero. The attacking
// fairy (Derazedud) flies to enemies near the hero and destroys them; the
// collecting fairy (Zadudire) fetches butterflies. Each looks among the
// entities of its prey's class within 20 units of the hero for one it can
// see, flies to it, touches it with "Event_TouchedByFairy", waits a moment
// where it was, and returns.
//
//   new TFairyEntity(&world, true, hero, characterScenes, &TButterflyEntity::kType);
//   // spawned right after the hero
//
// The fairy flies as a ghost body in direct mode: each step it covers a
// tenth of the way to where it wants to be. It reports the zero vector as its
// position (it is never anyone's target).
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/StateMachine.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/ParticleSystem.h"
#include "media/Sound.h"
#include "world/Body.h"
#include "world/Entity.h"
#include "world/OverlapPool.h"

class TCharacterScene;
class TDynamicMesh;

class TFairyEntity : public TEntity {
 public:
  static const TEntityType kType;
  static constexpr float kSightRadius = 20.0f;  // around the hero
  static constexpr float kSideOffset = 3.0f;    // beside the hero, + attacking, - collecting
  static constexpr float kHoverHeight = 3.5f;
  static constexpr float kSteerFraction = 0.1f;
  static constexpr float kTouchDistance = 1.0f;
  static constexpr float kWaitSeconds = 3.0f;
  static constexpr float kBackHome = 5.0f;     // within this of the hover point it hovers again
  static constexpr float kFaceHero = 2.0f;     // within this it faces where the hero faces
  static constexpr float kTurnRate = 0.08f;
  static constexpr float kMaxSpeed = 80.0f;
  static constexpr float kDrawScale = 0.15f;

  // attack: the Derazedud (true) or the Zadudire; hero: the player it
  // follows; characterScenes: the seven characters, of which the fairy's
  // design draws its mesh "Body" (none: the fairy flies unseen);
  // butterflyType: the butterflies' class, which the collecting fairy hunts
  // (the attacking one hunts enemies).
  TFairyEntity(TEntityWorld* world, bool attack, TEntity* hero, TCharacterScene* characterScenes,
               TTypeTag butterflyType);
  ~TFairyEntity() override;

  void Update() override;
  void Render(int32 pass) override;
  void RenderEffects(int32 pass) override;

  // Body impulse that covers a tenth of the way to the point this step.
  void SteerTo(const TVec3& point);
  // The hover point: beside and above the hero in its frame, wobbling.
  TVec3 HoverPoint() const;
  TVec3 Wobble() const;
  // Tries the next recorded prey; one the hover point can see becomes the
  // target and the chase begins.
  void LookForTarget();

  bool IsHovering() const { return m_machine.IsCurrent(&m_hover); }
  bool IsChasing() const { return m_machine.IsCurrent(&m_chase); }
  bool IsWaiting() const { return m_machine.IsCurrent(&m_wait); }
  bool IsReturning() const { return m_machine.IsCurrent(&m_return); }
  int32 GetTargetSerial() const { return targetSerial; }
  const TVec3& GetBodyPosition() const { return body.position; }

  bool attack;
  TEntity* hero;
  TCharacterScene* scene = nullptr;
  TDynamicMesh* mesh = nullptr;
  TBody body;
  int32 targetSerial = 0;
  int32 scanIndex = 0;
  TOverlapHandle sphere;
  TVec3 facing{0.0f, 0.0f, 1.0f};
  TQuat orientation;
  TSoundChannel chaseSound;
  TVec3 killPoint;
  TSoundChannel killSound;
  TParticleSystem killParticles;
  // Times this fairy touched a target, for the tests' sake.
  int32 touchCount = 0;

 private:
  using TState = TStateMachine<TFairyEntity>::TState;

  class TState_Hover : public TState {
   public:
    void Update() override;
  };
  class TState_Chase : public TState {
   public:
    void Update() override;
  };
  class TState_WaitToReturn : public TState {
   public:
    void Enter() override;
    void Update() override;
    TVec3 anchor;
    float timer = 0.0f;
  };
  class TState_Return : public TState {
   public:
    void Update() override;
  };

  float StepSeconds() const;
  TMatrix HeroFrame() const;
  TEntity* FindTarget() const;
  void FaceTowards(const TVec3& point);

  TStateMachine<TFairyEntity> m_machine{this};
  TState_Hover m_hover;
  TState_Chase m_chase;
  TState_WaitToReturn m_wait;
  TState_Return m_return;
};
