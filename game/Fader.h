#pragma once
// TFader: the full-screen black fade. Its value runs from 0 (clear) to 1
// (black) toward a target at a fixed speed; the main loop reads the value and
// the target to decide when a state may change and how loud the sound is, and
// sets the target to fade out or in.
//
// This holds the value alone; the black quad that shows it joins with the
// quad batch (the main loop's fade pass draws it while `current` is not 0).
#include "core/Types.h"

class TFader {
 public:
  // current = target = value; the main loop starts black (speed 4, value 1).
  void Init(float fadeSpeed, float value);

  // Moves `current` toward `target` by speed × step seconds without passing
  // it.
  void Update(float step);

  float current = 0.0f;  // opacity now, 0 clear to 1 black
  float target = 0.0f;   // the opacity it moves to
  float speed = 0.0f;    // opacity units per second
};
