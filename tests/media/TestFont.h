#pragma once
// A small font for layout tests, with round numbers: cells 8 x 10, letter
// spacing 1, line spacing 2, space advance 4; every printable ASCII byte
// advances 5 except "-" (3), "W" (8) and "i" (2); the code 0xFFE9 (the byte
// 0xE9) advances 7; "?" is the fallback.
#include <cstring>

#include "media/FontFile.h"

namespace testfont {

inline TFontFile MakeFont(int32 wrapMode) {
  TFontFile font;
  font.textureName = "glyphs.png";
  font.cellWidth = 8;
  font.cellHeight = 10;
  font.columns = 16;
  font.rows = 8;
  font.letterSpacing = 1.0f;
  font.lineSpacing = 2.0f;
  font.spaceGlyph = {32, 4.0f};
  font.shaderValue = 0.5f;
  font.wrapMode = wrapMode;
  for (int32 code = 33; code <= 126; ++code) {
    float advance = 5.0f;
    if (code == '-') advance = 3.0f;
    if (code == 'W') advance = 8.0f;
    if (code == 'i') advance = 2.0f;
    if (code == '?') font.fallbackGlyph = font.glyphs.Count();
    font.glyphs.Append({uint16(code), advance});
  }
  font.glyphs.Append({0xFFE9, 7.0f});
  return font;
}

inline int32 Length(const char* text) { return int32(std::strlen(text)); }

}  // namespace testfont
