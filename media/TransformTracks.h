#pragma once
// Keyframe tracks of a scene node: position, scale and rotation keys at
// unsigned times in 1/256 of an animation frame (frame f is time f * 256).
//
// The key records are laid out exactly as a scene file stores them, so the
// scene loader copies a whole key array in one go.
#include "core/Array.h"
#include "core/Quaternion.h"
#include "core/Types.h"
#include "core/Vector.h"

struct TVectorKey {
  uint32 time = 0;
  TVec3 value;
};
static_assert(sizeof(TVectorKey) == 16, "vector keys are 16 bytes in scene files");

struct TRotationKey {
  uint32 time = 0;
  TQuat value;
};
static_assert(sizeof(TRotationKey) == 20, "rotation keys are 20 bytes in scene files");

// A camera's field-of-view key.
struct TFloatKey {
  uint32 time = 0;
  float value = 0.0f;
};
static_assert(sizeof(TFloatKey) == 8, "float keys are 8 bytes in scene files");

// The transform tracks evaluate to.
struct TTransform {
  TVec3 position;
  TVec3 scale{1.0f, 1.0f, 1.0f};
  TQuat rotation;
};

struct TTransformTracks {
  TArray<TVectorKey> positionKeys;
  TArray<TVectorKey> scaleKeys;
  TArray<TRotationKey> rotationKeys;

  // The transform at a time: an empty position track gives (0, 0, 0), an
  // empty scale track (1, 1, 1), an empty rotation track the identity.
  TTransform Evaluate(uint32 time) const;

  // The value of a position or scale track at a time; def when it is empty.
  static TVec3 SampleVector(const TArray<TVectorKey>& keys, uint32 time, const TVec3& def);
  // The value of a non-empty rotation track at a time (normalised lerp).
  static TQuat SampleRotation(const TArray<TRotationKey>& keys, uint32 time);

  // a moved toward b by weight: position and scale linearly, the rotation by
  // normalised linear interpolation along the shorter arc.
  static TTransform Blend(const TTransform& a, const TTransform& b, float weight);
};

// The value of a non-empty float key array (a camera's field of view) at a
// time.
float SampleFloatKeys(const TArray<TFloatKey>& keys, uint32 time);

// The index i of the key interval [i, i + 1] that holds time t, for a key
// array of at least two keys whose first key lies before t and whose last
// key lies after it. Every key type has a `time` member, so all of them
// share the one search.
template <typename TKey>
int32 FindKeyInterval(const TArray<TKey>& keys, uint32 t) {
  const int32 n = keys.Count() - 1;
  int32 lo = 0;
  int32 hi = n;
  while (lo < hi - 1) {
    const int32 mid = (lo + hi) / 2;
    if (keys[mid].time < t) {
      if (mid < n && t < keys[mid + 1].time) {
        return mid;
      }
      lo = mid;
    } else {
      if (mid > 0 && keys[mid - 1].time < t) {
        return mid - 1;
      }
      hi = mid;
    }
  }
  return lo;
}
