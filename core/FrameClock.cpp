#include "core/FrameClock.h"

void TFrameClock::Start(uint32 ticks) {
  start = ticks;
  elapsed = 1;
  previous = 0;
  step = 0.1f;
}

void TFrameClock::Advance(uint32 ticks) {
  const uint32 now = ticks - start;
  // Modular difference: right across the counter's wrap. Clamping the
  // difference instead of `previous` itself keeps the comparison away from
  // values below 66, where now - 66 would wrap.
  uint32 delta = now - elapsed;
  if (delta > kMaxStepMs) {
    delta = kMaxStepMs;
  }
  if (delta < kMinStepMs) {
    delta = kMinStepMs;
  }
  previous = now - delta;
  elapsed = now;
  step = static_cast<float>(delta) / 1000.0f;
}
