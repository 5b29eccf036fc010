#pragma once
// TBody: the kinematic integrator each moving entity (player, enemy, fairy)
// embeds. Once per fixed step, from the entity's update, it reads back the
// move the collision world resolved at the start of the step, integrates
// velocity and gravity, and submits the next move. Its position thus lags
// one step behind what it submits.
//
//   m_body.position = spawnPoint;  m_body.radius = 1.5f;  m_body.gravity = -40.0f;
//   ... Update: m_body.groundVelocity = wanted;  m_body.Step(world->GetCollision(), step);
//       if (m_body.result.flags & TCollisionWorld::kFlagStanding) ...
#include "core/Types.h"
#include "core/Vector.h"
#include "world/CollisionWorld.h"

class TBody {
 public:
  TBody();

  // Reads back the resolved move, integrates and submits the next one.
  void Step(TCollisionWorld& world, float dt);

  bool IsStanding() const { return (result.flags & TCollisionWorld::kFlagStanding) != 0; }

  int32 moveIndex = -1;  // in the buffer the last move went to; -1 none
  int32 moveStamp = 0;   // that buffer's stamp at the time
  TCollisionWorld::TBodyMove result;  // the last resolved move, copied
  TVec3 position;
  TVec3 velocity;
  TVec3 previousPosition;  // at the start of the last Step
  bool submitted = false;
  float radius = 1.0f;
  float gravity = -10.0f;  // units/s^2
  float maxHorizontalSpeed = 15.0f;
  float maxUpwardSpeed = 20.0f;  // falling is not limited
  bool ghost = false;
  // Direct mode: the entity steers the velocity itself through the impulse,
  // with neither gravity nor acceleration (the fairies).
  bool direct = false;
  TVec3 acceleration;    // added x dt every step
  TVec3 groundVelocity;  // the horizontal velocity wanted while standing
  TVec3 impulse;         // velocity change for the next step
};
