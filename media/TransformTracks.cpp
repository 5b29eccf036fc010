#include "media/TransformTracks.h"

#include "core/Memory.h"

namespace {

// The fraction of the way from key i to key i + 1 at time t, from the
// unsigned differences.
template <typename TKey>
float KeyFraction(const TArray<TKey>& keys, int32 i, uint32 t) {
  return float(t - keys[i].time) / float(keys[i + 1].time - keys[i].time);
}

// Samples a non-empty key array: the end keys hold beyond the ends, and
// between keys the two neighbours are mixed by `mix`. A time on an inner key
// gives that key's value exactly, not a lerp that rounds near it.
template <typename TKey, typename TMix>
auto SampleKeys(const TArray<TKey>& keys, uint32 t, TMix mix) -> decltype(keys[0].value) {
  const int32 count = keys.Count();
  if (count == 1 || t <= keys[0].time) {
    return keys[0].value;
  }
  if (t >= keys[count - 1].time) {
    return keys[count - 1].value;
  }
  const int32 i = FindKeyInterval(keys, t);
  if (t >= keys[i + 1].time) {
    return keys[i + 1].value;
  }
  return mix(keys[i].value, keys[i + 1].value, KeyFraction(keys, i, t));
}

}  // namespace

TVec3 TTransformTracks::SampleVector(const TArray<TVectorKey>& keys, uint32 time, const TVec3& def) {
  if (keys.Count() == 0) {
    return def;
  }
  return SampleKeys(keys, time, Vec3Lerp);
}

TQuat TTransformTracks::SampleRotation(const TArray<TRotationKey>& keys, uint32 time) {
  if (keys.Count() == 0) {
    return TQuat{};
  }
  return SampleKeys(keys, time, QuaternionNlerp);
}

TTransform TTransformTracks::Evaluate(uint32 time) const {
  TTransform transform;
  transform.rotation = SampleRotation(rotationKeys, time);
  transform.position = SampleVector(positionKeys, time, TVec3{0.0f, 0.0f, 0.0f});
  transform.scale = SampleVector(scaleKeys, time, TVec3{1.0f, 1.0f, 1.0f});
  return transform;
}

TTransform TTransformTracks::Blend(const TTransform& a, const TTransform& b, float weight) {
  TTransform blended;
  blended.position = Vec3Lerp(a.position, b.position, weight);
  blended.scale = Vec3Lerp(a.scale, b.scale, weight);
  blended.rotation = QuaternionNlerp(a.rotation, b.rotation, weight);
  return blended;
}

float SampleFloatKeys(const TArray<TFloatKey>& keys, uint32 time) {
  if (!Check(keys.Count() > 0)) {
    return 0.0f;
  }
  return SampleKeys(keys, time, [](float a, float b, float f) { return a + (b - a) * f; });
}
