/*
 * Converts rotations between angles, unit quaternions and matrices, and blends them. The
 * quaternion is the middle form: both matrix builders make one from half angles and pass it to
 * MatrixFromQuaternion, and LerpYaw blends through QuaternionNlerp. No function keeps state
 * between calls.
 */
#include "core/Quaternion.h"

#include <cmath>

#include "core/Scalar.h"

// The product yaw * pitch * roll written out: roll acts first, then pitch, then yaw.
TQuat QuaternionFromYawPitchRoll(float yaw, float pitch, float roll) {
  const float sy = SinF(yaw * 0.5f);
  const float cy = CosF(yaw * 0.5f);
  const float sp = SinF(pitch * 0.5f);
  const float cp = CosF(pitch * 0.5f);
  const float sr = SinF(roll * 0.5f);
  const float cr = CosF(roll * 0.5f);
  return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
          cy * cp * cr + sy * sp * sr};
}

TQuat QuaternionFromMatrix(const TMatrix& m) {
  const float trace = m.m[0][0] + m.m[1][1] + m.m[2][2];
  if (trace > 0.0f) {
    // s is 2w here and above 1, so the division is safe.
    const float s = SqrtF(trace + 1.0f);
    const float f = 0.5f / s;
    return {(m.m[1][2] - m.m[2][1]) * f, (m.m[2][0] - m.m[0][2]) * f, (m.m[0][1] - m.m[1][0]) * f, s * 0.5f};
  }
  // The largest diagonal element gives the best-conditioned component.
  int32 i = 0;
  if (m.m[1][1] > m.m[0][0]) {
    i = 1;
  }
  if (m.m[2][2] > m.m[i][i]) {
    i = 2;
  }
  // The cyclic order x, y, z keeps the sign of w right for whichever i was chosen. A half turn
  // about Y has diagonal (-1, 1, -1): i = 1, s = 2, giving y = 1 and w = 0.
  static constexpr int32 kNext[3] = {1, 2, 0};
  const int32 j = kNext[i];
  const int32 k = kNext[j];
  const float s = SqrtF(m.m[i][i] - (m.m[j][j] + m.m[k][k]) + 1.0f);
  const float f = s != 0.0f ? 0.5f / s : 0.0f;
  float q[3];
  q[i] = s * 0.5f;
  q[j] = (m.m[j][i] + m.m[i][j]) * f;
  q[k] = (m.m[k][i] + m.m[i][k]) * f;
  return {q[0], q[1], q[2], (m.m[j][k] - m.m[k][j]) * f};
}

TQuat& QuaternionNormalize(TQuat& q) {
  const float length = SqrtF(QuaternionDot(q, q));
  q.x /= length;
  q.y /= length;
  q.z /= length;
  q.w /= length;
  return q;
}

TQuat QuaternionNlerp(const TQuat& a, const TQuat& b, float t) {
  // Through -b when the quaternions lie in opposite hemispheres: both are the
  // same rotation, and this way the blend takes the shorter arc.
  const float sign = QuaternionDot(a, b) >= 0.0f ? 1.0f : -1.0f;
  TQuat q = {a.x + (sign * b.x - a.x) * t, a.y + (sign * b.y - a.y) * t, a.z + (sign * b.z - a.z) * t,
             a.w + (sign * b.w - a.w) * t};
  // For unit inputs and t in [0, 1] the sign choice keeps the blend's length at least sqrt(1/2),
  // so it never divides by zero.
  return QuaternionNormalize(q);
}

TMatrix MatrixFromQuaternion(const TQuat& q) {
  const float xx = q.x * q.x;
  const float yy = q.y * q.y;
  const float zz = q.z * q.z;
  const float xy = q.x * q.y;
  const float xz = q.x * q.z;
  const float yz = q.y * q.z;
  const float wx = q.w * q.x;
  const float wy = q.w * q.y;
  const float wz = q.w * q.z;
  TMatrix m;
  // These forms hold for unit length only. A quarter turn about Z has wz = 0.5 and zz = 0.5, so
  // row 0 is (0, 1, 0).
  m.m[0][0] = 1.0f - 2.0f * yy - 2.0f * zz;
  m.m[0][1] = 2.0f * xy + 2.0f * wz;
  m.m[0][2] = 2.0f * xz - 2.0f * wy;
  m.m[1][0] = 2.0f * xy - 2.0f * wz;
  m.m[1][1] = 1.0f - 2.0f * xx - 2.0f * zz;
  m.m[1][2] = 2.0f * yz + 2.0f * wx;
  m.m[2][0] = 2.0f * xz + 2.0f * wy;
  m.m[2][1] = 2.0f * yz - 2.0f * wx;
  m.m[2][2] = 1.0f - 2.0f * xx - 2.0f * yy;
  m.m[3][3] = 1.0f;
  return m;
}

TMatrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
  return MatrixFromQuaternion(QuaternionFromYawPitchRoll(yaw, pitch, roll));
}

TMatrix MatrixRotationAxis(const TVec3& axis, float angle) {
  const float s = SinF(angle * 0.5f);
  return MatrixFromQuaternion({axis.x * s, axis.y * s, axis.z * s, CosF(angle * 0.5f)});
}

float LerpYaw(float a, float b, float t) {
  const TQuat qa = {0.0f, SinF(a * 0.5f), 0.0f, CosF(a * 0.5f)};
  const TQuat qb = {0.0f, SinF(b * 0.5f), 0.0f, CosF(b * 0.5f)};
  const TQuat q = QuaternionNlerp(qa, qb, t);
  // acos yields the half angle without its sign, which y restores. From 0 to 3pi/2 at t = 0.5 the
  // result is -pi/4.
  const float angle = 2.0f * static_cast<float>(std::acos(static_cast<double>(q.w)));
  return q.y < 0.0f ? -angle : angle;
}
