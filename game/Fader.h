#pragma once
// TFader: the full-screen black fade. Its value runs from 0 (clear) to 1
// (black) toward a target at a fixed speed; the main loop reads the value and
// the target to decide when a state may change and how loud the sound is, and
// sets the target to fade out or in.
//
// The fade is one black quad over the whole target in clip space, whose alpha
// is the value; the main loop draws `quad` with the identity camera and the
// identity matrix while `current` is not 0.
#include "core/Types.h"
#include "media/QuadBatch.h"

class TFader {
 public:
  // Builds the quad; current = target = value. The main loop starts black
  // (speed 4, value 1).
  void Init(float fadeSpeed, float value);

  // Moves `current` toward `target` by speed × step seconds without passing
  // it, and recolours the quad when the value changed.
  void Update(float step);

  float current = 0.0f;  // opacity now, 0 clear to 1 black
  float target = 0.0f;   // the opacity it moves to
  float speed = 0.0f;    // opacity units per second
  TQuadBatch quad;       // one entry of one quad

  // Its material: a copy of the default "diffuse-quad-alpha", whose own
  // texture is plain white, so the quad shows its vertex colour.
  static TMaterial DefaultQuadMaterial();
};
