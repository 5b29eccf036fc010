#pragma once
// Rotation quaternions {x, y, z, w}, w the scalar part, in Direct3D's
// conventions, and the matrices built from them. Yaw turns about Y, pitch
// about X, roll about Z.
#include "core/Matrix.h"

struct TQuat {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};

inline float QuaternionDot(const TQuat& a, const TQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

TQuat QuaternionFromYawPitchRoll(float yaw, float pitch, float roll);
// The rotation of the upper 3x3 of m (rows are axes).
TQuat QuaternionFromMatrix(const TMatrix& m);
// In place q / |q|; q must not be zero. Returns q.
TQuat& QuaternionNormalize(TQuat& q);
// Normalised linear interpolation along the shorter arc (b is negated when
// a . b < 0).
TQuat QuaternionNlerp(const TQuat& a, const TQuat& b, float t);

// The rotation matrix of the unit quaternion q; all 16 elements are written,
// the translation row is zero.
TMatrix MatrixFromQuaternion(const TQuat& q);
TMatrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
// Rotation by angle about the unit-length axis.
TMatrix MatrixRotationAxis(const TVec3& axis, float angle);

// A yaw between a and b (radians) along the shorter arc, t = 0 at a and 1 at b,
// interpolated through rotations about Y.
float LerpYaw(float a, float b, float t);
