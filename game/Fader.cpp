#include "game/Fader.h"

#include <algorithm>

void TFader::Init(float fadeSpeed, float value) {
  current = value;
  target = value;
  speed = fadeSpeed;
}

void TFader::Update(float step) {
  if (target > current) {
    current = std::min(current + speed * step, target);
  } else if (target < current) {
    current = std::max(current - speed * step, target);
  }
}
