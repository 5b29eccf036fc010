/*
 * Flies a fairy that hovers beside the hero, goes after prey near the hero and comes back: enemies
 * for the attacking kind, the given butterfly type for the other. Update moves the body first and
 * then runs the current state, which steers by setting the impulse for the following step and sets
 * the direction to face. The states go round from hover to chase, wait, return and hover again,
 * and only hover looks for prey.
 */
#include "world/FairyEntity.h"

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/HashedIds.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "media/SceneInstance.h"
#include "world/EnemyEntity.h"
#include "world/EntityWorld.h"
#include "world/HeroLink.h"

const TEntityType TFairyEntity::kType = {"Fairy"};

TFairyEntity::TFairyEntity(TEntityWorld* world, bool attack, TEntity* hero, TCharacterScene* characterScenes,
                           TTypeTag butterflyType)
    : TEntity(world, &kType), attack(attack), hero(hero) {
  if (characterScenes != nullptr) {
    scene = &characterScenes[attack ? DESIGN_DERAZEDUD : DESIGN_ZADUDIRE];
    // The body posed at frame 0, drawn without its skeleton's placement.
    scene->instance.QueueAnimation(0, 1.0f);
    scene->instance.Update(g_identityMatrix);
    mesh = scene->instance.FindMesh("Body");
  }
  body.radius = 1.0f;
  body.gravity = 0.0f;
  body.ghost = true;
  body.direct = true;
  body.maxHorizontalSpeed = kMaxSpeed;
  body.maxUpwardSpeed = kMaxSpeed;
  if (world != nullptr) {
    // The sight sphere is centred on the hero, not on the fairy, and Update keeps it there. Prey
    // is therefore chosen by its distance from the hero, wherever the fairy is.
    const TVec3 centre = hero != nullptr ? hero->GetPosition() : TVec3{};
    sphere = world->GetOverlaps().Add(centre, kSightRadius, this, attack ? &TEnemyEntity::kType : butterflyType);
  }
  chaseSound.SetSound(TResManager::Get<TResSound>("FairyChase.wav"));
  if (attack) {
    killSound.SetSound(TResManager::Get<TResSound>("KillEnemy.wav"));
    killParticles.SetResource(TResManager::Get<TResParticle>("kill-enemy.par"));
  }
  m_machine.SetPendingState(&m_hover);
}

TFairyEntity::~TFairyEntity() { sphere.Release(); }

float TFairyEntity::StepSeconds() const { return GetWorld() != nullptr ? GetWorld()->GetStepSeconds() : 0.0f; }

TMatrix TFairyEntity::HeroFrame() const {
  if (THeroLink* link = THeroLink::Of(hero)) {
    return link->GetModelTransform();
  }
  // A hero without a model frame: its position, unturned.
  TMatrix frame = g_identityMatrix;
  if (hero != nullptr) {
    frame.SetRow(3, hero->GetPosition());
  }
  return frame;
}

// Dividing by the step time turns a share of the remaining distance into a speed, so the fairy
// slows as it comes near. Without a positive step time the impulse is left as it was.
void TFairyEntity::SteerTo(const TVec3& point) {
  const float dt = StepSeconds();
  if (dt > 0.0f) {
    body.impulse = (point - body.position) * (kSteerFraction / dt);
  }
}

// The other kind swings at 0.9 of the attacker's rate and a quarter turn apart, so the two don't
// move in unison. The half-rate z term makes the whole pattern repeat after 4 pi of angle: about
// 2.5 s for the attacker and 2.8 s for the other.
TVec3 TFairyEntity::Wobble() const {
  const double seconds = GetWorld() != nullptr ? double(GetWorld()->GetClock().elapsed) / 1000.0 : 0.0;
  const float t = float(seconds * 5.0);
  const float angle = attack ? t : 0.9f * t + kPi / 2.0f;
  return {0.2f * CosF(angle), 0.25f * CosF(3.0f * angle), 0.3f * CosF(0.5f * angle)};
}

// The offset is given in the hero's frame, so the fairy keeps to its side when the hero turns: the
// attacker at positive x, the other at negative x.
TVec3 TFairyEntity::HoverPoint() const {
  const TVec3 local = TVec3{attack ? kSideOffset : -kSideOffset, kHoverHeight, 0.0f} + Wobble();
  return Vec3TransformCoord(local, HeroFrame());
}

void TFairyEntity::LookForTarget() {
  TOverlapPool::TSphere* s = sphere.sphere;
  if (s == nullptr || s->contactCount <= 0 || GetWorld() == nullptr) {
    return;
  }
  // One contact is tried per step. The remainder keeps the index valid when the list has shrunk:
  // after index 2, a list of one gives 3 % 1 = 0.
  scanIndex = (scanIndex + 1) % s->contactCount;
  TEntity* candidate = s->contacts[scanIndex];
  if (candidate == nullptr) {
    return;
  }
  // Prey hidden behind a platform is skipped; the next one is tried next step.
  if (GetWorld()->GetCollision().LineOfSight(candidate->GetPosition(), HoverPoint())) {
    targetSerial = candidate->GetSerial();
    m_machine.SetPendingState(&m_chase);
    chaseSound.position = body.position;
    chaseSound.Play(1.0f);
  }
}

// The target is remembered by serial because the world may delete it between steps, which would
// leave a stored pointer dangling. Null means that it is gone.
TEntity* TFairyEntity::FindTarget() const {
  const TEntityWorld* world = GetWorld();
  if (world == nullptr) {
    return nullptr;
  }
  for (int32 i = 0; i < world->GetEntityCount(); ++i) {
    TEntity* entity = world->GetEntity(i);
    if (entity->GetSerial() == targetSerial) {
      return entity;
    }
  }
  return nullptr;
}

void TFairyEntity::FaceTowards(const TVec3& point) { facing = point - body.position; }

void TFairyEntity::Update() {
  TEntityWorld* world = GetWorld();
  if (world == nullptr) {
    return;
  }
  const float dt = StepSeconds();
  body.Step(world->GetCollision(), dt);
  if (sphere.sphere != nullptr && hero != nullptr) {
    sphere.sphere->centre = hero->GetPosition();
  }

  m_machine.Update();

  // A zero direction has no orientation to turn to, so the last one is kept. Otherwise a fixed
  // share of the turn is made per step, which smooths sudden changes of facing.
  if (Vec3LengthSq(facing) > 0.0f) {
    TVec3 forward = facing;
    Vec3Normalize(forward);
    TMatrix basis = g_identityMatrix;
    MatrixFromDirection(forward, ChooseUpAxis(forward), basis);
    orientation = QuaternionNlerp(orientation, QuaternionFromMatrix(basis), kTurnRate);
  }

  chaseSound.position = body.position;
  chaseSound.Set3DPosition();
  if (attack) {
    // The burst stays at the place of the kill while the fairy flies on.
    TMatrix at = g_identityMatrix;
    at.SetRow(3, killPoint);
    killParticles.Update(dt, at);
  }
}

void TFairyEntity::Render(int32 pass) {
  if (mesh == nullptr) {
    return;
  }
  // The quarter turn comes first in the product, so it turns the mesh about its own upright axis
  // before the orientation applies. The position is set afterwards and is left out of the scaling.
  TMatrix world = MatrixRotationYawPitchRoll(attack ? kPi / 2.0f : -kPi / 2.0f, 0.0f, 0.0f) *
                  MatrixFromQuaternion(orientation);
  world.SetRow(3, body.position);
  MatrixScaleKeepTranslation(world, TVec3{kDrawScale, kDrawScale, kDrawScale});
  mesh->Render(world);
}

void TFairyEntity::RenderEffects(int32 pass) {
  if (attack) {
    killParticles.Render();
  }
}

void TFairyEntity::TState_Hover::Update() {
  TFairyEntity& fairy = *Owner();
  fairy.LookForTarget();
  const TVec3 hover = fairy.HoverPoint();
  fairy.SteerTo(hover);
  // Close to its place the fairy looks the way the hero looks; farther off it looks where it is
  // flying.
  if (Vec3Distance(fairy.body.position, hover) <= kFaceHero) {
    fairy.facing = fairy.HeroFrame().GetRow(2);
  } else {
    fairy.FaceTowards(hover);
  }
}

void TFairyEntity::TState_Chase::Update() {
  TFairyEntity& fairy = *Owner();
  TEntity* target = fairy.FindTarget();
  if (target == nullptr) {
    fairy.m_machine.SetPendingState(&fairy.m_wait);
    return;
  }
  const TVec3 at = target->GetPosition();
  if (Vec3Distance(fairy.body.position, at) > kTouchDistance) {
    fairy.SteerTo(at);
    fairy.FaceTowards(at);
    return;
  }
  // The position was copied before this call and the target is not used after it, so the effects
  // below don't depend on what the event does to the target.
  target->OnEvent(kId_Event_TouchedByFairy);
  ++fairy.touchCount;
  if (fairy.attack) {
    fairy.killPoint = at;
    fairy.killParticles.Start();
    fairy.killSound.position = at;
    fairy.killSound.Play(1.0f);
  }
  fairy.m_machine.SetPendingState(&fairy.m_wait);
}

// The state object is reused for each chase, so both the timer and the place to hover around must
// be set afresh.
void TFairyEntity::TState_WaitToReturn::Enter() {
  timer = 0.0f;
  anchor = Owner()->body.position;
}

void TFairyEntity::TState_WaitToReturn::Update() {
  TFairyEntity& fairy = *Owner();
  timer += fairy.StepSeconds();
  if (timer > kWaitSeconds) {
    fairy.m_machine.SetPendingState(&fairy.m_return);
    return;
  }
  fairy.SteerTo(anchor + fairy.Wobble());
  if (fairy.hero != nullptr) {
    fairy.FaceTowards(fairy.hero->GetPosition());
  }
}

// The hover point is worked out anew each step, so the fairy follows a hero who keeps moving. Prey
// is ignored on the way back.
void TFairyEntity::TState_Return::Update() {
  TFairyEntity& fairy = *Owner();
  const TVec3 hover = fairy.HoverPoint();
  if (Vec3Distance(fairy.body.position, hover) <= kBackHome) {
    fairy.m_machine.SetPendingState(&fairy.m_hover);
    return;
  }
  fairy.SteerTo(hover);
  fairy.FaceTowards(hover);
}
