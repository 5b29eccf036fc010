#include "core/Scalar.h"

#include <cmath>
#include <cstdint>

#include "platform/Clock.h"

float SqrtF(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
float SinF(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float CosF(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float FAbsF(float x) { return static_cast<float>(std::fabs(static_cast<double>(x))); }

float SmoothStep(float a, float b, float x) {
  if (x < a) {
    return 0.0f;
  }
  // Tested before dividing: a == b == x must give 1, not 0/0.
  if (x >= b) {
    return 1.0f;
  }
  const float t = (x - a) / (b - a);
  return t * t * (3.0f - 2.0f * t);
}

int32 TruncateClamped(float x, int32 low, int32 high) {
  // Compared in double, where every int32 is exact.
  const double t = std::trunc(double(x));
  if (!(t >= double(low))) {
    return low;
  }
  return t > double(high) ? high : int32(t);
}

int32 SaturatingAdd(int32 a, int32 b) {
  const int64 sum = int64(a) + int64(b);
  return sum < INT32_MIN ? INT32_MIN : (sum > INT32_MAX ? INT32_MAX : int32(sum));
}

namespace {

uint64 ReadStartTime() {
  static const uint64 startTime = platform::Milliseconds();
  return startTime;
}

// Takes the time during static initialisation, before the program entry, even
// when nothing has asked for it yet.
[[maybe_unused]] const uint64 g_startTimeAtLoad = ReadStartTime();

}  // namespace

uint64 ProgramStartTime() { return ReadStartTime(); }
