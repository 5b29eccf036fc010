// One line of text rendered from a TrueType font into a coverage mask, for
// the generators that print words into their pictures (the title card, the
// training ground's page).
#pragma once

#include <vector>

#include "core/Types.h"

namespace databuild {

constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One line of text as coverage 0..1, with its size; rows from the top.
struct TTextMask {
  int32 width = 0;
  int32 height = 0;
  std::vector<float> coverage;
  float At(int32 x, int32 y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : coverage[size_t(y * width + x)];
  }
};

// Renders the text at that em height in pixels, kerned, with a pixel of
// margin round it. False (with a line on standard error) when the font
// cannot be read.
bool RenderLine(const char* ttfPath, float pixelHeight, const char* text, TTextMask& mask);

}  // namespace databuild
