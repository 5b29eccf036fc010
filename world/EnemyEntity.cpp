/*
 * Runs a spinning guard with four states: idle, wander, chase and fall. Update moves the body,
 * checks for a hit on the hero, then lets the current state choose desiredVelocity, which becomes
 * the body's ground velocity for the next step. Two overlap spheres feed it: one follows the body
 * and finds the hero to hurt, the other stays at home and decides when to chase. Their contacts
 * are refreshed after all entities have updated, so the ones read here come from the step before.
 */
#include "world/EnemyEntity.h"

#include "core/HashedIds.h"
#include "core/Quaternion.h"
#include "core/Random.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "platform/Audio.h"
#include "world/EntityWorld.h"
#include "world/HeroLink.h"

const TEntityType TEnemyEntity::kType = {"Enemy"};

TEnemyEntity::TEnemyEntity(TEntityWorld* world, const TVec3& ground, float radius)
    : TEntity(world, &kType), m_homeRadius(radius) {
  body.radius = kRadius;
  body.position = ground + TVec3{0.0f, kRadius, 0.0f};
  position = body.position;
  if (TResScene* scene = TResManager::Get<TResScene>("enemy.sce").Get()) {
    model.Instantiate(scene, "ROOT");
  }
  spinSound.SetSound(TResManager::Get<TResSound>("EnemySpin.wav"));
  spinSound.position = position;
  spinSound.Play(1.0f);
  if (world != nullptr) {
    TOverlapPool& pool = world->GetOverlaps();
    hitSphere = pool.Add(position, kHitRadius, this, &g_playerEntityType);
    // No owner: the home is a place, not something other spheres may find.
    m_home = pool.Add(position, radius, nullptr, &g_playerEntityType);
  }
  m_machine.SetPendingState(&m_idle);
}

TEnemyEntity::~TEnemyEntity() {
  hitSphere.Release();
  m_home.Release();
}

// Remove only sets a flag, so the fairy that sends the event can do so in the middle of its own
// update; the enemy is deleted at the end of the step.
void TEnemyEntity::OnEvent(uint32 eventId) {
  if (eventId == kId_Event_EndLevel) {
    platform::AudioChannelStop(spinSound.handle);
  } else if (eventId == kId_Event_TouchedByFairy) {
    Remove();
  }
}

float TEnemyEntity::StepSeconds() const { return GetWorld() != nullptr ? GetWorld()->GetStepSeconds() : 0.0f; }

void TEnemyEntity::Update() {
  TEntityWorld* world = GetWorld();
  if (world == nullptr) {
    return;
  }
  const float dt = StepSeconds();
  TCollisionWorld& collision = world->GetCollision();

  body.Step(collision, dt);
  position = body.position;
  // Cleared each step, so a state that sets no velocity, such as Idle, brings the enemy to a
  // stand.
  desiredVelocity = TVec3{};
  if (hitSphere.sphere != nullptr) {
    hitSphere.sphere->centre = position;
  }
  spinSound.position = position;
  spinSound.Set3DPosition();

  if (hitSphere.sphere != nullptr && hitSphere.sphere->contactCount > 0) {
    if (THeroLink* hero = THeroLink::Of(hitSphere.sphere->contacts[0])) {
      hero->HitBy(position);
    }
  }

  const TCollisionWorld::THit ground =
      collision.ProbeDown(position + TVec3{0.0f, kRadius, 0.0f}, kGroundProbeLength, kRadius);
  // A pending Fall counts as falling too. Otherwise the branch below would request it again on
  // each step in the air, and the machine would never run to let it take over.
  const bool falling = m_machine.IsCurrent(&m_fall) || m_machine.PendingState() == &m_fall;
  if (!falling && position.y - ground.contactPoint.y > kFallHeight) {
    // Pushed off an edge: the states wait until the next step, when Fall
    // takes over.
    m_machine.SetPendingState(&m_fall);
  } else {
    m_machine.Update();
  }

  body.groundVelocity = desiredVelocity;

  const double seconds = double(world->GetClock().elapsed) / 1000.0;
  TMatrix transform = MatrixRotationYawPitchRoll(float(seconds * double(kSpinRate)), 0.0f, 0.0f);
  transform.SetRow(3, position - TVec3{0.0f, kRadius, 0.0f});
  model.Update(transform);
}

void TEnemyEntity::Render(int32 pass) { model.Render(); }

// The larger draw by size becomes the distance from home and the smaller one the x offset, so the
// point never lies beyond the radius. With r = 5, g = 3 and e = -5 the offset is (3, 0, 4), at
// distance 5; with g and e swapped in size it falls on the negative z side.
TVec3 TEnemyEntity::PickWanderTarget() const {
  const float r = m_homeRadius;
  TRandom& random = PlayRandom(GetWorld());
  // The draw for g comes first, then the one for e.
  const float g = -r + 2.0f * r * random.Float(1.0f);
  const float e = -r + 2.0f * r * random.Float(1.0f);
  const TVec3 home = GetHome();
  if (e * e > g * g) {
    return home + TVec3{g, 0.0f, SqrtF(e * e - g * g)};
  }
  return home + TVec3{e, 0.0f, -SqrtF(g * g - e * e)};
}

void TEnemyEntity::TState_Idle::Enter() { timer = PlayRandom(Owner()->GetWorld()).Float(kMaxIdleSeconds); }

void TEnemyEntity::TState_Idle::Update() {
  TEnemyEntity& enemy = *Owner();
  if (enemy.HomeHasContact()) {
    enemy.m_machine.SetPendingState(&enemy.m_chase);
    return;
  }
  timer -= enemy.StepSeconds();
  if (timer <= 0.0f) {
    enemy.m_machine.SetPendingState(&enemy.m_wander);
  }
}

void TEnemyEntity::TState_Wander::Enter() { target = Owner()->PickWanderTarget(); }

void TEnemyEntity::TState_Wander::Update() {
  TEnemyEntity& enemy = *Owner();
  if (enemy.HomeHasContact()) {
    enemy.m_machine.SetPendingState(&enemy.m_chase);
    return;
  }
  TVec3 toTarget = target - enemy.position;
  // Height is ignored, as the target lies at the height of home and a difference there would keep
  // the enemy from ever arriving.
  toTarget.y = 0.0f;
  if (Vec3LengthSq(toTarget) <= kArrivedSq) {
    enemy.m_machine.SetPendingState(&enemy.m_idle);
    return;
  }
  enemy.desiredVelocity = Vec3Normalize(toTarget) * kWanderSpeed;
}

void TEnemyEntity::TState_Chase::Update() {
  TEnemyEntity& enemy = *Owner();
  if (!enemy.HomeHasContact()) {
    enemy.m_machine.SetPendingState(&enemy.m_idle);
    return;
  }
  TEntity* first = enemy.m_home.sphere->contacts[0];
  if (first != nullptr && first->IsA(&g_playerEntityType)) {
    TVec3 toHero = first->GetPosition() - enemy.position;
    if (Vec3LengthSq(toHero) > 0.0f) {
      // The body keeps only x and z of it while standing.
      enemy.desiredVelocity = Vec3Normalize(toHero) * kChaseSpeed;
    }
  }
}

void TEnemyEntity::TState_Fall::Update() {
  TEnemyEntity& enemy = *Owner();
  // Passing the body's own velocity back keeps its sideways motion during the fall, where the
  // cleared value would ask it to stop.
  enemy.desiredVelocity = enemy.body.velocity;
  if (enemy.body.IsStanding()) {
    if (enemy.m_home.sphere != nullptr) {
      // The landing place becomes the new home, so wandering and guarding centre there from now
      // on.
      enemy.m_home.sphere->centre = enemy.position;
    }
    enemy.m_machine.SetPendingState(&enemy.m_idle);
  }
}
