/*
 * Computes lengths, directions, angles and blends of float vectors; a zero length is tested before
 * any division by it, so degenerate input gives an unchanged or zero vector, or an angle of 0.
 */
#include "core/Vector.h"

#include <algorithm>
#include <cmath>

#include "core/Scalar.h"

float Vec2Length(const TVec2& v) { return SqrtF(Vec2LengthSq(v)); }

float Vec2Distance(const TVec2& a, const TVec2& b) { return Vec2Length(b - a); }

TVec2 Vec2Normalize(const TVec2& v) {
  const float length = Vec2Length(v);
  if (length == 0.0f) {
    return v;
  }
  return {v.x / length, v.y / length};
}

// t is not clamped: 0 gives a, 0.5 the midpoint, and 1.5 goes past b.
TVec2 Vec2Lerp(const TVec2& a, const TVec2& b, float t) { return a + (b - a) * t; }

float Vec2Angle(const TVec2& a, const TVec2& b) {
  const float lengths = Vec2Length(a) * Vec2Length(b);
  if (lengths == 0.0f) {
    return 0.0f;
  }
  // Parallel vectors round the cosine to just past +-1, and acos of that is
  // NaN; one NaN would silently end the medial axis's pruning.
  const float cosine = std::clamp(Vec2Dot(a, b) / lengths, -1.0f, 1.0f);
  return static_cast<float>(std::acos(static_cast<double>(cosine)));
}

float Vec3Length(const TVec3& v) { return SqrtF(Vec3LengthSq(v)); }

TVec3 Vec3Lerp(const TVec3& a, const TVec3& b, float t) { return a + (b - a) * t; }

TVec3 Vec3Cross(const TVec3& a, const TVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3Distance(const TVec3& a, const TVec3& b) { return Vec3Length(b - a); }

float Vec3DistanceSq(const TVec3& a, const TVec3& b) { return Vec3LengthSq(b - a); }

TVec3& Vec3Normalize(TVec3& v) {
  const float lengthSq = Vec3LengthSq(v);
  if (lengthSq == 1.0f) {
    return v;
  }
  const float length = SqrtF(lengthSq);
  if (length == 0.0f) {
    return v;
  }
  v *= 1.0f / length;
  return v;
}

// For v = (3, 4, 0) and direction (2, 0, 0), n is (1, 0, 0) and the result (3, 0, 0). A zero
// direction gives zero.
TVec3 Vec3ProjectOnto(const TVec3& v, const TVec3& direction) {
  // Vec3Normalize works in place, so it needs a copy.
  TVec3 n = direction;
  Vec3Normalize(n);
  return n * Vec3Dot(v, n);
}

// The order of the points sets the side: swapping p1 and p2 negates the normal.
TVec3 TriangleNormal(const TVec3& p0, const TVec3& p1, const TVec3& p2) {
  TVec3 normal = Vec3Cross(p1 - p0, p2 - p0);
  return Vec3Normalize(normal);
}

// The limits are absolute, so direction should have about unit length.
TVec3 ChooseUpAxis(const TVec3& direction) {
  if (FAbsF(direction.x) < 0.001f && FAbsF(direction.z) < 0.001f) {
    return {1.0f, 0.0f, 0.0f};
  }
  return {0.0f, 1.0f, 0.0f};
}
