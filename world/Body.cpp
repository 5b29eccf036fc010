#include "world/Body.h"

#include <cmath>

TBody::TBody() = default;

void TBody::Step(TCollisionWorld& world, float dt) {
  previousPosition = position;
  const bool wasStanding = IsStanding();

  const TCollisionWorld::TMoveBuffer& resolved = world.GetResolved();
  if (moveStamp == resolved.stamp && moveIndex >= 0 && moveIndex < resolved.bodyMoveCount) {
    result = resolved.bodyMoves[moveIndex];
    if (submitted) {
      position = result.position;
    }
  } else {
    // Not resolved (never submitted, or the world was cleared): the body
    // stays where it is and reads as touching nothing.
    result.flags = 0;
    result.velocity = {};
    result.contactCount = 0;
  }

  if (direct) {
    // What the collisions took off the submitted velocity, plus the wish.
    velocity = impulse + (result.velocity - velocity);
  } else {
    velocity = result.velocity;
    if (IsStanding()) {
      velocity.x = groundVelocity.x;
      velocity.z = groundVelocity.z;
    }
    velocity += acceleration * dt;
    velocity.y += gravity * dt;
    velocity += impulse;
    if (wasStanding && !IsStanding()) {
      // Leaving the ground keeps half the running speed for one more step.
      impulse.x = groundVelocity.x * 0.5f;
      impulse.z = groundVelocity.z * 0.5f;
    } else {
      impulse = {};
    }
  }

  const float horizontal = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  if (horizontal > maxHorizontalSpeed) {
    const float scale = maxHorizontalSpeed / horizontal;
    velocity.x *= scale;
    velocity.z *= scale;
  }
  if (velocity.y > maxUpwardSpeed) {
    velocity.y = maxUpwardSpeed;
  }

  const TCollisionWorld::TSubmission submission = world.AddBodyMove(position, velocity, radius, ghost);
  moveIndex = submission.index;
  moveStamp = submission.stamp;
  submitted = true;
}
