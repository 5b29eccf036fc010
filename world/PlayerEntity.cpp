/*
 * Each update moves the player as a sphere body, lets the camera follow it, turns the stick into a
 * world direction, blends the hero's animations and last runs a two-state machine, running or in
 * the air. The states steer only by writing to the body (ground velocity, impulse, gravity,
 * acceleration), and because they run after the body's step, what they write acts in the next
 * update. The blend and phase values, all 0..1, are shared between the states, the movement and
 * the animation. A hit arrives from outside the update and pushes the body and the machine
 * directly.
 */
#include "world/PlayerEntity.h"

#include <algorithm>
#include <cmath>

#include "core/HashedIds.h"
#include "core/Quaternion.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "media/Input.h"
#include "media/Particle.h"
#include "media/SceneInstance.h"
#include "platform/Audio.h"
#include "world/EntityWorld.h"
#include "world/LevelStatus.h"

namespace {

constexpr int32 kActionTurn = 0;
constexpr int32 kActionSideways = 2;
constexpr int32 kActionForward = 4;
constexpr int32 kActionJump = 8;
const TVec3 kUp = {0.0f, 1.0f, 0.0f};

// Indexed by TSound, so the order here must match that of the enumerators.
const char* const kSoundFiles[TPlayerEntity::kSoundCount] = {
    "PlayerAttacked.wav", "PlayerFootstep1.wav", "PlayerLand.wav",
    "JetpackStart.wav",   "JetpackStop.wav",     "JetpackLoop.wav"};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The yaw of a horizontal direction (cos a, 0, sin a).
float FacingAngle(const TVec3& direction) { return std::atan2(direction.z, direction.x); }

// Animation times count 256 to a frame: frame 12.5 becomes 3200. Negative frames are raised to 0
// first, since a negative float has no defined conversion to an unsigned integer.
uint32 FrameTime(float frame) { return static_cast<uint32>(std::max(frame, 0.0f) * 256.0f); }

}  // namespace

TPlayerEntity::TPlayerEntity(TEntityWorld* world, const TVec3& feet, float angle, TSceneInstance* hero,
                             TSceneInstance* jetpack, TLevelStatus* levelStatus, bool hasJetpack)
    : TEntity(world, &g_playerEntityType),
      heroInstance(hero),
      jetpackInstance(jetpack),
      status(levelStatus),
      jumpSpeed(hasJetpack ? kJetpackJumpSpeed : kJumpSpeed),
      facing{CosF(angle), 0.0f, SinF(angle)},
      jetpackState(hasJetpack ? kJetpackReady : kJetpackNone) {
  body.radius = kRadius;
  body.gravity = kGravity;
  body.maxHorizontalSpeed = kMaxSpeed;
  body.maxUpwardSpeed = jumpSpeed;
  // The caller gives the point under the feet, while the body's position is the sphere's centre,
  // one radius higher. The model transform goes the other way.
  body.position = feet + TVec3{0.0f, kRadius, 0.0f};
  body.previousPosition = body.position;
  for (int32 i = 0; i < kSoundCount; ++i) {
    sounds[i].SetSound(TResManager::Get<TResSound>(kSoundFiles[i]));
    sounds[i].position = body.position;
  }
  jetpackDuring.SetResource(TResManager::Get<TResParticle>("jetpack-during.par"));
  jetpackAfter.SetResource(TResManager::Get<TResParticle>("jetpack-after.par"));
  modelTransform.SetRow(3, feet);
  m_machine.SetPendingState(&m_run);
  // Without a world the player still has its body, sounds and first state, but no camera and no
  // overlap sphere; Update and HitBy then return at once.
  if (world == nullptr) {
    return;
  }
  camera.Reset(body.position, 1.0f, angle);
  world->cameraMatrix = camera.matrix;
  world->cameraFieldOfView = kCameraFieldOfView;
  overlap = world->GetOverlaps().Add(body.position, kRadius, this, nullptr);
}

TPlayerEntity::~TPlayerEntity() { overlap.Release(); }

float TPlayerEntity::Action(int32 index) const {
  const TEntityWorld* world = GetWorld();
  const TInputSystem* input = world != nullptr ? world->GetInput() : nullptr;
  return input != nullptr ? input->actions[index] : 0.0f;
}

bool TPlayerEntity::IsSoundPlaying(TSound sound) const {
  return platform::AudioChannelActivity(sounds[sound].handle) == platform::TAudioActivity::Playing;
}

void TPlayerEntity::PlaySound(TSound sound, float volume) {
  sounds[sound].position = body.position;
  sounds[sound].Play(volume);
}

void TPlayerEntity::StopSound(TSound sound) { platform::AudioChannelStop(sounds[sound].handle); }

void TPlayerEntity::OnEvent(uint32 eventId) {
  if (eventId == kId_Event_EndLevel) {
    StopSound(kSoundJetpackLoop);
  }
}

void TPlayerEntity::Update() {
  TEntityWorld* world = GetWorld();
  if (world == nullptr) {
    return;
  }
  const float dt = world->GetStepSeconds();

  // A jump press still held from before the player appeared must be let go
  // first; only then do presses count.
  const bool jumpDown = Action(kActionJump) != 0.0f;
  if (!jumpArmed && !jumpDown) {
    jumpArmed = true;
  }
  if (jumpArmed) {
    // The pair marks the update in which the button goes down. It is kept up to date in the air
    // too, so a button held through a landing does not start another jump.
    jumpHeldBefore = jumpHeld;
    jumpHeld = jumpDown;
  }

  body.Step(world->GetCollision(), dt);
  if (overlap.sphere != nullptr) {
    overlap.sphere->centre = body.position;
  }
  for (const TSound sound : {kSoundJetpackStart, kSoundJetpackStop, kSoundJetpackLoop}) {
    sounds[sound].position = body.position;
    sounds[sound].Set3DPosition();
  }

  // The probe starts one radius above the centre. Taking the radius off again below makes the
  // height 0 when the sphere just touches the ground under it.
  const TCollisionWorld::THit ground =
      world->GetCollision().ProbeDown(body.position + TVec3{0.0f, kRadius, 0.0f}, kGroundProbeLength, kRadius);
  heightAboveGround = body.position.y - ground.contactPoint.y - kRadius;

  TFollowTarget target;
  target.position = body.position;
  target.previousPosition = body.previousPosition;
  target.facing = facing;
  target.heightFactor = 1.0f;
  target.groundDistance = heightAboveGround + kRadius;
  target.world = world;
  camera.Update(target);
  world->cameraMatrix = camera.matrix;
  world->cameraFieldOfView = kCameraFieldOfView;

  // The stick in world space: forward is the camera's view on the ground.
  TVec3 cameraForward = camera.matrix.GetRow(2);
  // Without its vertical part the view direction gives a level frame, so the camera's tilt does
  // not leak into the movement.
  cameraForward.y = 0.0f;
  TMatrix frame = g_identityMatrix;
  MatrixFromDirection(cameraForward, kUp, frame);
  const float sideways = Action(kActionSideways);
  const float forward = Action(kActionForward);
  moveInput = frame.GetRow(0) * sideways + frame.GetRow(2) * forward;
  const float m = Vec3Length(moveInput);

  float drive = -3.0f;
  // A centred stick keeps the old facing; a zero vector has no direction to turn to.
  if (m > 0.01f) {
    const float a = LerpYaw(FacingAngle(facing), FacingAngle(moveInput), 0.1f);
    facing = TVec3{CosF(a), 0.0f, SinF(a)};
    // The clamp below caps the rate at 3 per second, which half a stick already reaches:
    // moveAmount then fills in a third of a second. At m = 0.25 the rate is 1.5 and it takes two
    // thirds.
    drive = 6.0f * m;
  }
  drive = std::clamp(drive, -3.0f, 3.0f);

  MatrixFromDirection(facing, kUp, modelTransform);
  modelTransform.SetRow(3, body.position - TVec3{0.0f, kRadius, 0.0f});

  moveAmount = Clamp01(moveAmount + dt * drive);
  // The landing blend fades out and its phase runs through in the same third of a second, both
  // started by the air state's Exit.
  landingBlend = Clamp01(landingBlend - 3.0f * dt);
  landingPhase = Clamp01(landingPhase + 3.0f * dt);
  jumpPhase = Clamp01(jumpPhase + dt);
  const bool risingInContact = body.velocity.y >= 0.0f && body.result.flags != 0;
  // Climbs to 1 in a tenth of a second while the body touches something without sinking, and takes
  // a whole second to fade. It cancels the landing slowdown and the jump and landing poses.
  riseContact = Clamp01(riseContact + (risingInContact ? 10.0f * dt : -dt));

  // Only the part of the stick along the facing drives the player. A landing holds it back: with
  // landingBlend 1 and riseContact 0 the factor is 0, at landingBlend 0.5 it is half of
  // moveAmount.
  desiredVelocity =
      Vec3ProjectOnto(moveInput, facing) * ((1.0f - landingBlend * (1.0f - riseContact)) * moveAmount);

  if (heroInstance != nullptr) {
    const float horizontalSpeed = SqrtF(body.velocity.x * body.velocity.x + body.velocity.z * body.velocity.z);
    const float s = SmoothStep(0.4f, 0.6f, horizontalSpeed / kMaxSpeed) * m;
    const float wanted = s + (1.0f - s) * riseContact;
    // Rises faster than it falls; min and max stop it at the wanted value instead of letting it
    // swing past.
    runBlend = runBlend < wanted ? std::min(runBlend + 10.0f * dt, wanted) : std::max(runBlend - 3.0f * dt, wanted);
    Animate(dt);
  }

  m_machine.Update();

  // Taken after the state machine, so emitters that a state has just started or stopped are
  // updated in this same step.
  const TMatrix nozzle = NozzleMatrix();
  jetpackDuring.Update(dt, nozzle);
  jetpackAfter.Update(dt, nozzle);
}

void TPlayerEntity::Animate(float dt) {
  const float before = stridePhase;
  // The stride runs at 20 frames a second walking and 30 running, so a cycle of 20 frames lasts
  // between one second and two thirds of one.
  stridePhase += (20.0f + 10.0f * runBlend) * dt;
  // A foot comes down at the middle and the end of each cycle.
  if (runBlend >= 0.01f && IsRunning() &&
      ((before <= 20.0f && stridePhase > 20.0f) || (before < 10.0f && stridePhase >= 10.0f))) {
    PlaySound(kSoundFootstep, runBlend);
  }
  // Wrapped only after the footstep test, which needs the raw value: a step from 19.8 to 20.1
  // passes 20, but a wrapped 0.1 would not.
  stridePhase = std::fmod(stridePhase, 20.0f);

  const double seconds = static_cast<double>(GetWorld()->GetClock().elapsed) / 1000.0;
  const float idle = kIdleFrame + static_cast<float>(std::fmod(seconds * 10.0, 20.0));
  const float lift = 1.0f - riseContact;
  const float landing = 1.0f - landingBlend * lift;
  TSceneInstance& hero = *heroInstance;
  hero.QueueAnimation(FrameTime(idle), 1.0f);
  // Walk and run share one stride phase and their weights add up to moveAmount, so the feet stay
  // in step while runBlend shifts between them.
  hero.QueueAnimation(FrameTime(kWalkFrame + stridePhase), (1.0f - runBlend) * moveAmount);
  hero.QueueAnimation(FrameTime(kRunFrame + stridePhase), runBlend * moveAmount);
  hero.QueueAnimation(FrameTime(kJumpFrame + 20.0f * jumpPhase), airBlend * lift);
  // The square keeps the landing pose strong at first: with landingBlend 0.5 and no rise contact
  // the weight is still 0.75.
  hero.QueueAnimation(FrameTime(kLandingFrame + 10.0f * landingPhase), 1.0f - landing * landing);
  if (TKeyboard::Instance().IsKeyDown('O')) {
    hero.QueueAnimation(0, 1.0f);  // the bind pose, for checking a drawn body
  }

  // The hero's front is its -z side: turn it round to face along the facing.
  TMatrix placement = MatrixRotationAxis(kUp, kPi) * modelTransform;
  MatrixScaleKeepTranslation(placement, TVec3{kHeroScale, kHeroScale, kHeroScale});
  // Must come before the jetpack is placed, which reads the world matrix of a node of the hero.
  hero.Update(placement);

  if (jetpackState != kJetpackNone && jetpackInstance != nullptr) {
    const TSceneSpatial* spot = hero.FindNode("_JetpackSpot");
    TMatrix jetpack = spot != nullptr ? spot->worldMatrix : g_identityMatrix;
    MatrixScaleKeepTranslation(jetpack, TVec3{kJetpackScale, kJetpackScale, kJetpackScale});
    jetpackInstance->Update(jetpack);
  }
}

TMatrix TPlayerEntity::NozzleMatrix() const {
  // Behind the back, twice the radius up: the emitters' axis points down.
  TMatrix nozzle = g_identityMatrix;
  nozzle.SetRow(0, modelTransform.GetRow(0));
  nozzle.SetRow(1, facing);
  nozzle.SetRow(2, -modelTransform.GetRow(1));
  nozzle.SetRow(3, Vec3TransformCoord(TVec3{0.0f, 2.0f * kRadius, -0.5f * kRadius}, modelTransform));
  return nozzle;
}

void TPlayerEntity::Render(int32) {
  if (heroInstance != nullptr) {
    heroInstance->Render();
  }
  if (jetpackState != kJetpackNone && jetpackInstance != nullptr) {
    jetpackInstance->Render();
  }
}

void TPlayerEntity::RenderEffects(int32) {
  jetpackDuring.Render();
  jetpackAfter.Render();
}

// Acts only on a change, so the air state can call it every update without restarting sounds or
// particles. A player without a jetpack matches neither branch.
void TPlayerEntity::SetJetpack(bool on) {
  if (jetpackState == kJetpackFiring && !on) {
    jetpackDuring.Stop();
    jetpackAfter.Start();
    StopSound(kSoundJetpackLoop);
    PlaySound(kSoundJetpackStop, 1.0f);
    jetpackState = kJetpackReady;
  } else if (jetpackState == kJetpackReady && on) {
    jetpackDuring.Start();
    jetpackAfter.Stop();
    PlaySound(kSoundJetpackStart, 1.0f);
    PlaySound(kSoundJetpackLoop, 1.0f);
    jetpackState = kJetpackFiring;
  }
}

void TPlayerEntity::HitBy(const TVec3& attacker) {
  const TEntityWorld* world = GetWorld();
  if (world == nullptr) {
    return;
  }
  const double now = static_cast<double>(world->GetClock().elapsed) / 1000.0;
  if (now < lastHitTime + kInvulnerableSeconds) {
    return;
  }
  lastHitTime = now;
  TVec3 away = {body.position.x - attacker.x, 0.0f, body.position.z - attacker.z};
  // An attacker at almost the same spot gives no direction to normalise, so a random one is taken.
  if (Vec3Length(away) < 0.01f) {
    const float yaw = world->GetRandom().Float(2.0f * kPi);
    away = TVec3{CosF(yaw), 0.0f, SinF(yaw)};
  }
  Vec3Normalize(away);
  body.impulse = TVec3{30.0f * away.x, 15.0f, 30.0f * away.z};
  // Stays in force for the whole flight; leaving the air state restores it to 1.
  airControl = kHitAirControl;
  if (m_machine.IsCurrent(&m_inAir)) {
    // Already in the air: stay there rather than pass through a landing,
    // which would give back full air control and play the landing sound.
    // The knock-back starts a new flight, so a landing queued this step is
    // dropped and the first update after the hit ignores the ground again.
    m_machine.SetPendingState(nullptr);
    m_inAir.steps = 0;
  } else {
    m_machine.SetPendingState(&m_inAir);
  }
  PlaySound(kSoundAttacked, 1.0f);
  if (status != nullptr) {
    status->health -= 1;
  }
}

// ---- states -------------------------------------------------------------------

void TPlayerEntity::TState_Run::Update() {
  TPlayerEntity& p = *Owner();
  // desiredVelocity is a share of the top speed, not a speed.
  p.body.groundVelocity = TVec3{p.desiredVelocity.x * kMaxSpeed, 0.0f, p.desiredVelocity.z * kMaxSpeed};
  if (p.heightAboveGround > 1.0f) {
    p.m_machine.SetPendingState(&p.m_inAir);  // walked off an edge
  }
  if (p.jumpHeld && !p.jumpHeldBefore) {
    p.body.impulse.y = p.jumpSpeed;
    p.m_machine.SetPendingState(&p.m_inAir);
  }
}

// Clears what is left of an earlier landing, which would otherwise go on damping desiredVelocity
// and showing its pose during the new jump.
void TPlayerEntity::TState_InAir::Enter() {
  TPlayerEntity& p = *Owner();
  p.jumpPhase = 0.0f;
  p.airBlend = 0.0f;
  p.landingPhase = 1.0f;
  p.landingBlend = 0.0f;
  steps = 0;
}

void TPlayerEntity::TState_InAir::Update() {
  TPlayerEntity& p = *Owner();
  const float dt = p.GetWorld()->GetStepSeconds();
  // Read directly rather than from jumpHeld, so holding the button after a jump fires the jetpack.
  const bool jump = p.Action(kActionJump) != 0.0f;
  p.airBlend = Clamp01(p.airBlend + 6.0f * dt);
  p.SetJetpack(jump);
  // The jetpack's gravity applies only while falling; on the way up a firing jetpack leaves the
  // jump's arc as it is.
  const bool thrust = p.jetpackState == kJetpackFiring && jump && p.body.velocity.y < 0.0f;
  p.body.gravity = thrust ? kJetpackGravity : kGravity;
  // The stick pushes the body only in free flight; any contact cuts the push.
  p.body.acceleration = p.body.result.flags != 0 ? TVec3{} : p.moveInput * (p.airControl * kAirAcceleration);
  // The first update in the air may still find the body standing on the ground it is leaving, so
  // it cannot count as a landing.
  if (steps > 0 && p.body.IsStanding() && p.heightAboveGround < 1.0f) {
    p.m_machine.SetPendingState(&p.m_run);
  }
  ++steps;
}

void TPlayerEntity::TState_InAir::Exit() {
  TPlayerEntity& p = *Owner();
  p.airBlend = 0.0f;
  p.landingBlend = 1.0f;
  p.landingPhase = 0.0f;
  p.airControl = 1.0f;
  // The run state never writes the acceleration, so a leftover would keep pushing the body on the
  // ground.
  p.body.acceleration = TVec3{};
  if (!p.IsSoundPlaying(kSoundLand)) {
    p.PlaySound(kSoundLand, 1.0f);
  }
  // Landing with the button still held would otherwise leave the loop sound and the flame on,
  // since only the air state switches them.
  if (p.jetpackState == kJetpackFiring) {
    p.SetJetpack(false);
  }
}
