/*
 * Moves a lift between two heights by a timetable, with the collision world doing the actual
 * moving. Each Update reads back where the last submitted box ended up, asks Fraction where it
 * should be by now, and submits a velocity towards that point. The world steps collisions before
 * entities, so a submission made here takes effect in the following step.
 */
#include "world/ElevatorEntity.h"

#include <cmath>

#include "core/Resource.h"
#include "core/Scalar.h"
#include "world/EntityWorld.h"

const TEntityType TElevatorEntity::kType = {"Elevator"};

namespace {

double WorldSeconds(uint64 milliseconds) { return double(milliseconds) / 1000.0; }

}  // namespace

TElevatorEntity::TElevatorEntity(TEntityWorld* world, const TVec3& top, const TVec3& bottom)
    : TEntity(world, &kType),
      startTime(world != nullptr ? WorldSeconds(world->GetClock().elapsed) : 0.0),
      bottomPoint(bottom),
      topPoint(top),
      moverTransform(g_identityMatrix) {
  // It starts at its bottom, where the timetable begins at rest.
  moverTransform.SetRow(3, bottom - TVec3{0.0f, kCentreDrop, 0.0f});
  liftSound.SetSound(TResManager::Get<TResSound>("ElevatorUp.wav"));
  liftSound.position = TVec3{bottom.x, 0.0f, bottom.z};
  if (TResScene* scene = TResManager::Get<TResScene>("elevator.sce").Get()) {
    piston.Instantiate(scene, "Piston");
    base.Instantiate(scene, "Base");
  }
}

// One smooth step climbs to 1 and a second, later one is subtracted to come back to 0. With ends
// 40 units apart, travel is 5 s and the period 14 s: rest until 2, rise until 7, rest until 9,
// sink until 14.
float TElevatorEntity::Fraction(double seconds) const {
  const float travel = TravelSeconds();
  const double period = double(Period());
  const float g = float(std::fmod(seconds, period));
  return SmoothStep(kRestSeconds, travel + kRestSeconds, g) -
         SmoothStep(travel + 2.0f * kRestSeconds, 2.0f * travel + 2.0f * kRestSeconds, g);
}

void TElevatorEntity::Update() {
  TEntityWorld* world = GetWorld();
  if (world == nullptr) {
    return;
  }
  TCollisionWorld& collision = world->GetCollision();
  const float dt = world->GetStepSeconds();

  // A mover held back by a blocked body keeps the position it reached.
  const TCollisionWorld::TMoveBuffer& resolved = collision.GetResolved();
  // An index is only good for the buffer it was issued for, so the stamps must match.
  if (moverIndex >= 0 && moverStamp == resolved.stamp && moverIndex < resolved.moverCount) {
    const TCollisionWorld::TMover& mover = resolved.movers[moverIndex];
    moverTransform = mover.transform;
    moverSize = mover.size;
    moverVelocity = mover.velocity;
  }

  const double s = WorldSeconds(world->GetClock().elapsed) - startTime;
  const TVec3 target =
      bottomPoint + (topPoint - bottomPoint) * Fraction(s) - TVec3{0.0f, kCentreDrop, 0.0f};
  const TVec3 d = target - moverTransform.GetRow(3);
  const float length = Vec3Length(d);
  // At most 4 units are covered per step, half of the cap. From 1 unit away, a 17 ms step asks for
  // 0.5 / 0.017, about 29 units a second.
  if (length != 0.0f && dt > 0.0f) {
    moverVelocity = d * (1.0f / length) * (std::min(length, kMaxStepDistance) * 0.5f / dt);
  }

  // Every rise but the first after construction starts with the lift sound.
  const double period = double(Period());
  const double before = WorldSeconds(world->GetClock().previous) - startTime;
  // Truncation gives 0 for all times before period + 2, which keeps the first rise silent. With a
  // 14 s period the quotient first reaches 1 at 16 s.
  if (int64(std::trunc((before - 2.0) / period)) != int64(std::trunc((s - 2.0) / period)) &&
      world->FindPlayer() != nullptr) {
    liftSound.Play(1.0f);
    ++riseSoundCount;
  }

  const TCollisionWorld::TSubmission submission = collision.AddMover(moverTransform, moverSize, moverVelocity);
  moverIndex = submission.index;
  moverStamp = submission.stamp;

  TMatrix pistonMatrix = moverTransform;
  pistonMatrix.SetRow(3, moverTransform.GetRow(3) + TVec3{0.0f, kCentreDrop, 0.0f});
  piston.Update(pistonMatrix);
  TMatrix baseMatrix = moverTransform;
  TVec3 foot = moverTransform.GetRow(3);
  foot.y = 0.0f;
  baseMatrix.SetRow(3, foot);
  base.Update(baseMatrix);
}

void TElevatorEntity::Render(int32 pass) {
  piston.Render();
  base.Render();
}
