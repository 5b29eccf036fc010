/*
 * Reads the steady clock in nanoseconds or milliseconds; both counts share one origin and never go
 * back.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {

int64_t PerfCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Must match the nanosecond cast in PerfCounter: 1500000 ticks are 1.5 ms.
int64_t PerfFrequency() { return 1000000000; }

uint64_t Milliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepMilliseconds(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace platform
