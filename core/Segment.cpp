#include "core/Segment.h"

#include <algorithm>

float ClosestPointOnSegment(const TVec3& a, const TVec3& b, const TVec3& p, TVec3& closest, TVec3& foot) {
  const TVec3 along = b - a;
  const float length = Vec3Length(along);
  const TVec3 direction = length != 0.0f ? along * (1.0f / length) : TVec3{};
  const float h = Vec3Dot(p - a, direction);
  foot = a + direction * h;
  if (h < 0.0f) {
    closest = a;
  } else if (h > length) {
    closest = b;
  } else {
    closest = foot;
  }
  return Vec3DistanceSq(p, closest);
}

namespace {

constexpr float kParallelEpsilon = 1e-6f;

// For collinear segments: B's parameter at the point of A with parameter s,
// where p and q are b0's position and B's direction along A, both measured
// in units of |dA|^2. A zero-length B is all parameter 0.
float CollinearParameterOnB(float s, float lengthSq, float p, float q) {
  if (q == 0.0f) {
    return 0.0f;
  }
  return (s * lengthSq - p) / q;
}

// Whether the point A lies on segment B, with e = b0 - A and dB = B's
// direction; on true s is 0 and t is B's parameter at the point.
bool PointOnSegment(const TVec2& e, const TVec2& dB, float& s, float& t) {
  const float lengthSqB = Vec2LengthSq(dB);
  if (lengthSqB == 0.0f) {
    if (e.x != 0.0f || e.y != 0.0f) {
      return false;
    }
    s = 0.0f;
    t = 0.0f;
    return true;
  }
  const float offLine = e.y * dB.x - e.x * dB.y;
  if (offLine * offLine > kParallelEpsilon * lengthSqB * Vec2LengthSq(e)) {
    return false;
  }
  const float along = -Vec2Dot(e, dB) / lengthSqB;
  if (along < 0.0f || along > 1.0f) {
    return false;
  }
  s = 0.0f;
  t = along;
  return true;
}

}  // namespace

bool IntersectSegments2D(const TVec2& a0, const TVec2& a1, const TVec2& b0, const TVec2& b1, float& s, float& t) {
  const TVec2 dA = a1 - a0;
  const TVec2 dB = b1 - b0;
  const TVec2 e = b0 - a0;
  const float k = dB.x * dA.y - dB.y * dA.x;
  const float lengthSqA = Vec2LengthSq(dA);

  if (k * k > kParallelEpsilon * lengthSqA * Vec2LengthSq(dB)) {
    s = (e.y * dB.x - e.x * dB.y) / k;
    t = (e.y * dA.x - e.x * dA.y) / k;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
  }

  // A of zero length (an outline that repeats a point) has no line of its
  // own: it is a point, which meets B only where it lies on B.
  if (lengthSqA == 0.0f) {
    return PointOnSegment(e, dB, s, t);
  }

  // Parallel: b0 off A's line means the segments never meet.
  const float offLine = e.y * dA.x - e.x * dA.y;
  if (offLine * offLine > kParallelEpsilon * lengthSqA * Vec2LengthSq(e)) {
    return false;
  }

  // On one line: project B onto A, in units where A runs from 0 to |dA|^2.
  const float p = Vec2Dot(e, dA);
  const float q = Vec2Dot(dA, dB);
  const float lo = std::min(p, p + q);
  const float hi = std::max(p, p + q);
  if (hi < 0.0f || lo > lengthSqA) {
    return false;
  }
  // The reported point is where the overlap starts along A; callers read t
  // as B's parameter at that same point (a ray cast takes it as the hit
  // distance), so t is derived from s in every case.
  if (hi == 0.0f) {
    s = 0.0f;
  } else if (lo == lengthSqA) {
    s = 1.0f;
  } else {
    s = std::max(lo, 0.0f) / lengthSqA;
  }
  t = CollinearParameterOnB(s, lengthSqA, p, q);
  return true;
}
