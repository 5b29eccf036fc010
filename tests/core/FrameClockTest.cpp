#include <gtest/gtest.h>

#include "core/FrameClock.h"

namespace {

TEST(FrameClock, StartsAtATenthOfASecond) {
  TFrameClock clock;
  clock.Start(5000);
  EXPECT_EQ(clock.start, 5000u);
  EXPECT_EQ(clock.elapsed, 1u);
  EXPECT_EQ(clock.previous, 0u);
  EXPECT_FLOAT_EQ(clock.step, 0.1f);
}

TEST(FrameClock, StepLiesIn1To66Milliseconds) {
  // Some clocks start near 2^32 ms, where a 32-bit count would wrap after
  // 49.7 days: the 64-bit count goes on.
  const struct {
    const char* what;
    uint64 start;
    uint64 lastElapsed;  // elapsed of the frame before
    uint64 ticks;        // the counter's reading now
    uint64 elapsed;
    uint64 stepMs;
  } cases[] = {
      {"same millisecond", 1000, 500, 1500, 500, 1},
      {"1 ms", 1000, 500, 1501, 501, 1},
      {"16 ms", 1000, 500, 1516, 516, 16},
      {"66 ms", 1000, 500, 1566, 566, 66},
      {"67 ms", 1000, 500, 1567, 567, 66},
      {"a 5-second stall", 1000, 500, 6500, 5500, 66},
      {"early frames, now below 66", 1000, 5, 1010, 10, 5},
      // The clock starts at elapsed 1: a first frame in the start's own
      // millisecond is the shortest step, not a wrap.
      {"first frame, start's millisecond", 1000, 1, 1000, 0, 1},
      {"a reading 5 ms behind the last", 1000, 500, 1495, 495, 1},
      {"counter past 2^32, 16 ms", 0xFFFFFFF0u, 8, 0x100000008u, 24, 16},
      {"counter past 2^32, 0 ms", 0xFFFFFFF0u, 16, 0x100000000u, 16, 1},
      {"counter past 2^32, 67 ms", 0xFFFFFFF0u, 8, 0x10000003Bu, 75, 66},
      {"elapsed past 2^32, 10 ms", 100, 0xFFFFFFFAu, 0x100000068u, 0x100000004u, 10},
      {"elapsed past 2^32, 1 ms", 100, 0xFFFFFFFFu, 0x100000064u, 0x100000000u, 1},
      {"elapsed past 2^32, 66 ms", 100, 0xFFFFFFC0u, 0x100000066u, 0x100000002u, 66},
      {"elapsed past 2^32, 67 ms", 100, 0xFFFFFFBFu, 0x100000066u, 0x100000002u, 66},
      {"a reading before the start", 1000, 500, 900, 0, 1},
  };
  for (const auto& test : cases) {
    TFrameClock clock;
    clock.Start(test.start);
    clock.elapsed = test.lastElapsed;
    clock.Advance(test.ticks);
    EXPECT_EQ(clock.elapsed, test.elapsed) << test.what;
    EXPECT_EQ(clock.elapsed - clock.previous, test.stepMs) << test.what;
    EXPECT_FLOAT_EQ(clock.step, static_cast<float>(test.stepMs) / 1000.0f) << test.what;
  }
}

}  // namespace
