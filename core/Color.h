#pragma once
// TColor: four float channels, each 0..1. Quads, fonts and vertices take
// colours as 32-bit ARGB words (alpha in the top byte); this converts both ways.
#include "core/Types.h"

struct TColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  TColor() = default;
  TColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
  // Each byte of the word divided by 255.
  explicit TColor(uint32 argb);

  // Each channel times 255, truncated toward zero, its low 8 bits packed as
  // A << 24 | R << 16 | G << 8 | B. Channels outside 0..1 are not clamped:
  // their low 8 bits wrap (1.5 packs as 126).
  uint32 ToARGB() const;

  static TColor Lerp(const TColor& a, const TColor& b, float t);
};
