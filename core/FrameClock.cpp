#include "core/FrameClock.h"

#include <algorithm>

void TFrameClock::Start(uint64 ticks) {
  start = ticks;
  elapsed = 1;
  previous = 0;
  step = 0.1f;
}

void TFrameClock::Advance(uint64 ticks) {
  // A reading before the start (a caller's stale tick) counts as the start.
  const uint64 now = ticks > start ? ticks - start : 0;
  // The signed difference: a frame that reads the clock earlier than the last
  // one (the first frame comes in the start's own millisecond, where elapsed
  // is already 1) is a short step. Clamping the difference instead of
  // `previous` itself keeps the comparison away from values below 66, where
  // now - 66 would go below zero.
  const int64 delta = std::clamp(static_cast<int64>(now - elapsed), static_cast<int64>(kMinStepMs),
                                 static_cast<int64>(kMaxStepMs));
  previous = now - static_cast<uint64>(delta);
  elapsed = now;
  step = static_cast<float>(delta) / 1000.0f;
}
