/*
 * Turns one line of text into a coverage mask in two passes over the characters: the first adds up
 * advances and kerning to size the mask, the second rasterises each glyph at a running pen
 * position. Both passes must advance the pen identically, or the text no longer fits its mask.
 */
#include "tools/content/TextLine.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace databuild {

bool RenderLine(const char* ttfPath, float pixelHeight, const char* text, TTextMask& mask) {
  std::ifstream in(ttfPath, std::ios::binary);
  // The font info keeps pointers into these bytes, so they must outlive every stbtt call below.
  const std::vector<uint8> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (ttf.empty() || stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)) == 0) {
    std::fprintf(stderr, "build-data: cannot read the font %s\n", ttfPath);
    return false;
  }
  const float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  float width = 0.0f;
  for (const char* c = text; *c != '\0'; ++c) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, *c, &advance, &bearing);
    width += float(advance) * scale + (c[1] != '\0' ? float(stbtt_GetCodepointKernAdvance(&info, c[0], c[1])) * scale : 0.0f);
  }
  mask.width = int32(std::ceil(width)) + 2;
  mask.height = int32(std::ceil(float(ascent - descent) * scale)) + 2;
  // Clears whatever a reused mask held; an empty text leaves a blank mask two pixels wide and
  // still succeeds.
  mask.coverage.assign(size_t(mask.width * mask.height), 0.0f);
  const int32 baseline = int32(std::ceil(float(ascent) * scale));
  float x = 1.0f;
  for (const char* c = text; *c != '\0'; ++c) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&info, *c, scale, scale, &x0, &y0, &x1, &y1);
    const int32 w = x1 - x0;
    const int32 h = y1 - y0;
    // A space has an empty box: nothing is drawn, but the pen still moves on.
    if (w > 0 && h > 0) {
      std::vector<uint8> glyph(size_t(w * h));
      stbtt_MakeCodepointBitmap(&info, glyph.data(), w, h, w, scale, scale, *c);
      for (int32 gy = 0; gy < h; ++gy) {
        for (int32 gx = 0; gx < w; ++gx) {
          // Only the drawn position is rounded; x keeps its fraction, so rounding errors don't add
          // up along the line.
          const int32 px = int32(std::lround(x)) + x0 + gx;
          // y0 counts from the baseline and is negative above it: baseline 28 and y0 -20 start the
          // glyph at row 9.
          const int32 py = 1 + baseline + y0 + gy;
          if (px >= 0 && py >= 0 && px < mask.width && py < mask.height) {
            float& cell = mask.coverage[size_t(py * mask.width + px)];
            // Neighbouring glyph boxes can overlap, so the larger coverage wins and an empty
            // corner erases nothing.
            cell = std::max(cell, float(glyph[size_t(gy * w + gx)]) / 255.0f);
          }
        }
      }
    }
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, *c, &advance, &bearing);
    x += float(advance) * scale + (c[1] != '\0' ? float(stbtt_GetCodepointKernAdvance(&info, c[0], c[1])) * scale : 0.0f);
  }
  return true;
}

}  // namespace databuild
