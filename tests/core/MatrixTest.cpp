#include <gtest/gtest.h>

#include <cmath>

#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/Random.h"
#include "core/Scalar.h"

namespace {

void ExpectMatrixNear(const TMatrix& actual, const TMatrix& expected, float tolerance) {
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "[" << r << "][" << c << "]";
    }
  }
}

void ExpectVecNear(const TVec3& actual, const TVec3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TMatrix Translation(float x, float y, float z) {
  TMatrix m = g_identityMatrix;
  m.SetRow(3, {x, y, z});
  return m;
}

// A well-conditioned matrix with every element in play: a rotation, a
// non-uniform scale, a translation and a projective column.
TMatrix RandomTransform(TRandom& random) {
  TMatrix m = MatrixRotationYawPitchRoll(random.Float(6.0f), random.Float(6.0f), random.Float(6.0f));
  MatrixScaleKeepTranslation(m, {0.5f + random.Float(2.0f), 0.5f + random.Float(2.0f), 0.5f + random.Float(2.0f)});
  m.SetRow(3, {random.Float(20.0f) - 10.0f, random.Float(20.0f) - 10.0f, random.Float(20.0f) - 10.0f});
  m.m[0][3] = random.Float(0.2f);
  m.m[2][3] = random.Float(0.2f);
  return m;
}

TEST(Matrix, RowVectorsApplyTheLeftMatrixFirst) {
  // p x (T x R): translate first, then rotate about the origin.
  const TMatrix t = Translation(1.0f, 0.0f, 0.0f);
  const TMatrix r = MatrixRotationAxis({0.0f, 1.0f, 0.0f}, kPi / 2.0f);
  ExpectVecNear(Vec3TransformCoord({0.0f, 0.0f, 0.0f}, t * r), {0.0f, 0.0f, -1.0f}, 1e-6f);
  ExpectVecNear(Vec3TransformCoord({0.0f, 0.0f, 0.0f}, r * t), {1.0f, 0.0f, 0.0f}, 1e-6f);

  // The output may be one of the operands.
  TMatrix m = t;
  MatrixMultiply(m, m, r);
  ExpectMatrixNear(m, t * r, 0.0f);
  m = r;
  MatrixMultiply(m, t, m);
  ExpectMatrixNear(m, t * r, 0.0f);
}

TEST(Matrix, TimesItsInverseIsIdentity) {
  TRandom random;
  random.Seed(12345);
  for (int32 i = 0; i < 50; ++i) {
    const TMatrix m = RandomTransform(random);
    TMatrix inverse;
    float determinant = 0.0f;
    ASSERT_TRUE(MatrixInverse(inverse, m, &determinant)) << i;
    EXPECT_NE(determinant, 0.0f);
    ExpectMatrixNear(m * inverse, g_identityMatrix, 1e-4f);
    ExpectMatrixNear(inverse * m, g_identityMatrix, 1e-4f);
  }
}

TEST(Matrix, InverseOfRigidTransformAndSingular) {
  // The inverse of R then T is -T then R transposed.
  const TMatrix rotation = MatrixRotationAxis({0.0f, 0.0f, 1.0f}, 0.7f);
  const TMatrix m = rotation * Translation(3.0f, -2.0f, 5.0f);
  TMatrix transposed;
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      transposed.m[r][c] = rotation.m[c][r];
    }
  }
  TMatrix inverse;
  ASSERT_TRUE(MatrixInverse(inverse, m));
  ExpectMatrixNear(inverse, Translation(-3.0f, 2.0f, -5.0f) * transposed, 1e-6f);

  TMatrix singular = g_identityMatrix;
  singular.m[2][2] = 0.0f;
  TMatrix untouched = Translation(7.0f, 8.0f, 9.0f);
  float determinant = 1.0f;
  EXPECT_FALSE(MatrixInverse(untouched, singular, &determinant));
  EXPECT_EQ(determinant, 0.0f);
  EXPECT_EQ(untouched, Translation(7.0f, 8.0f, 9.0f));
}

TEST(Matrix, PerspectiveFovLH) {
  const float fov = kPi / 3.0f;
  const float aspect = 4.0f / 3.0f;
  const float zn = 0.5f;
  const float zf = 100.0f;
  TMatrix projection;
  MatrixPerspectiveFovLH(projection, fov, aspect, zn, zf);

  // w is the view-space depth; z/w runs 0 at the near plane to 1 at the far one.
  const TVec4 near = Vec3Transform({0.0f, 0.0f, zn}, projection);
  EXPECT_FLOAT_EQ(near.w, zn);
  EXPECT_NEAR(near.z / near.w, 0.0f, 1e-6f);
  EXPECT_NEAR(Vec3TransformCoord({0.0f, 0.0f, zf}, projection).z, 1.0f, 1e-6f);

  // The frustum's top and right edges land on y = 1 and x = 1.
  const float halfHeight = 10.0f * std::tan(fov / 2.0f);
  const TVec3 corner = Vec3TransformCoord({halfHeight * aspect, halfHeight, 10.0f}, projection);
  EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
  EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
  ExpectVecNear(TransformPointProjected({halfHeight * aspect, halfHeight, 10.0f}, projection), corner, 1e-6f);
}

TEST(Matrix, TransformKeepsW) {
  TMatrix m = Translation(1.0f, 2.0f, 3.0f);
  m.m[1][3] = 0.5f;
  const TVec4 v = Vec3Transform({1.0f, 2.0f, 3.0f}, m);
  EXPECT_FLOAT_EQ(v.x, 2.0f);
  EXPECT_FLOAT_EQ(v.y, 4.0f);
  EXPECT_FLOAT_EQ(v.z, 6.0f);
  EXPECT_FLOAT_EQ(v.w, 2.0f);
  ExpectVecNear(Vec3TransformCoord({1.0f, 2.0f, 3.0f}, m), {1.0f, 2.0f, 3.0f}, 1e-6f);
}

TEST(Matrix, FromDirection) {
  TMatrix m = Translation(4.0f, 5.0f, 6.0f);
  m.m[0][3] = 9.0f;  // rows 0 to 2 are rewritten whole
  MatrixFromDirection({0.0f, 0.0f, 2.0f}, {0.0f, 3.0f, 0.0f}, m);
  ExpectMatrixNear(m, Translation(4.0f, 5.0f, 6.0f), 0.0f);

  // Left-handed: facing +x with y up puts the right-hand axis on -z.
  MatrixFromDirection({5.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, m);
  ExpectVecNear(m.GetRow(0), {0.0f, 0.0f, -1.0f}, 1e-6f);
  ExpectVecNear(m.GetRow(1), {0.0f, 1.0f, 0.0f}, 1e-6f);
  ExpectVecNear(m.GetRow(2), {1.0f, 0.0f, 0.0f}, 1e-6f);

  // An oblique direction gives an orthonormal, non-mirrored frame.
  const TVec3 forward{1.0f, -2.0f, 0.5f};
  MatrixFromDirection(forward, ChooseUpAxis(forward), m);
  const TVec3 x = m.GetRow(0), y = m.GetRow(1), z = m.GetRow(2);
  EXPECT_NEAR(Vec3Length(x), 1.0f, 1e-6f);
  EXPECT_NEAR(Vec3Length(y), 1.0f, 1e-6f);
  EXPECT_NEAR(Vec3Dot(x, y), 0.0f, 1e-6f);
  EXPECT_NEAR(Vec3Dot(z, Vec3Cross(x, y)), 1.0f, 1e-6f);
  EXPECT_NEAR(Vec3Dot(z, forward), Vec3Length(forward), 1e-5f);

  // Forward parallel to up leaves the two other axes zero.
  MatrixFromDirection({0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, m);
  EXPECT_EQ(m.GetRow(0), (TVec3{}));
  EXPECT_EQ(m.GetRow(1), (TVec3{}));
}

TEST(Matrix, ScaleKeepTranslationScalesAlongParentAxes) {
  TMatrix m = MatrixRotationAxis({0.0f, 1.0f, 0.0f}, kPi / 2.0f);
  m.SetRow(3, {10.0f, 20.0f, 30.0f});
  MatrixScaleKeepTranslation(m, {2.0f, 3.0f, 4.0f});
  EXPECT_EQ(m.GetRow(3), (TVec3{10.0f, 20.0f, 30.0f}));
  // (1, 0, 0) rotates onto -z, and then the z scale of 4 applies.
  ExpectVecNear(Vec3TransformCoord({1.0f, 0.0f, 0.0f}, m), {10.0f, 20.0f, 26.0f}, 1e-5f);
  ExpectVecNear(Vec3TransformCoord({0.0f, 1.0f, 0.0f}, m), {10.0f, 23.0f, 30.0f}, 1e-5f);
}

TEST(Quaternion, YawPitchRollMatchesRollThenPitchThenYaw) {
  const struct {
    float yaw, pitch, roll;
  } cases[] = {{0.3f, 0.0f, 0.0f}, {0.0f, 0.4f, 0.0f}, {0.0f, 0.0f, -0.5f}, {1.1f, -0.6f, 2.3f}, {-2.9f, 1.4f, 0.2f}};
  for (const auto& c : cases) {
    const TMatrix expected = MatrixRotationAxis({0, 0, 1}, c.roll) * MatrixRotationAxis({1, 0, 0}, c.pitch) *
                             MatrixRotationAxis({0, 1, 0}, c.yaw);
    ExpectMatrixNear(MatrixRotationYawPitchRoll(c.yaw, c.pitch, c.roll), expected, 1e-5f);
  }
  // Positive yaw turns +x towards -z, as Direct3D's rotation about Y does.
  ExpectVecNear(Vec3TransformCoord({1, 0, 0}, MatrixRotationYawPitchRoll(kPi / 2.0f, 0, 0)), {0, 0, -1}, 1e-6f);
}

TEST(Quaternion, MatrixRoundTripGivesQOrMinusQ) {
  // Cases for every branch: a positive trace, and each of x, y and z largest
  // (half turns and near half turns), including exact half turns with s = 1.
  TQuat cases[] = {
      {0.0f, 0.0f, 0.0f, 1.0f},   {0.1f, 0.2f, 0.3f, 0.9f},   {1.0f, 0.0f, 0.0f, 0.0f},
      {0.0f, 1.0f, 0.0f, 0.0f},   {0.0f, 0.0f, 1.0f, 0.0f},   {0.9f, 0.3f, -0.2f, 0.1f},
      {-0.2f, 0.95f, 0.1f, 0.05f}, {0.3f, -0.1f, -0.9f, 0.2f}, {0.5f, 0.5f, 0.5f, -0.5f},
  };
  for (TQuat& q : cases) {
    QuaternionNormalize(q);
    const TQuat back = QuaternionFromMatrix(MatrixFromQuaternion(q));
    const float sign = QuaternionDot(q, back) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(back.x, sign * q.x, 1e-5f) << q.x << " " << q.y << " " << q.z << " " << q.w;
    EXPECT_NEAR(back.y, sign * q.y, 1e-5f);
    EXPECT_NEAR(back.z, sign * q.z, 1e-5f);
    EXPECT_NEAR(back.w, sign * q.w, 1e-5f);
  }
}

TEST(Quaternion, MatrixFromQuaternionWritesEveryElement) {
  TMatrix m = MatrixFromQuaternion({0.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_EQ(m, g_identityMatrix);
  m = MatrixRotationAxis({1.0f, 0.0f, 0.0f}, kPi / 2.0f);
  // Pitch about x turns +y towards +z.
  ExpectVecNear(Vec3TransformCoord({0, 1, 0}, m), {0, 0, 1}, 1e-6f);
  EXPECT_EQ(m.GetRow(3), (TVec3{}));
  EXPECT_EQ(m.m[3][3], 1.0f);
}

TEST(Quaternion, NlerpTakesTheShorterArc) {
  const TQuat identity = {0.0f, 0.0f, 0.0f, 1.0f};
  // A turn of 270 degrees about z, the same rotation as -90 degrees: the blend
  // goes the short way, so the midpoint is -45 degrees, not 135.
  const TQuat b = {0.0f, 0.0f, std::sin(kPi * 0.75f), std::cos(kPi * 0.75f)};
  const TQuat half = QuaternionNlerp(identity, b, 0.5f);
  EXPECT_NEAR(half.z, -std::sin(kPi / 8.0f), 1e-5f);
  EXPECT_NEAR(half.w, std::cos(kPi / 8.0f), 1e-5f);

  const TQuat near = {0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)};
  const TQuat quarter = QuaternionNlerp(identity, near, 0.5f);
  EXPECT_NEAR(quarter.y, std::sin(0.15f), 1e-5f);
  EXPECT_NEAR(quarter.w, std::cos(0.15f), 1e-5f);
  EXPECT_NEAR(QuaternionNlerp(identity, near, 1.0f).y, near.y, 1e-6f);
}

TEST(Quaternion, LerpYawFollowsTheShorterArc) {
  const float deg = kPi / 180.0f;
  const struct {
    float a, b, t, expected;
  } cases[] = {
      // Only ends and midpoints: nlerp does not move at constant speed.
      {170.0f, -170.0f, 0.5f, 180.0f},  // across the back, not through 0
      {10.0f, 350.0f, 0.5f, 0.0f},
      {-170.0f, 170.0f, 0.5f, 180.0f},
      {0.0f, 90.0f, 0.5f, 45.0f},
      {30.0f, 60.0f, 0.0f, 30.0f},
      {30.0f, 60.0f, 1.0f, 60.0f},
      {170.0f, -170.0f, 1.0f, -170.0f},
      {-120.0f, 100.0f, 0.5f, 170.0f},
  };
  for (const auto& c : cases) {
    const float result = LerpYaw(c.a * deg, c.b * deg, c.t);
    ASSERT_FALSE(std::isnan(result));
    // Compared as angles: the formula may hand back an equivalent angle
    // outside (-pi, pi] (190 degrees for -170).
    const float difference = std::remainder(result - c.expected * deg, 2.0f * kPi);
    EXPECT_NEAR(difference, 0.0f, 1e-3f) << c.a << " -> " << c.b << " at " << c.t << " gave " << result / deg;
  }
}

}  // namespace
