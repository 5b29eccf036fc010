#pragma once
// Monotonic clocks: a high-resolution counter for timed sections and a
// millisecond clock for frame timing.
#include <cstdint>

namespace platform {

// Ticks of the high-resolution counter and their rate per second.
int64_t PerfCounter();
int64_t PerfFrequency();

// Milliseconds since an arbitrary start; 64 bits never wrap.
uint64_t Milliseconds();

void SleepMilliseconds(uint32_t milliseconds);

}  // namespace platform
