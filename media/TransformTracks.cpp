#include "media/TransformTracks.h"

namespace {

// The fraction of the way from key i to key i + 1 at time t, from the
// unsigned differences.
template <typename TKey>
float KeyFraction(const TArray<TKey>& keys, int32 i, uint32 t) {
  return float(t - keys[i].time) / float(keys[i + 1].time - keys[i].time);
}

}  // namespace

TVec3 TTransformTracks::SampleVector(const TArray<TVectorKey>& keys, uint32 time, const TVec3& def) {
  const int32 count = keys.Count();
  if (count == 0) {
    return def;
  }
  if (count == 1 || time <= keys[0].time) {
    return keys[0].value;
  }
  if (time >= keys[count - 1].time) {
    return keys[count - 1].value;
  }
  const int32 i = FindKeyInterval(keys, time);
  return Vec3Lerp(keys[i].value, keys[i + 1].value, KeyFraction(keys, i, time));
}

TQuat TTransformTracks::SampleRotation(const TArray<TRotationKey>& keys, uint32 time) {
  const int32 count = keys.Count();
  if (count == 0) {
    return TQuat{};
  }
  if (count == 1 || time <= keys[0].time) {
    return keys[0].value;
  }
  if (time >= keys[count - 1].time) {
    return keys[count - 1].value;
  }
  const int32 i = FindKeyInterval(keys, time);
  return QuaternionNlerp(keys[i].value, keys[i + 1].value, KeyFraction(keys, i, time));
}

TTransform TTransformTracks::Evaluate(uint32 time) const {
  TTransform transform;
  if (rotationKeys.Count() > 0) {
    transform.rotation = SampleRotation(rotationKeys, time);
  }
  transform.position = SampleVector(positionKeys, time, TVec3{0.0f, 0.0f, 0.0f});
  transform.scale = SampleVector(scaleKeys, time, TVec3{1.0f, 1.0f, 1.0f});
  return transform;
}
