#include "core/FrameClock.h"

#include <algorithm>

void TFrameClock::Start(uint32 ticks) {
  start = ticks;
  elapsed = 1;
  previous = 0;
  step = 0.1f;
}

void TFrameClock::Advance(uint32 ticks) {
  const uint32 now = ticks - start;
  // The signed difference: right across the counter's wrap, and a frame that
  // reads the clock earlier than the last one (the first frame comes in the
  // start's own millisecond, where elapsed is already 1) is a short step, not
  // almost a whole wrap. Clamping the difference instead of `previous` itself
  // keeps the comparison away from values below 66, where now - 66 would wrap.
  const int32 delta = std::clamp(static_cast<int32>(now - elapsed), static_cast<int32>(kMinStepMs),
                                 static_cast<int32>(kMaxStepMs));
  previous = now - static_cast<uint32>(delta);
  elapsed = now;
  step = static_cast<float>(delta) / 1000.0f;
}
