/*
 * Builds and combines 4x4 matrices for row vectors and applies them to points. Products and
 * inverses are finished in a local matrix before being copied out, so the output may also be an
 * input. Points pass through Vec3Transform, which keeps w; the other two point functions divide
 * its result by w, which matters once a perspective matrix has put the view depth there.
 */
#include "core/Matrix.h"

#include <cmath>

const TMatrix g_identityMatrix = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                   {0.0f, 1.0f, 0.0f, 0.0f},
                                   {0.0f, 0.0f, 1.0f, 0.0f},
                                   {0.0f, 0.0f, 0.0f, 1.0f}}};

bool operator==(const TMatrix& a, const TMatrix& b) {
  for (int32 i = 0; i < 16; ++i) {
    // Exact comparison without a tolerance: 0 equals -0, and a matrix holding a NaN is not even
    // equal to itself.
    if (a.Data()[i] != b.Data()[i]) {
      return false;
    }
  }
  return true;
}

void MatrixIdentity(TMatrix& m) { m = g_identityMatrix; }

void MatrixMultiply(TMatrix& out, const TMatrix& a, const TMatrix& b) {
  // Built in a temporary: out is often one of the operands (m = m x r).
  TMatrix product;
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      // Row r of a times column c of b. If a moves by 1 along x and b scales by 2, element [3][0]
      // is 1 * 2 = 2: the move is scaled too, because a acts first.
      product.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    }
  }
  out = product;
}

TMatrix operator*(const TMatrix& a, const TMatrix& b) {
  TMatrix product;
  MatrixMultiply(product, a, b);
  return product;
}

bool MatrixInverse(TMatrix& out, const TMatrix& m, float* determinant) {
  // Cofactor expansion through the 2x2 minors of the top two and the bottom
  // two rows: each minor is shared by several cofactors.
  const float* a = m.Data();
  // s0 to s5 come from rows 0 and 1, c0 to c5 from rows 2 and 3, both over the column pairs 01,
  // 02, 03, 12, 13, 23 in that order.
  const float s0 = a[0] * a[5] - a[4] * a[1];
  const float s1 = a[0] * a[6] - a[4] * a[2];
  const float s2 = a[0] * a[7] - a[4] * a[3];
  const float s3 = a[1] * a[6] - a[5] * a[2];
  const float s4 = a[1] * a[7] - a[5] * a[3];
  const float s5 = a[2] * a[7] - a[6] * a[3];
  const float c5 = a[10] * a[15] - a[14] * a[11];
  const float c4 = a[9] * a[15] - a[13] * a[11];
  const float c3 = a[9] * a[14] - a[13] * a[10];
  const float c2 = a[8] * a[15] - a[12] * a[11];
  const float c1 = a[8] * a[14] - a[12] * a[10];
  const float c0 = a[8] * a[13] - a[12] * a[9];

  // Each top minor meets the bottom minor of the two other columns. For diag(2, 4, 5, 1) only s0 =
  // 8 and c5 = 5 are non-zero, so det is 40 and r[0] becomes 4 * 5 / 40 = 0.5.
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (determinant != nullptr) {
    *determinant = det;
  }
  // Only an exact zero counts as singular, so a nearly singular matrix is still inverted, with
  // very large elements. An overflowed or NaN determinant fails as well.
  if (det == 0.0f || !std::isfinite(det)) {
    return false;
  }
  const float inv = 1.0f / det;

  TMatrix result;
  float* r = result.Data();
  r[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
  r[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
  r[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
  r[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;

  r[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
  r[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
  r[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
  r[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;

  r[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
  r[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
  r[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
  r[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;

  r[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
  r[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
  r[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
  r[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;
  out = result;
  return true;
}

void MatrixPerspectiveFovLH(TMatrix& out, float fovY, float aspect, float zn, float zf) {
  const float yScale = 1.0f / std::tan(fovY * 0.5f);
  const float xScale = yScale / aspect;
  // With zn = 1 and zf = 101 this is 1.01 and element [3][2] is -1.01: z = 1 gives 0 / 1 = 0, z =
  // 101 gives 101 / 101 = 1. zn and zf must differ.
  const float depthScale = zf / (zf - zn);
  out = TMatrix{};
  out.m[0][0] = xScale;
  out.m[1][1] = yScale;
  out.m[2][2] = depthScale;
  out.m[2][3] = 1.0f;  // w = view-space z
  out.m[3][2] = -zn * depthScale;
}

void MatrixFromDirection(const TVec3& forward, const TVec3& up, TMatrix& m) {
  // Resets column 3 of these rows as well, which SetRow below does not write.
  for (int32 r = 0; r < 3; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      m.m[r][c] = g_identityMatrix.m[r][c];
    }
  }
  TVec3 axisZ = forward;
  Vec3Normalize(axisZ);
  TVec3 unitUp = up;
  Vec3Normalize(unitUp);
  TVec3 axisX = Vec3Cross(unitUp, axisZ);
  // The cross product of two unit vectors is as long as the sine of their angle, so it falls short
  // of 1 unless up is perpendicular to forward.
  Vec3Normalize(axisX);
  TVec3 axisY = Vec3Cross(axisZ, axisX);
  Vec3Normalize(axisY);
  m.SetRow(0, axisX);
  m.SetRow(1, axisY);
  m.SetRow(2, axisZ);
}

void MatrixScaleKeepTranslation(TMatrix& m, const TVec3& s) {
  // m x diag(s, 1) scales columns 0 to 2; row 3 is left as it was.
  const float scale[3] = {s.x, s.y, s.z};
  // A scale of (2, 1, 1) doubles just the x of each axis row, so a row (0, 0, -1) stays unchanged:
  // a turned object stretches along the parent's x, not its own.
  for (int32 r = 0; r < 3; ++r) {
    for (int32 c = 0; c < 3; ++c) {
      m.m[r][c] *= scale[c];
    }
  }
}

TVec4 Vec3Transform(const TVec3& p, const TMatrix& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2],
          p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3]};
}

TVec3 Vec3TransformCoord(const TVec3& p, const TMatrix& m) {
  const TVec4 v = Vec3Transform(p, m);
  // The caller must keep w away from 0, which a perspective matrix gives for points at view depth
  // 0.
  return {v.x / v.w, v.y / v.w, v.z / v.w};
}

TVec3 TransformPointProjected(const TVec3& p, const TMatrix& m) {
  const TVec4 v = Vec3Transform(p, m);
  // Rounds once more than a direct division, so the last bits can differ from Vec3TransformCoord.
  const float invW = 1.0f / v.w;
  return {v.x * invW, v.y * invW, v.z * invW};
}
