#pragma once
// 4x4 float matrices in Direct3D's layout: stored row by row (element [r][c]
// at index 4r + c), used with row vectors on the left (p' = p x M), rows 0 to 2
// holding the rotated axes and row 3 the translation. The platform layer
// uploads them untransposed.
#include "core/Vector.h"

struct TMatrix {
  float m[4][4] = {};

  const float* Data() const { return &m[0][0]; }
  float* Data() { return &m[0][0]; }
  // The first three elements of row r: an axis for rows 0 to 2, the
  // translation for row 3.
  TVec3 GetRow(int32 r) const { return {m[r][0], m[r][1], m[r][2]}; }
  void SetRow(int32 r, const TVec3& v) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
  }
};

bool operator==(const TMatrix& a, const TMatrix& b);

extern const TMatrix g_identityMatrix;

void MatrixIdentity(TMatrix& m);

// out = a x b (a applied first). out may be a or b.
void MatrixMultiply(TMatrix& out, const TMatrix& a, const TMatrix& b);
TMatrix operator*(const TMatrix& a, const TMatrix& b);

// General 4x4 inverse. Returns false and leaves out untouched when m is
// singular. determinant, when given, receives m's determinant either way.
bool MatrixInverse(TMatrix& out, const TMatrix& m, float* determinant = nullptr);

// Left-handed perspective: vertical field of view fovY (radians), aspect =
// width / height; view-space z in [zn, zf] maps to depth 0..1.
void MatrixPerspectiveFovLH(TMatrix& out, float fovY, float aspect, float zn, float zf);

// Orientation whose row 2 is the normalised forward, row 0 up x forward and
// row 1 forward x row 0. Rows 0 to 2 are rewritten, row 3 keeps what m held.
// A forward parallel to up gives zero rows 0 and 1: pick up with ChooseUpAxis.
void MatrixFromDirection(const TVec3& forward, const TVec3& up, TMatrix& m);

// m = m x diag(s.x, s.y, s.z, 1) with row 3 restored afterwards, so the scale
// acts along the parent's axes and the translation stays.
void MatrixScaleKeepTranslation(TMatrix& m, const TVec3& s);

// (p, 1) x m as four components.
TVec4 Vec3Transform(const TVec3& p, const TMatrix& m);
// (p, 1) x m divided by w.
TVec3 Vec3TransformCoord(const TVec3& p, const TMatrix& m);
// (p, 1) x m with x, y and z multiplied by 1 / w: the projection to the screen.
TVec3 TransformPointProjected(const TVec3& p, const TMatrix& m);
