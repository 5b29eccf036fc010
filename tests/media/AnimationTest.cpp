// Keyframe sampling, blending and the skinning loop.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Matrix.h"
#include "core/Memory.h"
#include "core/Quaternion.h"
#include "media/MeshVertex.h"
#include "media/SkinnedMesh.h"
#include "media/TransformTracks.h"

namespace {

TVectorKey VectorKey(uint32 time, float x, float y, float z) {
  TVectorKey key;
  key.time = time;
  key.value = TVec3{x, y, z};
  return key;
}

TRotationKey RotationKey(uint32 time, const TQuat& q) {
  TRotationKey key;
  key.time = time;
  key.value = q;
  return key;
}

TQuat AboutZ(float angle) { return TQuat{0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)}; }

void ExpectVec(const TVec3& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

TEST(TrackSampling, PositionsAtBetweenAndBeyondKeys) {
  TArray<TVectorKey> keys;
  keys.Append(VectorKey(0, 0, 0, 0));
  keys.Append(VectorKey(256, 2, 0, 0));
  keys.Append(VectorKey(512, 2, 4, 0));
  struct {
    uint32 time;
    TVec3 expected;
  } const cases[] = {
      {0, {0, 0, 0}},   {128, {1, 0, 0}}, {256, {2, 0, 0}},       {384, {2, 2, 0}},
      {512, {2, 4, 0}}, {1000, {2, 4, 0}}, {0xFFFFFFFFu, {2, 4, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    const TVec3 v = TTransformTracks::SampleVector(keys, c.time, TVec3{});
    ExpectVec(v, c.expected.x, c.expected.y, c.expected.z);
  }
}

// Key arrays before, between and beyond their first and last keys are
// covered with the scene tests; here the search over many keys and a single
// key.
TEST(TrackSampling, ManyKeysAndASingleKey) {
  // Many keys: the search finds the right interval everywhere.
  TArray<TVectorKey> ramp;
  for (uint32 i = 0; i < 37; ++i) {
    ramp.Append(VectorKey(i * 100, float(i), 0, 0));
  }
  for (uint32 t = 0; t <= 3600; t += 25) {
    EXPECT_NEAR(TTransformTracks::SampleVector(ramp, t, TVec3{}).x, float(t) / 100.0f, 1e-4f) << t;
  }

  TArray<TVectorKey> single;
  single.Append(VectorKey(300, 7, 8, 9));
  ExpectVec(TTransformTracks::SampleVector(single, 0, TVec3{}), 7, 8, 9);
  ExpectVec(TTransformTracks::SampleVector(single, 9000, TVec3{}), 7, 8, 9);
}

TEST(TrackSampling, EmptyTracksGiveTheRestPose) {
  TTransformTracks tracks;
  const TTransform rest = tracks.Evaluate(1234);
  ExpectVec(rest.position, 0, 0, 0);
  ExpectVec(rest.scale, 1, 1, 1);
  EXPECT_EQ(rest.rotation.w, 1.0f);
  EXPECT_EQ(rest.rotation.x, 0.0f);

  tracks.scaleKeys.Append(VectorKey(0, 1, 1, 1));
  tracks.scaleKeys.Append(VectorKey(100, 3, 1, 5));
  ExpectVec(tracks.Evaluate(50).scale, 2, 1, 3);
}

TEST(TrackSampling, RotationsByNormalisedLerp) {
  TArray<TRotationKey> keys;
  keys.Append(RotationKey(0, AboutZ(0.0f)));
  keys.Append(RotationKey(100, AboutZ(1.5707964f)));
  const TQuat half = TTransformTracks::SampleRotation(keys, 50);
  // Halfway between two quaternions, renormalised: a 45 degree turn.
  EXPECT_NEAR(half.z, std::sin(0.39269908f), 1e-5f);
  EXPECT_NEAR(half.w, std::cos(0.39269908f), 1e-5f);

  // q and -q are the same rotation: the blend takes no detour through others.
  const TQuat q = AboutZ(0.5f);
  TArray<TRotationKey> same;
  same.Append(RotationKey(0, q));
  same.Append(RotationKey(100, TQuat{-q.x, -q.y, -q.z, -q.w}));
  for (uint32 t : {25u, 50u, 75u}) {
    const TQuat r = TTransformTracks::SampleRotation(same, t);
    EXPECT_NEAR(std::fabs(QuaternionDot(r, q)), 1.0f, 1e-5f) << t;
  }
}

TEST(TrackSampling, FloatKeys) {
  TArray<TFloatKey> keys;
  keys.Append(TFloatKey{100, 1.0f});
  keys.Append(TFloatKey{200, 2.0f});
  keys.Append(TFloatKey{400, 0.0f});
  EXPECT_FLOAT_EQ(SampleFloatKeys(keys, 0), 1.0f);
  EXPECT_FLOAT_EQ(SampleFloatKeys(keys, 150), 1.5f);
  EXPECT_FLOAT_EQ(SampleFloatKeys(keys, 200), 2.0f);
  EXPECT_FLOAT_EQ(SampleFloatKeys(keys, 300), 1.0f);
  EXPECT_FLOAT_EQ(SampleFloatKeys(keys, 5000), 0.0f);
}

TEST(TrackBlending, WeightsMoveTowardTheSecondTransform) {
  TTransform a;
  a.position = TVec3{0, 0, 0};
  a.scale = TVec3{1, 1, 1};
  a.rotation = AboutZ(0.0f);
  TTransform b;
  b.position = TVec3{4, -2, 8};
  b.scale = TVec3{3, 1, 1};
  b.rotation = AboutZ(1.0f);

  const TTransform none = TTransformTracks::Blend(a, b, 0.0f);
  ExpectVec(none.position, 0, 0, 0);
  EXPECT_NEAR(none.rotation.w, 1.0f, 1e-6f);
  const TTransform all = TTransformTracks::Blend(a, b, 1.0f);
  ExpectVec(all.position, 4, -2, 8);
  ExpectVec(all.scale, 3, 1, 1);
  EXPECT_NEAR(all.rotation.z, b.rotation.z, 1e-6f);
  const TTransform quarter = TTransformTracks::Blend(a, b, 0.25f);
  ExpectVec(quarter.position, 1, -0.5f, 2);
  ExpectVec(quarter.scale, 1.5f, 1, 1);
  const float length = std::sqrt(QuaternionDot(quarter.rotation, quarter.rotation));
  EXPECT_NEAR(length, 1.0f, 1e-6f);
}

namespace {

// A two-bone arm along y: bone 0 at the origin, bone 1 (the forearm) at
// (0, 1, 0). Bone-space positions are made from that bind pose.
struct TTwoBoneArm {
  TMatrix bind[2];
  TMatrix bindInverse[2];

  TTwoBoneArm() {
    bind[0] = g_identityMatrix;
    bind[1] = g_identityMatrix;
    bind[1].SetRow(3, TVec3{0, 1, 0});
    for (int b = 0; b < 2; ++b) {
      MatrixInverse(bindInverse[b], bind[b]);
    }
  }

  TSkinVertex Vertex(const TVec3& position, const TVec3& normal, float weight0, float weight1) const {
    TSkinVertex skin;
    int32 slot = 0;
    const float weights[2] = {weight0, weight1};
    for (int32 b = 0; b < 2; ++b) {
      if (weights[b] == 0.0f) {
        continue;
      }
      TSkinInfluence& influence = skin.influences[slot++];
      influence.bone = b;
      influence.weight = weights[b];
      influence.position = Vec3TransformCoord(position, bindInverse[b]);
      TMatrix rotation = bindInverse[b];
      rotation.SetRow(3, TVec3{});
      influence.normal = Vec3TransformCoord(normal, rotation);
    }
    return skin;
  }
};

}  // namespace

TEST(Skinning, TwoBoneBendMatchesHandComputedPositions) {
  const TTwoBoneArm arm;
  TSkinVertex skin[4] = {
      arm.Vertex({0, 0.5f, 0}, {1, 0, 0}, 1.0f, 0.0f),  // upper arm only
      arm.Vertex({0, 2, 0}, {1, 0, 0}, 0.0f, 1.0f),     // forearm tip
      arm.Vertex({0, 1.5f, 0}, {1, 0, 0}, 0.5f, 0.5f),  // shared
      TSkinVertex{},                                    // no influence at all
  };
  // Bend the forearm 90 degrees about z at its joint; the skin node stays
  // where it was bound, so bone matrix = bone world.
  TMatrix forearm = MatrixFromQuaternion(AboutZ(1.5707964f));
  forearm.SetRow(3, TVec3{0, 1, 0});
  TMatrix boneMatrices[2];
  TMatrix boneRotations[2];
  ComputeBoneMatrices(g_identityMatrix, g_identityMatrix, g_identityMatrix, boneMatrices[0], boneRotations[0]);
  ComputeBoneMatrices(forearm, g_identityMatrix, g_identityMatrix, boneMatrices[1], boneRotations[1]);

  TVertWithNorm out[4] = {};
  for (TVertWithNorm& v : out) {
    v.color = 0xFF123456u;
    v.u = 0.25f;
  }
  SkinVertices(skin, 4, boneMatrices, boneRotations, 2, out, 4);

  // A quarter turn about z takes (x, y) to (-y, x) in row-vector terms.
  ExpectVec(VertPosition(out[0]), 0, 0.5f, 0);
  ExpectVec(VertNormal(out[0]), 1, 0, 0);
  ExpectVec(VertPosition(out[1]), -1, 1, 0);
  ExpectVec(VertNormal(out[1]), 0, 1, 0);
  ExpectVec(VertPosition(out[2]), -0.25f, 1.25f, 0);
  // Normals are blended, not renormalised.
  ExpectVec(VertNormal(out[2]), 0.5f, 0.5f, 0);
  ExpectVec(VertPosition(out[3]), 0, 0, 0);
  ExpectVec(VertNormal(out[3]), 0, 0, 0);
  for (const TVertWithNorm& v : out) {
    EXPECT_EQ(v.color, 0xFF123456u);
    EXPECT_EQ(v.u, 0.25f);
  }
}

TEST(Skinning, BonesThatHaveNotMovedKeepTheBindPose) {
  const TTwoBoneArm arm;
  // The whole arm moved and turned, with the skin node: the skinned
  // vertices, in the skin node's space, are the bind positions again.
  TMatrix skinWorld = MatrixFromQuaternion(AboutZ(0.7f));
  skinWorld.SetRow(3, TVec3{5, -3, 2});
  TMatrix skinInverse;
  TMatrix rotationInverse;
  MatrixInverse(skinInverse, skinWorld);
  TMatrix rotation = skinWorld;
  rotation.SetRow(3, TVec3{});
  MatrixInverse(rotationInverse, rotation);
  TMatrix boneMatrices[2];
  TMatrix boneRotations[2];
  for (int b = 0; b < 2; ++b) {
    ComputeBoneMatrices(arm.bind[b] * skinWorld, skinInverse, rotationInverse, boneMatrices[b], boneRotations[b]);
  }
  const TSkinVertex skin = arm.Vertex({0.3f, 1.2f, -0.4f}, {0, 0, 1}, 0.5f, 0.5f);
  TVertWithNorm out{};
  SkinVertices(&skin, 1, boneMatrices, boneRotations, 2, &out, 1);
  ExpectVec(VertPosition(out), 0.3f, 1.2f, -0.4f);
  ExpectVec(VertNormal(out), 0, 0, 1);
}

TEST(Skinning, StaysInsideItsArrays) {
  TMatrix identity[1] = {g_identityMatrix};
  TSkinVertex skin[3];
  for (TSkinVertex& s : skin) {
    s.influences[0].bone = 0;
    s.influences[0].weight = 1.0f;
    s.influences[0].position = TVec3{1, 2, 3};
  }
  skin[1].influences[0].bone = 7;  // past the bone list: skipped
  TVertWithNorm out[3] = {};
  out[2].x = 42.0f;
  g_assertFailed = 0;
  SkinVertices(skin, 3, identity, identity, 1, out, 2);  // room for two only
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  ExpectVec(VertPosition(out[0]), 1, 2, 3);
  ExpectVec(VertPosition(out[1]), 0, 0, 0);
  EXPECT_EQ(out[2].x, 42.0f);
}
