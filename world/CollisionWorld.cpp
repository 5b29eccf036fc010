#include "world/CollisionWorld.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Memory.h"
#include "core/Segment.h"
#include "media/CollisionQuery.h"
#include "media/SceneCollision.h"
#include "media/SweptSphere.h"

namespace {

bool IsFinite(const TVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool HasNaN(const TVec3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

TVec3 Normalized(TVec3 v) { return Vec3Normalize(v); }

// v without its component along the unit normal.
TVec3 AlongPlane(const TVec3& v, const TVec3& normal) { return v - normal * Vec3Dot(v, normal); }

// A direction turned by the matrix's rotation rows, without translation.
TVec3 RotateByRows(const TVec3& v, const TMatrix& m) {
  return m.GetRow(0) * v.x + m.GetRow(1) * v.y + m.GetRow(2) * v.z;
}

void Touch(TCollisionWorld::TBodyMove& move, TCollisionWorld::TBodyMove& other) {
  move.flags |= TCollisionWorld::kFlagTouchedBody;
  if (move.contactCount < TCollisionWorld::kMaxBodyContacts) {
    move.contacts[move.contactCount++] = &other;
  }
}

}  // namespace

TCollisionWorld::TCollisionWorld() : m_collecting(&m_buffers[0]), m_resolved(&m_buffers[1]) {
  for (TMoveBuffer& buffer : m_buffers) {
    buffer.bodyMoves.SetCount(kInitialBodyMoves);
    buffer.movers.SetCount(kInitialMovers);
  }
  BuildUnitBox();
}

void TCollisionWorld::BuildUnitBox() {
  // Two triangles per face of the cube with corners at +-0.5, each wound so
  // that (p1 - p0) x (p2 - p0) points out of the cube: only front faces are
  // solid to the swept-sphere test.
  int32 count = 0;
  for (int32 axis = 0; axis < 3; ++axis) {
    for (const float side : {-0.5f, 0.5f}) {
      const int32 a = (axis + 1) % 3;
      const int32 b = (axis + 2) % 3;
      TVec3 quad[4];
      const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
      for (int32 i = 0; i < 4; ++i) {
        float p[3];
        p[axis] = side;
        p[a] = corners[i][0];
        p[b] = corners[i][1];
        quad[i] = {p[0], p[1], p[2]};
      }
      TVec3 outward;
      (&outward.x)[axis] = side * 2.0f;
      static const int32 kHalves[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const int32* t : kHalves) {
        TBoxTriangle& triangle = m_unitBox[count++];
        triangle.corners[0] = quad[t[0]];
        triangle.corners[1] = quad[t[1]];
        triangle.corners[2] = quad[t[2]];
        triangle.normal = TriangleNormal(triangle.corners[0], triangle.corners[1], triangle.corners[2]);
        if (Vec3Dot(triangle.normal, outward) < 0.0f) {
          std::swap(triangle.corners[1], triangle.corners[2]);
          triangle.normal = -triangle.normal;
        }
      }
    }
  }
}

TCollisionWorld::TSubmission TCollisionWorld::Reserve(TMoveBuffer& buffer, bool body) {
  // Growing moves the array, but only the collecting buffer grows and no
  // contact points into it until it is resolved.
  int32& count = body ? buffer.bodyMoveCount : buffer.moverCount;
  const int32 room = body ? buffer.bodyMoves.Count() : buffer.movers.Count();
  if (count >= room) {
    if (body) {
      buffer.bodyMoves.SetCount(room * 2);
    } else {
      buffer.movers.SetCount(room * 2);
    }
  }
  return {count++, buffer.stamp};
}

TCollisionWorld::TSubmission TCollisionWorld::AddBodyMove(const TVec3& position, const TVec3& velocity, float radius,
                                                          bool ghost) {
  Check(!HasNaN(position) && !HasNaN(velocity));
  const TSubmission submission = Reserve(*m_collecting, true);
  TBodyMove& move = m_collecting->bodyMoves[submission.index];
  move = TBodyMove{};
  move.position = position;
  move.velocity = velocity;
  move.radius = radius;
  move.ghost = ghost;
  return submission;
}

TCollisionWorld::TSubmission TCollisionWorld::AddMover(const TMatrix& transform, const TVec3& size,
                                                       const TVec3& velocity) {
  Check(!HasNaN(velocity));
  const TSubmission submission = Reserve(*m_collecting, false);
  m_collecting->movers[submission.index] = {transform, size, velocity};
  return submission;
}

bool TCollisionWorld::TestMoverBox(TCollisionPacket& packet, const TMover& mover) const {
  TMatrix box = mover.transform;
  box.SetRow(0, box.GetRow(0) * mover.size.x);
  box.SetRow(1, box.GetRow(1) * mover.size.y);
  box.SetRow(2, box.GetRow(2) * mover.size.z);
  // A sweep that stays out of the box's bounding sphere cannot touch it:
  // most bodies are nowhere near most elevators.
  const float boxRadius =
      0.5f * (Vec3Length(box.GetRow(0)) + Vec3Length(box.GetRow(1)) + Vec3Length(box.GetRow(2)));
  const float reach = boxRadius + packet.radius;
  TVec3 closest;
  TVec3 foot;
  if (ClosestPointOnSegment(packet.start, packet.start + packet.velocity, box.GetRow(3), closest, foot) >
      reach * reach) {
    return false;
  }
  bool hit = false;
  for (const TBoxTriangle& triangle : m_unitBox) {
    const TVec3 p0 = Vec3TransformCoord(triangle.corners[0], box);
    const TVec3 p1 = Vec3TransformCoord(triangle.corners[1], box);
    const TVec3 p2 = Vec3TransformCoord(triangle.corners[2], box);
    const TVec3 normal = RotateByRows(triangle.normal, mover.transform);
    hit |= SweptSphereTriangle(normal, packet, p0, p1, p2);
  }
  return hit;
}

TCollisionWorld::TBodyMove* TCollisionWorld::Query(TCollisionPacket& packet, TMoveBuffer& buffer,
                                                   const TBodyMove* skip, bool bodies) {
  // A sweep that is not a number cannot hit anything; it is resolved as it
  // is rather than walked through the grid.
  if (!IsFinite(packet.start) || !IsFinite(packet.velocity)) {
    return nullptr;
  }
  TBodyMove* hitBody = nullptr;
  if (bodies) {
    for (int32 i = 0; i < buffer.bodyMoveCount; ++i) {
      TBodyMove& other = buffer.bodyMoves[i];
      // A body whose move is not a number stays where it is, out of reach.
      if (&other != skip && !other.ghost && IsFinite(other.position) &&
          SweptSphereSphere(packet, other.position, other.radius)) {
        hitBody = &other;
      }
    }
  }
  if (m_static != nullptr && !m_static->IsBuilding()) {
    TCollisionQuery query;
    query.Begin(*m_static, packet.start, packet.start + packet.velocity, packet.radius);
    while (query.NextCell()) {
      TCollisionCursor cursor = query.CellCursor();
      while (TCollisionQuery::NextTriangle(cursor)) {
        const TCollisionTriangle& triangle = *cursor.triangle;
        if (SweptSphereTriangle(triangle.normal, packet, *triangle.vertices[0], *triangle.vertices[1],
                                *triangle.vertices[2])) {
          hitBody = nullptr;
        }
      }
    }
  }
  for (int32 i = 0; i < buffer.moverCount; ++i) {
    if (TestMoverBox(packet, buffer.movers[i])) {
      hitBody = nullptr;
    }
  }
  return hitBody;
}

void TCollisionWorld::SweepBody(TMoveBuffer& buffer, TBodyMove& move, const TVec3& displacement) {
  TVec3 direction = Normalized(displacement);
  if (Vec3LengthSq(direction) == 0.0f) {
    return;  // no movement: nothing to sweep, nothing touched on the way
  }
  const TVec3 skin = direction * kSkin;
  TVec3 start = move.position - skin;
  TVec3 sweep = displacement + skin;
  TVec3 target = start + sweep;
  for (int32 hits = 1;; ++hits) {
    TCollisionPacket packet(sweep, start, move.radius);
    TBodyMove* other = Query(packet, buffer, &move, !move.ghost);
    if (!packet.found) {
      move.position = start + sweep;
      return;
    }
    const TVec3 centre = start + direction * packet.nearestDistance;
    const TVec3 normal = packet.hitNormal;
    if (move.radius > 0.0f && (centre.y - packet.hitPoint.y) / move.radius > kStandingHeight) {
      move.flags |= kFlagStanding;
    }
    if (other != nullptr) {
      Touch(move, *other);
      Touch(*other, move);
      const TVec3 p = move.velocity;
      const TVec3 q = other->velocity;
      move.velocity = (p + q * 2.0f) * (1.0f / 3.0f);
      other->velocity = (p * 4.0f - q) * (1.0f / 3.0f);
      move.position = centre + normal * kSkin;
      return;
    }
    move.flags |= kFlagTouchedStatic;
    move.velocity = AlongPlane(move.velocity, normal);
    if (hits == kMaxSlides) {
      move.position = centre;
      return;
    }
    // Slide: what is left of the way to the target, along the contact plane,
    // from just off the plane.
    const TVec3 rest = AlongPlane(target - centre, normal);
    start = centre + normal * kSkin;
    sweep = rest + normal * kSkin;
    direction = Normalized(sweep);
    target = start + sweep;
  }
}

TVec3 TCollisionWorld::PushBodies(TMoveBuffer& buffer, const TMover& mover, const TVec3& displacement) {
  const TVec3 n = Normalized(mover.velocity);
  TVec3 m = displacement;
  // Each body is swept against the box alone, backwards along the mover's
  // motion from just ahead of itself, to find how far into the mover's path
  // it stands.
  for (int32 i = 0; i < buffer.bodyMoveCount; ++i) {
    TBodyMove& move = buffer.bodyMoves[i];
    // A body met after one that could not make its push is pushed only as
    // far as the held-back box still goes.
    const float reach = std::max(Vec3Dot(m, n), 0.0f) + kSkin;
    const TVec3 from = move.position + n * kSkin;
    TCollisionPacket packet(-(n * reach), from, move.radius);
    if (!IsFinite(from) || !TestMoverBox(packet, mover)) {
      continue;
    }
    const TVec3 centre = from + packet.unitVelocity * packet.nearestDistance;
    if (move.radius > 0.0f && (centre.y - packet.hitPoint.y) / move.radius > kStandingHeight) {
      move.flags |= kFlagOnMover | kFlagStanding;
    }
    const TVec3 push = n * (reach - packet.nearestDistance);
    // The body is expected at its own position moved by the push; the sweep
    // start ahead of it only finds a body already touching the box. Measuring
    // from that start would hold the mover back by the offset at every push,
    // so a rider would sink into a rising elevator.
    const TVec3 expected = move.position + push;
    SweepBody(buffer, move, push);
    // The part of the push the body could not make holds the mover back.
    m += move.position - expected;
  }
  return m;
}

void TCollisionWorld::MoveMover(TMoveBuffer& buffer, TMover& mover, float dt) {
  const TVec3 n = Normalized(mover.velocity);
  TVec3 m = mover.velocity * dt;
  // A body that cannot make its push holds the box back, and the bodies
  // pushed before it were pushed further than the box then goes: riders
  // would be thrown off it. The pushes are made again from the moves as
  // they were, by the displacement left, until no body holds the box back
  // by more than the skin.
  const int32 count = buffer.bodyMoveCount;
  if (m_pushStart.Count() < count) {
    m_pushStart.SetCount(count);
  }
  for (int32 i = 0; i < count; ++i) {
    m_pushStart[i] = buffer.bodyMoves[i];
  }
  for (int32 round = 1;; ++round) {
    const TVec3 pushed = PushBodies(buffer, mover, m);
    const bool heldBack = Vec3Dot(m - pushed, n) > kSkin;
    m = pushed;
    if (!heldBack || round == kMaxPushRounds) {
      break;
    }
    for (int32 i = 0; i < count; ++i) {
      buffer.bodyMoves[i] = m_pushStart[i];
    }
  }
  mover.transform.SetRow(3, mover.transform.GetRow(3) + m);
  if (m.y > 0.0f) {
    return;
  }
  // Carry: bodies on the box's top (not rising off it) ride along sideways
  // and down.
  TMatrix inverse;
  if (!MatrixInverse(inverse, mover.transform)) {
    return;
  }
  const float halfX = (mover.size.x + 1.0f) * 0.5f;
  const float halfZ = (mover.size.z + 1.0f) * 0.5f;
  const float top = mover.size.y * 0.5f;
  for (int32 i = 0; i < buffer.bodyMoveCount; ++i) {
    TBodyMove& move = buffer.bodyMoves[i];
    if (!(move.velocity.y <= 0.0f)) {
      continue;
    }
    const TVec3 local = Vec3TransformCoord(move.position - TVec3{0.0f, move.radius, 0.0f}, inverse);
    if (local.x > -halfX && local.x < halfX && local.y > top - 2.0f && local.y < top + 2.0f && local.z > -halfZ &&
        local.z < halfZ) {
      move.flags |= kFlagOnMover;
      SweepBody(buffer, move, m);
    }
  }
}

void TCollisionWorld::Step(float dt) {
  TMoveBuffer& buffer = *m_collecting;
  // Flags and contacts are cleared for all bodies before any sweeps: a body
  // touched by an earlier one keeps that touch when its own turn comes.
  for (int32 i = 0; i < buffer.bodyMoveCount; ++i) {
    TBodyMove& move = buffer.bodyMoves[i];
    move.flags = 0;
    move.contactCount = 0;
  }
  for (int32 i = 0; i < buffer.bodyMoveCount; ++i) {
    TBodyMove& move = buffer.bodyMoves[i];
    SweepBody(buffer, move, move.velocity * dt);
  }
  for (int32 i = 0; i < buffer.moverCount; ++i) {
    TMover& mover = buffer.movers[i];
    // A mover whose velocity is not a number stays put rather than pushing
    // its NaN into every body it would meet.
    if (!(mover.velocity == TVec3{}) && IsFinite(mover.velocity)) {
      MoveMover(buffer, mover, dt);
    }
  }
  std::swap(m_collecting, m_resolved);
  m_collecting->stamp = ++m_lastStamp;
  m_collecting->bodyMoveCount = 0;
  m_collecting->moverCount = 0;
}

void TCollisionWorld::Clear() {
  for (TMoveBuffer& buffer : m_buffers) {
    buffer.bodyMoveCount = 0;
    buffer.moverCount = 0;
  }
  m_resolved->stamp = ++m_lastStamp;
  m_collecting->stamp = ++m_lastStamp;
}

TCollisionWorld::THit TCollisionWorld::SegmentQuery(const TVec3& start, const TVec3& end, float radius,
                                                    bool includeBodies) {
  TCollisionPacket packet(end - start, start, radius);
  const TBodyMove* body = Query(packet, *m_resolved, nullptr, includeBodies);
  THit hit;
  if (!packet.found) {
    hit.centre = end;
    hit.contactPoint = end + packet.unitVelocity * radius;
    hit.normal = -packet.unitVelocity;
    return hit;
  }
  hit.kind = body != nullptr ? kHitBody : kHitStatic;
  hit.centre = start + packet.unitVelocity * packet.nearestDistance;
  hit.contactPoint = packet.hitPoint;
  hit.normal = packet.hitNormal;
  return hit;
}

TCollisionWorld::THit TCollisionWorld::ProbeDown(const TVec3& point, float length, float radius) {
  return SegmentQuery(point, point - TVec3{0.0f, length, 0.0f}, radius, true);
}

bool TCollisionWorld::LineOfSight(const TVec3& start, const TVec3& end) {
  return SegmentQuery(start, end, 0.0f, false).kind == kHitNothing;
}
