#pragma once
// Plain float vectors. Coordinates follow Direct3D: left-handed, y up.
// The vectors are aggregates with no invariants: TVec3{1, 2, 3}.
#include "core/Types.h"

struct TVec2 {
  float x = 0.0f;
  float y = 0.0f;

  TVec2& operator+=(const TVec2& v) { x += v.x; y += v.y; return *this; }
  TVec2& operator-=(const TVec2& v) { x -= v.x; y -= v.y; return *this; }
  TVec2& operator*=(float s) { x *= s; y *= s; return *this; }
};

struct TVec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  TVec3& operator+=(const TVec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
  TVec3& operator-=(const TVec3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  TVec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
};

// The four-component result of transforming a point without the division by w.
struct TVec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

inline TVec2 operator+(const TVec2& a, const TVec2& b) { return {a.x + b.x, a.y + b.y}; }
inline TVec2 operator-(const TVec2& a, const TVec2& b) { return {a.x - b.x, a.y - b.y}; }
inline TVec2 operator-(const TVec2& v) { return {-v.x, -v.y}; }
inline TVec2 operator*(const TVec2& v, float s) { return {v.x * s, v.y * s}; }
inline TVec2 operator*(float s, const TVec2& v) { return {v.x * s, v.y * s}; }
inline bool operator==(const TVec2& a, const TVec2& b) { return a.x == b.x && a.y == b.y; }

inline TVec3 operator+(const TVec3& a, const TVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TVec3 operator-(const TVec3& a, const TVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TVec3 operator-(const TVec3& v) { return {-v.x, -v.y, -v.z}; }
inline TVec3 operator*(const TVec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline TVec3 operator*(float s, const TVec3& v) { return {v.x * s, v.y * s, v.z * s}; }
inline bool operator==(const TVec3& a, const TVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Two-dimensional vectors.
inline float Vec2Dot(const TVec2& a, const TVec2& b) { return a.x * b.x + a.y * b.y; }
// The z component of the 3D cross product: positive when b turns counter-clockwise from a.
inline float Vec2Cross(const TVec2& a, const TVec2& b) { return a.x * b.y - a.y * b.x; }
inline float Vec2LengthSq(const TVec2& v) { return v.x * v.x + v.y * v.y; }
float Vec2Length(const TVec2& v);
float Vec2Distance(const TVec2& a, const TVec2& b);
// v / |v|; a zero vector comes back unchanged.
TVec2 Vec2Normalize(const TVec2& v);
TVec2 Vec2Lerp(const TVec2& a, const TVec2& b, float t);
// The unsigned angle between a and b in radians, 0..pi. The cosine is clamped
// to [-1, 1] (parallel vectors round it just past 1), and a zero-length vector
// gives 0, so the result is never NaN.
float Vec2Angle(const TVec2& a, const TVec2& b);

// Three-dimensional vectors.
inline float Vec3Dot(const TVec3& a, const TVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Vec3LengthSq(const TVec3& v) { return Vec3Dot(v, v); }
float Vec3Length(const TVec3& v);
TVec3 Vec3Lerp(const TVec3& a, const TVec3& b, float t);
TVec3 Vec3Cross(const TVec3& a, const TVec3& b);
float Vec3Distance(const TVec3& a, const TVec3& b);
float Vec3DistanceSq(const TVec3& a, const TVec3& b);
// In place: a vector of squared length exactly 1 is left alone (no square
// root), a zero vector stays zero, any other is scaled by the float 1 / length.
// Returns v so it can be used in expressions.
TVec3& Vec3Normalize(TVec3& v);
// n (v . n) with n the normalised direction.
TVec3 Vec3ProjectOnto(const TVec3& v, const TVec3& direction);
// The unit normal of the triangle (p1 - p0) x (p2 - p0); zero when degenerate.
TVec3 TriangleNormal(const TVec3& p0, const TVec3& p1, const TVec3& p2);
// The reference axis for MatrixFromDirection that is never parallel to the
// direction: X when the direction is (nearly) vertical, else Y.
TVec3 ChooseUpAxis(const TVec3& direction);
