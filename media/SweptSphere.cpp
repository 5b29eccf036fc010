#include "media/SweptSphere.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Segment.h"

namespace {

// A movement this close to parallel with a plane is treated as parallel: the
// time to cross the plane's slab would be huge or meaningless.
constexpr float kParallelTolerance = 0.0001f;
// The ray test's front-face limit on the determinant, and its tolerance on the
// barycentric numerators, so rays along a shared edge do not slip between
// the two triangles.
constexpr float kRayMinDeterminant = 0.00001f;
constexpr float kRayEdgeTolerance = 0.01f;
constexpr float kBoxSlack = 0.001f;

// Records a hit unless the packet holds a strictly nearer one: an equal
// distance replaces the earlier hit.
bool Record(TCollisionPacket& packet, float distance, const TVec3& point, const TVec3& normal) {
  if (packet.found && packet.nearestDistance < distance) {
    return false;
  }
  packet.nearestDistance = distance;
  packet.hitPoint = point;
  packet.hitNormal = normal;
  packet.found = true;
  return true;
}

// Moller-Trumbore, front faces only, along the unit movement. Hits behind the
// start (t < 0) are refused: they would beat every real hit ahead.
bool RayTriangle(const TVec3& normal, TCollisionPacket& packet, const TVec3& p0, const TVec3& p1, const TVec3& p2) {
  const TVec3& dir = packet.unitVelocity;
  const TVec3 e1 = p1 - p0;
  const TVec3 e2 = p2 - p0;
  const TVec3 q = Vec3Cross(dir, e2);
  const float det = Vec3Dot(e1, q);
  if (!(det > kRayMinDeterminant)) {
    return false;
  }
  const TVec3 s = packet.start - p0;
  const float u = Vec3Dot(s, q);
  if (u < -kRayEdgeTolerance || u > det + kRayEdgeTolerance) {
    return false;
  }
  const TVec3 r = Vec3Cross(s, e1);
  const float v = Vec3Dot(dir, r);
  if (v < -kRayEdgeTolerance || u + v > det + kRayEdgeTolerance) {
    return false;
  }
  const float t = Vec3Dot(e2, r) / det;
  if (t < 0.0f || t > packet.velocityLength) {
    return false;
  }
  return Record(packet, t, packet.start + t * dir, normal);
}

// Whether the triangle's box meets the box around the sphere along its whole
// movement, with a little slack so that rounding never rejects a touch.
bool SweepBoxTouches(const TCollisionPacket& packet, const TVec3& p0, const TVec3& p1, const TVec3& p2) {
  const float reach = packet.radius + kBoxSlack;
  const TVec3 end = packet.start + packet.velocity;
  const float lowX = std::min(packet.start.x, end.x) - reach;
  const float highX = std::max(packet.start.x, end.x) + reach;
  if (std::max({p0.x, p1.x, p2.x}) < lowX || std::min({p0.x, p1.x, p2.x}) > highX) {
    return false;
  }
  const float lowZ = std::min(packet.start.z, end.z) - reach;
  const float highZ = std::max(packet.start.z, end.z) + reach;
  if (std::max({p0.z, p1.z, p2.z}) < lowZ || std::min({p0.z, p1.z, p2.z}) > highZ) {
    return false;
  }
  const float lowY = std::min(packet.start.y, end.y) - reach;
  const float highY = std::max(packet.start.y, end.y) + reach;
  return !(std::max({p0.y, p1.y, p2.y}) < lowY || std::min({p0.y, p1.y, p2.y}) > highY);
}

// Whether the sphere around the triangle (centred on its centroid) meets the
// capsule the moving sphere sweeps. Tighter than the boxes for a slanted
// movement over a floor of small triangles, and far cheaper than the roots.
bool SweepCapsuleTouches(const TCollisionPacket& packet, const TVec3& p0, const TVec3& p1, const TVec3& p2) {
  const TVec3 centroid = (p0 + p1 + p2) * (1.0f / 3.0f);
  const float spreadSq = std::max({Vec3DistanceSq(p0, centroid), Vec3DistanceSq(p1, centroid),
                                   Vec3DistanceSq(p2, centroid)});
  const TVec3 toCentroid = centroid - packet.start;
  const float speedSq = Vec3LengthSq(packet.velocity);
  const float along =
      speedSq > 0.0f ? std::clamp(Vec3Dot(toCentroid, packet.velocity) / speedSq, 0.0f, 1.0f) : 0.0f;
  const float reach = packet.radius + std::sqrt(spreadSq) + kBoxSlack;
  return Vec3LengthSq(toCentroid - along * packet.velocity) <= reach * reach;
}

}  // namespace

TCollisionPacket::TCollisionPacket(const TVec3& movement, const TVec3& from, float sphereRadius)
    : radius(sphereRadius), velocity(movement), start(from), unitVelocity(movement) {
  Vec3Normalize(unitVelocity);
  velocityLength = Vec3Length(movement);
}

bool LowestRoot(float a, float b, float c, float limit, float& root) {
  const float discriminant = b * b - 4.0f * a * c;
  // A zero a would divide by zero: no quadratic, no root to find.
  if (discriminant < 0.0f || a == 0.0f) {
    return false;
  }
  const float sqrtD = std::sqrt(discriminant);
  float r1 = (-b - sqrtD) / (2.0f * a);
  float r2 = (-b + sqrtD) / (2.0f * a);
  if (r1 > r2) {
    std::swap(r1, r2);
  }
  if (r1 > 0.0f && r1 < limit) {
    root = r1;
    return true;
  }
  if (r2 > 0.0f && r2 < limit) {
    root = r2;
    return true;
  }
  return false;
}

bool PointInTriangle(const TVec3& point, const TVec3& p0, const TVec3& p1, const TVec3& p2) {
  const TVec3 e10 = p1 - p0;
  const TVec3 e20 = p2 - p0;
  const TVec3 w = point - p0;
  const float a = Vec3Dot(e10, e10);
  const float b = Vec3Dot(e10, e20);
  const float c = Vec3Dot(e20, e20);
  const float dd = Vec3Dot(w, e10);
  const float ee = Vec3Dot(w, e20);
  const float x = dd * c - ee * b;
  const float y = ee * a - dd * b;
  const float z = x + y - (a * c - b * b);
  // By sign bits, so a negative zero counts as negative.
  return std::signbit(z) && !std::signbit(x) && !std::signbit(y);
}

bool SweptSphereTriangle(const TVec3& n, TCollisionPacket& packet, const TVec3& p0, const TVec3& p1,
                         const TVec3& p2) {
  if (packet.radius == 0.0f) {
    return RayTriangle(n, packet, p0, p1, p2);
  }
  if (Vec3Dot(n, packet.unitVelocity) > 0.0f) {
    return false;  // back face
  }
  // Most triangles a grid cell yields lie far from a short movement: their
  // box misses the box of the whole sweep, and no contact is possible.
  if (!SweepBoxTouches(packet, p0, p1, p2)) {
    return false;
  }
  const float radius = packet.radius;
  const TVec3& start = packet.start;
  const TVec3& velocity = packet.velocity;
  const float d = Vec3Dot(n, start) - Vec3Dot(n, p0);
  const float nv = Vec3Dot(n, velocity);

  bool embedded = false;
  float t0 = 0.0f;
  if (std::fabs(nv) <= kParallelTolerance) {
    if (std::fabs(d) >= radius) {
      return false;
    }
    embedded = true;
  } else {
    t0 = (-radius - d) / nv;
    float t1 = (radius - d) / nv;
    if (t0 > t1) {
      std::swap(t0, t1);
    }
    // A centre that starts behind the plane and moves on into it has passed
    // the surface already: stopping it would trap it inside.
    if (d < 0.0f || t0 > 1.0f || t1 < 0.0f) {
      return false;
    }
    t0 = std::max(t0, 0.0f);
  }

  // A body resting on a floor reaches the plane of every triangle of that
  // floor; those away from its path are dropped here, before any root is
  // solved.
  if (!SweepCapsuleTouches(packet, p0, p1, p2)) {
    return false;
  }

  float t = 1.0f;
  bool haveCandidate = false;
  float candidateTime = 0.0f;
  TVec3 candidatePoint;

  if (!embedded) {
    const TVec3 onPlane = start - radius * n + t0 * velocity;
    if (PointInTriangle(onPlane, p0, p1, p2)) {
      haveCandidate = true;
      candidateTime = t0;
      candidatePoint = onPlane;
    }
  }

  if (!haveCandidate) {
    const float speedSq = Vec3LengthSq(velocity);
    const float radiusSq = radius * radius;
    for (const TVec3* p : {&p0, &p1, &p2}) {
      const float b = 2.0f * Vec3Dot(velocity, start - *p);
      const float c = Vec3LengthSq(*p - start) - radiusSq;
      float root = 0.0f;
      if (LowestRoot(speedSq, b, c, t, root)) {
        t = root;
        haveCandidate = true;
        candidateTime = root;
        candidatePoint = *p;
      }
    }
    const TVec3* edges[3][2] = {{&p0, &p1}, {&p1, &p2}, {&p2, &p0}};
    for (const auto& edge : edges) {
      const TVec3 e = *edge[1] - *edge[0];
      const TVec3 s = *edge[0] - start;
      const float edgeSq = Vec3LengthSq(e);
      const float ev = Vec3Dot(e, velocity);
      const float es = Vec3Dot(e, s);
      const float a = ev * ev - edgeSq * speedSq;
      const float b = edgeSq * 2.0f * Vec3Dot(velocity, s) - 2.0f * ev * es;
      const float c = edgeSq * (radiusSq - Vec3LengthSq(s)) + es * es;
      float root = 0.0f;
      if (LowestRoot(a, b, c, t, root)) {
        const float f = (ev * root - es) / edgeSq;
        if (f >= 0.0f && f <= 1.0f) {
          t = root;
          haveCandidate = true;
          candidateTime = root;
          candidatePoint = *edge[0] + f * e;
        }
      }
    }
  }

  if (!haveCandidate) {
    return false;
  }
  // The candidate's own time: a face hit leaves t at 1.
  return Record(packet, candidateTime * packet.velocityLength, candidatePoint, n);
}

bool SweptSphereSphere(TCollisionPacket& packet, const TVec3& centre, float radius) {
  const float combined = packet.radius + radius;
  const float combinedSq = combined * combined;
  const TVec3 k = centre - packet.start;
  if (combinedSq - 1.0f > Vec3LengthSq(k)) {
    return false;  // starts well inside: let the two separate
  }
  // Moving away from the sphere, or past it at a right angle, never brings
  // the two closer: a touching pair must be free to part.
  if (packet.velocityLength > 0.0f && Vec3Dot(packet.velocity, k) <= 0.0f) {
    return false;
  }
  TVec3 closest;
  TVec3 foot;
  const float distanceSq = ClosestPointOnSegment(packet.start, packet.start + packet.velocity, centre, closest, foot);
  if (distanceSq > combinedSq) {
    return false;
  }
  // The first contact lies on the line through the movement, measured from
  // the foot of the centre on that line: measured from the segment's end
  // (when the movement stops short of the closest approach) it would fall
  // behind the true contact, and a body would stop before reaching another.
  const float lineSq = Vec3DistanceSq(foot, centre);
  const float h = lineSq < combinedSq ? std::sqrt(combinedSq - lineSq) : 0.0f;
  TVec3 contact = foot - h * packet.unitVelocity;
  // A sphere that already overlaps at the start touches at once: the first
  // contact found behind the start would otherwise be reported ahead of it.
  if (Vec3Dot(contact - packet.start, packet.unitVelocity) < 0.0f) {
    contact = packet.start;
  }
  TVec3 normal = contact - centre;
  Vec3Normalize(normal);
  const float distance = Vec3Distance(contact, packet.start);
  return Record(packet, distance, contact - normal * packet.radius, normal);
}
