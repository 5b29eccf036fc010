#include "media/TextLayout.h"

#include <cstdio>
#include <cstring>

#include "core/Memory.h"

namespace {

constexpr int32 kCodeBytes = TTextColourCode::kBytes;

// The line being built and what LayoutTextLines needs to know about the font.
struct TLineBuilder {
  const TFontFile& font;
  const char* text;
  int32 n;
  float scale;
  float spacing;  // scaled letter spacing

  float Advance(int32 i) const { return scale * font.FindGlyph(GlyphCodeOfByte(text[i])).advance; }

  // Index of the byte before the recorded code whose "]" is at i, or i itself
  // when no recorded code ends there.
  static int32 SkipCodeEndingAt(const TTextLine& line, int32 i) {
    return line.CodeEndingAt(i - line.start) >= 0 ? i - kCodeBytes : i;
  }

  // Takes bytes from i back to keep + 1 off the line's width (codes cost
  // nothing and are jumped over whole).
  void TakeBack(TTextLine& line, float& width, int32 i, int32 keep) const {
    while (i > keep) {
      const int32 before = SkipCodeEndingAt(line, i);
      if (before != i) {
        i = before;
        continue;
      }
      width -= Advance(i) + spacing;
      --i;
    }
  }

  // Hyphenates a line that has no word end: "-" goes after the longest part
  // of the word that fits with it (at least the line's first byte). Gives the
  // index of the last byte kept.
  int32 Hyphenate(TTextLine& line, float& width, float available, int32 i) const {
    line.hyphenated = 1;
    width += scale * font.FindGlyph('-').advance + spacing;
    for (;;) {
      const int32 before = SkipCodeEndingAt(line, i);
      if (before != i) {
        if (before < line.start) {
          return i;  // a code that opens the line stays whole
        }
        i = before;
        continue;
      }
      if (width <= available || i <= line.start) {
        return i;
      }
      width -= Advance(i) + spacing;
      --i;
    }
  }

  // The last non-space byte before the last space at or before i on the
  // line; before the line's start when the line has no such word end.
  int32 FindWordEnd(const TTextLine& line, int32 i) const {
    while (i >= line.start && text[i] != ' ') {
      --i;
    }
    while (i >= line.start && text[i] == ' ') {
      --i;
    }
    return i;
  }

  int32 SkipSpaces(int32 i) const {
    if (font.wrapMode == TFontFile::kWrapWords) {
      while (i < n && text[i] == ' ') {
        ++i;
      }
    }
    return i;
  }

  // Fills the line from its start. True when the text ended on it; false
  // when a newline or a break ended it, with next the index the following
  // line starts at (before dropped spaces).
  bool FillLine(TTextLine& line, float available, int32& next) const {
    float width = 0.0f;
    int32 i = line.start;
    while (i < n) {
      const char c = text[i];
      if (c == '\n') {
        line.length = i - line.start;
        line.width = width - spacing > 0.0f ? width - spacing : 0.0f;
        next = i + 1;
        return false;
      }
      uint32 value = 0;
      if (ParseColourCode(text, n, i, value)) {
        // Six codes a line: the bytes of a seventh after its "[" are laid out
        // as glyphs.
        if (line.codeCount < TTextLine::kMaxCodes) {
          line.codes[line.codeCount].offset = i - line.start;
          line.codes[line.codeCount].color = value | 0xFF000000u;
          ++line.codeCount;
          i += kCodeBytes;
        } else {
          ++i;
        }
        continue;
      }
      width += Advance(i);
      if (width <= available) {
        width += spacing;
        ++i;
        continue;
      }
      // Overflow: break the line after the last word that fits, or hyphenate
      // a word longer than the line; in character wrap, before this byte.
      int32 last = 0;  // the last byte kept
      if (font.wrapMode != TFontFile::kWrapWords) {
        last = i - 1 > line.start ? i - 1 : line.start;
        TakeBack(line, width, i, last);
      } else {
        last = FindWordEnd(line, i);
        if (last >= line.start) {
          TakeBack(line, width, i, last);
        } else {
          last = Hyphenate(line, width, available, i);
        }
      }
      line.length = last - line.start + 1;
      line.width = width;
      // Codes past the cut are read again at the start of the next line.
      while (line.codeCount > 0 && line.codes[line.codeCount - 1].offset >= line.length) {
        --line.codeCount;
      }
      next = last + 1;
      return false;
    }
    line.length = n - line.start;
    line.width = width - spacing > 0.0f ? width - spacing : 0.0f;
    return true;
  }
};

}  // namespace

int32 TTextLine::CodeEndingAt(int32 offset) const {
  for (int32 k = 0; k < codeCount; ++k) {
    if (codes[k].offset + kCodeBytes - 1 == offset) {
      return k;
    }
  }
  return -1;
}

void TTextBox::SetAnchor(int32 anchor, const TVec2& point) {
  minX = maxX = point.x;
  minY = maxY = point.y;
  if (anchor < 0 || anchor > 8) {
    return;
  }
  static const int32 kAlignX[3] = {ALIGN_RIGHT, ALIGN_CENTRE_X, ALIGN_LEFT};
  static const int32 kAlignY[3] = {ALIGN_BOTTOM, ALIGN_CENTRE_Y, ALIGN_TOP};
  alignX = kAlignX[anchor % 3];
  alignY = kAlignY[anchor / 3];
}

bool ParseColourCode(const char* text, int32 n, int32 i, uint32& value) {
  if (text[i] != '[' || i + kCodeBytes - 1 >= n || text[i + 1] != 'C' || text[i + kCodeBytes - 1] != ']') {
    return false;
  }
  char code[kCodeBytes + 1];
  std::memcpy(code, text + i, kCodeBytes);
  code[kCodeBytes] = 0;
  unsigned int parsed = 0;
  if (std::sscanf(code, "[C%x]", &parsed) != 1) {
    return false;
  }
  value = parsed;
  return true;
}

void LayoutTextLines(const TFontFile& font, const char* text, int32 n, float width, float scale, TTextLines& lines) {
  lines.count = 0;
  const TLineBuilder builder{font, text, n, scale, scale * font.letterSpacing};
  const float narrowest = scale * (2.0f * float(font.cellHeight) + font.letterSpacing);
  const float available = width > narrowest ? width : narrowest;

  int32 i = builder.SkipSpaces(0);
  if (i >= n) {
    return;
  }
  for (;;) {
    if (!Check(lines.count < TTextLines::kMaxLines)) {
      return;
    }
    TTextLine& line = lines.lines[lines.count++];
    line = TTextLine();
    line.start = i;
    int32 next = n;
    if (builder.FillLine(line, available, next)) {
      return;
    }
    i = builder.SkipSpaces(next);
  }
}

float MaxTextLineWidth(const TTextLines& lines) {
  float widest = 0.0f;
  for (int32 k = 0; k < lines.count; ++k) {
    if (lines.lines[k].width > widest) {
      widest = lines.lines[k].width;
    }
  }
  return widest;
}

float TextBlockHeight(const TFontFile& font, const TTextLines& lines, float scale) {
  const float height =
      ((float(font.cellHeight) + font.lineSpacing) * float(lines.count) - font.lineSpacing) * scale;
  return height > 0.0f ? height : 0.0f;
}

void MeasureTextInBox(const TFontFile& font, const TTextBox& box, const char* text, TVec2& lowerLeft,
                      TVec2& upperRight) {
  TTextLines lines;
  const int32 n = int32(std::strlen(text));
  LayoutTextLines(font, text, n, box.LineWidth(), box.scale, lines);
  const float w = MaxTextLineWidth(lines);
  const float h = TextBlockHeight(font, lines, box.scale);
  float x0 = box.minX;
  if (box.alignX == TTextBox::ALIGN_CENTRE_X) {
    x0 = (box.maxX + box.minX - w) / 2.0f;
  } else if (box.alignX == TTextBox::ALIGN_RIGHT) {
    x0 = box.maxX - w;
  }
  float y1 = box.maxY;
  if (box.alignY == TTextBox::ALIGN_CENTRE_Y) {
    y1 = (box.maxY + box.minY + h) / 2.0f;
  } else if (box.alignY == TTextBox::ALIGN_BOTTOM) {
    y1 = box.minY + h;
  }
  lowerLeft = {x0, y1 - h};
  upperRight = {x0 + w, y1};
}

namespace {

// The colour in force at the end of line k: the last code of the nearest
// line up to k that has codes, or the default colour.
uint32 ColourAtEndOf(const TTextLines& lines, int32 k, uint32 defaultColor) {
  for (; k >= 0; --k) {
    const TTextLine& line = lines.lines[k];
    if (line.codeCount > 0) {
      return line.codes[line.codeCount - 1].color;
    }
  }
  return defaultColor;
}

}  // namespace

bool PlaceGlyphAtPen(const TFontFile& font, TVec2& pen, uint16 code, float scale, uint32 color, TPlacedGlyph& glyph) {
  const TFontGlyph& found = font.FindGlyph(code);
  const int32 index = font.FindGlyphIndex(code);
  const bool shows = found.code != 32 && index >= 0 && font.columns > 0 && font.rows > 0;
  if (shows) {
    // The grid comes from the file: 64-bit products, whatever its size.
    const int64 cellsPerPage = int64(font.columns) * int64(font.rows);
    const int64 cell = index % cellsPerPage;
    const float height = float(font.cellHeight);
    glyph.minX = pen.x - scale * found.advance;
    glyph.minY = pen.y - scale * height;
    glyph.maxX = pen.x;
    glyph.maxY = pen.y;
    glyph.cellLeft = float(int64(font.cellWidth) * (cell % font.columns));
    glyph.cellTop = float(int64(font.cellHeight) * (cell / font.columns));
    glyph.width = found.advance;
    glyph.height = height;
    glyph.page = index / cellsPerPage;
    glyph.color = color;
  }
  pen.x -= scale * (found.advance + font.letterSpacing);
  return shows;
}

int32 PlaceTextGlyphsThrough(const TFontFile& font, const char* text, const TTextBox& box, uint32 defaultColor,
                             void (*place)(void* context, const TPlacedGlyph& glyph), void* context) {
  const float s = box.scale;
  TTextLines lines;
  LayoutTextLines(font, text, int32(std::strlen(text)), box.LineWidth(), s, lines);
  if (lines.count == 0) {
    return 0;
  }
  int32 shown = 0;
  TPlacedGlyph glyph;
  auto at = [&](TVec2& pen, uint16 code, uint32 color) {
    if (PlaceGlyphAtPen(font, pen, code, s, color, glyph)) {
      ++shown;
      if (place != nullptr) {
        place(context, glyph);
      }
    }
  };
  const float lineStep = (float(font.cellHeight) + font.lineSpacing) * s;
  const float blockHeight = lineStep * float(lines.count) - font.lineSpacing * s;
  const float boxWidth = box.maxX - box.minX;
  float bottom = box.minY;
  if (box.alignY == TTextBox::ALIGN_TOP) {
    bottom = box.maxY - blockHeight;
  } else if (box.alignY == TTextBox::ALIGN_CENTRE_Y) {
    bottom = box.minY + (box.maxY - box.minY - blockHeight) / 2.0f;
  }
  float penY = bottom + float(font.cellHeight) * s;

  uint32 color = ColourAtEndOf(lines, lines.count - 1, defaultColor);
  for (int32 k = lines.count - 1; k >= 0; --k) {
    const TTextLine& line = lines.lines[k];
    TVec2 pen = {box.maxX, penY};
    if (box.alignX == TTextBox::ALIGN_LEFT) {
      pen.x = box.minX + line.width;
    } else if (box.alignX == TTextBox::ALIGN_CENTRE_X) {
      pen.x = box.maxX - (boxWidth - line.width) / 2.0f;
    }
    if (line.hyphenated) {
      at(pen, '-', color);
    }
    for (int32 j = line.length - 1; j >= 0;) {
      const int32 code = line.CodeEndingAt(j);
      if (code >= 0) {
        j -= TTextColourCode::kBytes;
        color = code > 0 ? line.codes[code - 1].color : ColourAtEndOf(lines, k - 1, defaultColor);
        continue;
      }
      at(pen, GlyphCodeOfByte(text[line.start + j]), color);
      --j;
    }
    penY += lineStep;
  }
  return shown;
}
