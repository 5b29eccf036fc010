/*
 * Maps points between clip space and the world, builds the planes that spheres are culled against,
 * and answers two geometric queries. A camera's matrix takes view space to the world, so
 * projecting a point inverts it first, while unprojecting inverts the projection and then applies
 * the matrix as it stands. The frustum builder sets and normalises its planes through the plane
 * type's own methods. The line and triangle tests depend on their arguments alone.
 */
#include "media/Camera.h"

#include <cmath>

namespace {

// Writes the diagonal alone and relies on a new TMatrix holding zeros elsewhere.
TMatrix Identity() {
  TMatrix m;
  for (int32 i = 0; i < 4; ++i) {
    m.m[i][i] = 1.0f;
  }
  return m;
}

TCamera MakeScreenCamera() {
  TCamera camera;
  camera.SetScreen(800.0f, 600.0f);
  return camera;
}

TCamera MakeIdentityCamera() {
  TCamera camera;
  camera.matrix = Identity();
  return camera;
}

}  // namespace

// Built from local helpers only: other files' statics may not be ready yet.
TCamera g_screenCamera = MakeScreenCamera();
TCamera g_identityCamera = MakeIdentityCamera();

// The matrix takes clip space to screen units. For 800 × 600, clip x = -1 gives -400 + 400 = 0 and
// x = 1 gives 800. Depth moves back by 1, so screen z from -1 to 0 covers clip depth 0 to 1.
void TCamera::SetScreen(float width, float height) {
  matrix = Identity();
  matrix.m[0][0] = width / 2.0f;
  matrix.m[1][1] = height / 2.0f;
  matrix.m[3][0] = width / 2.0f;
  matrix.m[3][1] = height / 2.0f;
  matrix.m[3][2] = -1.0f;
  matrix.m[3][3] = 1.0f;
  // Zero makes GetProjection return the identity, so the near and far distances go unread.
  fov = 0.0f;
  nearZ = 0.0f;
  farZ = 0.0f;
}

TMatrix TCamera::GetProjection() const {
  if (fov == 0.0f) {
    return Identity();
  }
  TMatrix projection;
  MatrixPerspectiveFovLH(projection, fov / 2.0f, 1.3333334f, nearZ, farZ);
  return projection;
}

TVec3 TCamera::Unproject(const TVec3& screenPoint) const {
  TMatrix inverseProjection;
  MatrixInverse(inverseProjection, GetProjection());
  const TVec3 viewPoint = Vec3TransformCoord(screenPoint, inverseProjection);
  return Vec3TransformCoord(viewPoint, matrix);
}

TVec3 TCamera::Project(const TVec3& worldPoint) const {
  TMatrix view;
  MatrixInverse(view, matrix);
  // With row vectors the left factor acts first: world to view, then view to clip.
  return TransformPointProjected(worldPoint, view * GetProjection());
}

void TPlane::Set(const TVec3& n, float distance) {
  d = distance;
  normal = n;
  // -d n / |n|² satisfies n · p + d = 0 whatever the normal's length.
  const float lengthSq = Vec3LengthSq(n);
  // For n = (0, 0, 2) and distance -6 the factor is 6 / 4, giving the point (0, 0, 3): 2 · 3 - 6 =
  // 0. A zero normal has no such point and gets the origin.
  point = lengthSq > 0.0f ? n * (-distance / lengthSq) : TVec3{};
}

void TPlane::Normalise() {
  const float length = Vec3Length(normal);
  if (length == 0.0f) {
    return;
  }
  normal = normal * (1.0f / length);
  d /= length;
  // This short form needs the unit normal and the divided d, so it comes last.
  point = normal * -d;
}

TFrustum TFrustum::FromViewProjection(const TMatrix& m) {
  auto column = [&m](int32 c) { return TVec4{m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]}; };
  const TVec4 c1 = column(0);
  const TVec4 c2 = column(1);
  const TVec4 c3 = column(2);
  const TVec4 c4 = column(3);
  auto add = [](const TVec4& a, const TVec4& b, float sign) {
    return TVec4{a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z, a.w + sign * b.w};
  };
  // A clip coordinate is the point's dot product with a column. Inside means -w <= x <= w, so x +
  // w >= 0 gives c4 + c1 for the left plane. Depth starts at 0, not -w, so the near plane is c3
  // alone. The order follows TFrustumPlane.
  const TVec4 sources[6] = {add(c4, c1, 1.0f), add(c4, c1, -1.0f), add(c4, c2, -1.0f),
                            add(c4, c2, 1.0f), c3,                 add(c4, c3, -1.0f)};
  TFrustum frustum;
  for (int32 i = 0; i < 6; ++i) {
    frustum.planes[i].Set(TVec3{sources[i].x, sources[i].y, sources[i].z}, sources[i].w);
    // Unit normals make Distance a true length, which SphereVisible compares with a radius.
    frustum.planes[i].Normalise();
  }
  return frustum;
}

bool TFrustum::SphereVisible(const TVec3& centre, float radius) const {
  for (const TPlane& plane : planes) {
    // Written as a negation so that a NaN distance also counts as outside.
    if (!(plane.Distance(centre) > -radius)) {
      return false;
    }
  }
  return true;
}

bool IntersectLinePlane(const TVec3& a, const TVec3& b, const TPlane& plane, TVec3& result) {
  const TVec3 direction = b - a;
  const float den = Vec3Dot(plane.normal, direction);
  if (den == 0.0f) {
    return false;
  }
  // The normal's length cancels out, so it need not be a unit vector. From z = 0 to z = 2 against
  // the plane z = 3, t = 6 / 4 = 1.5.
  const float t = Vec3Dot(plane.normal, plane.point - a) / den;
  result = a + direction * t;
  return true;
}

namespace {

// Half the box's extent along an axis.
float BoxRadius(const TVec3& half, const TVec3& axis) {
  return half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
}

// Projects the triangle (relative to the box centre) and the box onto an axis
// and reports whether the two intervals are apart.
bool SeparatedOnAxis(const TVec3& axis, const TVec3& p0, const TVec3& p1, const TVec3& p2, const TVec3& half) {
  const float a = Vec3Dot(axis, p0);
  const float b = Vec3Dot(axis, p1);
  const float c = Vec3Dot(axis, p2);
  const float low = std::fmin(a, std::fmin(b, c));
  const float high = std::fmax(a, std::fmax(b, c));
  const float radius = BoxRadius(half, axis);
  // Both intervals scale with the axis length, so axes need no normalising. Strict comparisons
  // make touching count as overlap.
  return low > radius || high < -radius;
}

}  // namespace

bool TriangleBoxOverlap(const TVec3& boxCentre, const TVec3& half, const TVec3& v0, const TVec3& v1,
                        const TVec3& v2) {
  // Relative to the centre, the box's interval on an axis is simply -radius to radius.
  const TVec3 p0 = v0 - boxCentre;
  const TVec3 p1 = v1 - boxCentre;
  const TVec3 p2 = v2 - boxCentre;
  const TVec3 edges[3] = {p1 - p0, p2 - p1, p0 - p2};
  const TVec3 boxAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

  // The nine cross products of the box axes with the edges.
  for (const TVec3& axis : boxAxes) {
    for (const TVec3& edge : edges) {
      const TVec3 test = Vec3Cross(axis, edge);
      // An edge parallel to the box axis gives a zero vector, which can separate nothing.
      if (Vec3LengthSq(test) > 0.0f && SeparatedOnAxis(test, p0, p1, p2, half)) {
        return false;
      }
    }
  }
  // The box's own axes against the triangle's bounds.
  for (const TVec3& axis : boxAxes) {
    if (SeparatedOnAxis(axis, p0, p1, p2, half)) {
      return false;
    }
  }
  // The triangle's plane against the box.
  const TVec3 normal = Vec3Cross(edges[0], edges[1]);
  // A triangle without area has a zero normal and passes here as 0 <= 0, leaving the result to the
  // axes above.
  return std::fabs(Vec3Dot(normal, p0)) <= BoxRadius(half, normal);
}
