#pragma once
// Cameras, planes, the view frustum and two geometry tests. Matrices are
// Direct3D's: row vectors, translation in the fourth row.
#include "core/Matrix.h"
#include "core/Vector.h"

struct TCamera {
  TMatrix matrix;        // camera to world; row 3 is the position
  float fov = 0.0f;      // 0: a screen camera whose projection is the identity
  float nearZ = 0.0f;
  float farZ = 0.0f;

  // The camera of a virtual width × height screen with its origin at the
  // lower left and y up: screen points land on the same place of any target.
  void SetScreen(float width, float height);
  // Identity for field of view 0; else a left-handed perspective with a
  // vertical angle of half the field of view and aspect 4:3.
  TMatrix GetProjection() const;
  // Screen (clip) point to world, and world point to screen.
  TVec3 Unproject(const TVec3& screenPoint) const;
  TVec3 Project(const TVec3& worldPoint) const;
};

// The camera of the interface screens (800 × 600) and the camera of passes
// whose quads are given directly in clip space. Both are set before main runs.
extern TCamera g_screenCamera;
extern TCamera g_identityCamera;

// The points p with normal · p + d = 0; those with a positive value lie in
// front. The stored point always lies on the plane.
struct TPlane {
  float d = 0.0f;
  TVec3 point;
  TVec3 normal;

  void Set(const TVec3& n, float distance);
  // Scales normal and distance to a unit normal. The plane, and so the point,
  // stay the same. A zero normal is left alone.
  void Normalise();
  float Distance(const TVec3& p) const { return Vec3Dot(normal, p) + d; }
};

enum TFrustumPlane { FRUSTUM_LEFT, FRUSTUM_RIGHT, FRUSTUM_TOP, FRUSTUM_BOTTOM, FRUSTUM_NEAR, FRUSTUM_FAR };

// Six planes with unit normals pointing inwards.
struct TFrustum {
  TPlane planes[6];

  // From view × projection (row-vector order).
  static TFrustum FromViewProjection(const TMatrix& viewProjection);
  // True unless the sphere lies wholly behind a plane: on a plane with radius
  // 0 counts as outside.
  bool SphereVisible(const TVec3& centre, float radius) const;
};

// The point where the line through a and b meets the plane (not limited to
// the segment). False when the line runs parallel to the plane, even inside it.
bool IntersectLinePlane(const TVec3& a, const TVec3& b, const TPlane& plane, TVec3& result);

// Separating-axis test of a triangle against an axis-aligned box.
bool TriangleBoxOverlap(const TVec3& boxCentre, const TVec3& boxHalfSize, const TVec3& v0, const TVec3& v1,
                        const TVec3& v2);
