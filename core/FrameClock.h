#pragma once
// TFrameClock: the millisecond frame timer of the main loop and of the level
// states; the entity world keeps its fixed-step clock in the same record.
// Everything is unsigned 64-bit milliseconds of the system's tick counter: a
// kiosk left running for years never sees a count wrap (32 bits would wrap
// after about 49.7 days and freeze whatever times itself by the clock).
//
// The step is clamped to 1..66 ms: a stall (loading, a lost device, a system
// dialog) never moves animations and timers by more than 66 ms in one frame,
// and two frames within the same millisecond still advance by 1 ms.
//
//   TFrameClock clock;
//   clock.Start(platform::Milliseconds());
//   ... every frame: clock.Advance(platform::Milliseconds()); use clock.step ...
#include "core/Types.h"

class TFrameClock {
 public:
  static constexpr uint64 kMinStepMs = 1;
  static constexpr uint64 kMaxStepMs = 66;

  // Starts at the tick reading `ticks`: {ticks, 1, 0, 0.1}.
  void Start(uint64 ticks);

  // A new frame at the tick reading `ticks`: elapsed becomes the time since
  // the start, previous is moved so that elapsed - previous lies in 1..66,
  // and step is that difference in seconds.
  void Advance(uint64 ticks);

  uint64 start = 0;     // tick reading at Start
  uint64 elapsed = 1;   // ms since start, this frame
  uint64 previous = 0;  // ms since start, the frame before (after the clamp)
  float step = 0.1f;    // seconds, 0.001..0.066 after the first Advance
};
