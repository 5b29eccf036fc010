#pragma once
// Swept-sphere tests: where along a movement a sphere first touches a
// triangle or a static sphere. A TCollisionPacket holds one movement and
// keeps the nearest hit of every test run with it:
//   TCollisionPacket packet(end - start, start, radius);
//   for each candidate triangle: SweptSphereTriangle(normal, packet, p0, p1, p2);
//   if (packet.found) ... packet.nearestDistance, hitPoint, hitNormal
// A radius of 0 is a ray (line of sight, probes).
#include "core/Types.h"
#include "core/Vector.h"

struct TCollisionPacket {
  TCollisionPacket() = default;
  TCollisionPacket(const TVec3& movement, const TVec3& from, float sphereRadius);

  float radius = 0.0f;
  TVec3 velocity;      // the whole movement of the centre
  TVec3 start;         // the centre before the movement
  TVec3 unitVelocity;  // zero for a zero movement
  float velocityLength = 0.0f;
  bool found = false;
  // Valid only while found is set.
  float nearestDistance = 0.0f;  // how far the centre travels before the hit
  TVec3 hitPoint;
  TVec3 hitNormal;
};

// Tests the packet's sphere against one triangle whose unit normal
// (p1 - p0) x (p2 - p0) marks its front; only the front face is solid. True
// when the hit is at least as near as the packet's recorded one and replaced it.
bool SweptSphereTriangle(const TVec3& normal, TCollisionPacket& packet, const TVec3& p0, const TVec3& p1,
                         const TVec3& p2);
// Tests the packet's sphere against a static sphere. A sphere moving away
// from (or past) one it touches is not held back by it. True when it
// recorded a new nearest hit.
bool SweptSphereSphere(TCollisionPacket& packet, const TVec3& centre, float radius);
// True when a point in the triangle's plane lies inside the triangle.
bool PointInTriangle(const TVec3& point, const TVec3& p0, const TVec3& p1, const TVec3& p2);
// The smallest root of a t^2 + b t + c in the open interval (0, limit).
bool LowestRoot(float a, float b, float c, float limit, float& root);
