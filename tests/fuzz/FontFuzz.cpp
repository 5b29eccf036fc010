// libFuzzer target: a font file's bytes, whole (version word first), parsed
// the way TResFont::Load parses them, then used the way the game uses a
// font: texts laid out at several widths and scales (the input's own bytes
// among them, for high bytes and colour codes), and every glyph's cell
// placed on the texture the font was checked against.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Log.h"
#include "media/FontFile.h"
#include "media/TextLayout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CloseLogFile();
  return 0;
}

namespace {

void LayOut(const TFontFile& font, const char* text, int32 n) {
  static const float kWidths[] = {0.0f, 37.5f, 320.0f, 10000.0f};
  static const float kScales[] = {0.4f, 1.0f, 3.0f};
  TTextLines lines;
  for (float width : kWidths) {
    for (float scale : kScales) {
      LayoutTextLines(font, text, n, width, scale, lines);
      for (int32 k = 0; k < lines.count; ++k) {
        const TTextLine& line = lines.lines[k];
        // Every line lies inside the text, and its codes inside the line.
        if (line.start < 0 || line.length < 0 || line.start + line.length > n || line.codeCount < 0 ||
            line.codeCount > TTextLine::kMaxCodes) {
          __builtin_trap();
        }
        for (int32 c = 0; c < line.codeCount; ++c) {
          if (line.codes[c].offset < 0 || line.codes[c].offset >= line.length) {
            __builtin_trap();
          }
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 0x7fffffff) {
    return 0;
  }
  TFontFile font;
  TString problem;
  if (!ParseFontFile(data + 4, int32(size - 4), font, problem)) {
    return 0;
  }
  // The glyph cells of a font that fits its texture stay on it.
  const int32 textureSizes[][2] = {{256, 256}, {512, 1024}, {4096, 4096}};
  for (const auto& texture : textureSizes) {
    if (!FontFitsTexture(font, texture[0], texture[1], problem)) {
      continue;
    }
    const int64_t cells = int64_t(font.columns) * int64_t(font.rows);
    for (int32 k = 0; k < font.glyphs.Count(); ++k) {
      const int64_t cell = k % cells;
      const int64_t right = int64_t(font.cellWidth) * (cell % font.columns) + int64_t(font.glyphs[k].advance);
      const int64_t bottom = int64_t(font.cellHeight) * (cell / font.columns + 1);
      if (k >= cells || right > texture[0] || bottom > texture[1]) {
        __builtin_trap();
      }
    }
  }
  for (int32 code = 0; code < 0x10000; code += 97) {
    const int32 index = font.FindGlyphIndex(uint16(code));
    if (index >= font.glyphs.Count()) {
      __builtin_trap();
    }
  }
  static const char* const kTexts[] = {
      "Enter continue code", "[Cff0000]Red[C00ff00] and green, then a long wordwithouthyphenation",
      "a\nb\n\n  spaced   out  ", "\xE9t\xE9 \xFF\x80"};
  for (const char* text : kTexts) {
    LayOut(font, text, int32(std::strlen(text)));
  }
  const int32 own = size > 2000 ? 2000 : int32(size);
  LayOut(font, reinterpret_cast<const char*>(data), own);
  return 0;
}
