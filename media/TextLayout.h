#pragma once
// Text layout with a bitmap font: where a text breaks into lines, how wide
// each line is, where its colour codes lie, and where a text box puts it.
// TResFont lays out, measures and draws through these; they need nothing but
// the font's file contents, so the data builder and tests use them as well.
//
// A colour code is "[C" followed by hex digits and "]", nine bytes in all
// ("[Cff8000]"); it switches the colour of the following glyphs to that
// value, made opaque. Coordinates have y pointing up.
#include <type_traits>

#include "core/Types.h"
#include "core/Vector.h"
#include "media/FontFile.h"

struct TTextColourCode {
  static constexpr int32 kBytes = 9;  // "[C" + six hex digits + "]"

  int32 offset = 0;  // of the "[" from the line's start
  uint32 color = 0;  // ARGB, alpha always 0xFF
};

struct TTextLine {
  static constexpr int32 kMaxCodes = 6;

  int32 start = 0;   // index of the first byte in the text
  int32 length = 0;  // bytes, without the newline or the spaces a word wrap drops
  uint8 hyphenated = 0;  // a "-" is drawn after the line
  float width = 0.0f;    // scaled, without the trailing letter spacing
  TTextColourCode codes[kMaxCodes];
  int32 codeCount = 0;

  // The code whose closing "]" is the byte at offset from the line's start;
  // -1 when that byte ends no recorded code.
  int32 CodeEndingAt(int32 offset) const;
};

// Lives on the caller's stack: laying out a text allocates nothing.
struct TTextLines {
  static constexpr int32 kMaxLines = 50;

  TTextLine lines[kMaxLines];
  int32 count = 0;
};

// Where and how a text is placed.
struct TTextBox {
  enum TAlignX : int32 { ALIGN_LEFT = 0, ALIGN_CENTRE_X = 1, ALIGN_RIGHT = 2 };
  enum TAlignY : int32 { ALIGN_TOP = 0, ALIGN_CENTRE_Y = 1, ALIGN_BOTTOM = 2 };
  // The line width an unbounded box allows.
  static constexpr float kUnboundedWidth = 10000.0f;

  float scale = 1.0f;   // multiplies every pixel measure of the font
  uint8 bounded = 0;    // when set, the box's width limits the lines
  float minX = 0.0f;
  float minY = 0.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;
  int32 alignX = ALIGN_LEFT;
  int32 alignY = ALIGN_TOP;

  // Shrinks the box to the point and aligns the text to it. The anchors run
  // like a keypad seen from the text: 0 puts the text's lower-right corner on
  // the point, 4 centres it both ways, 8 puts its upper-left corner there;
  // 0-2 lie above the point, 6-8 below, 0/3/6 end at it, 2/5/8 start at it.
  // An anchor above 8 moves the box and keeps the alignments.
  void SetAnchor(int32 anchor, const TVec2& point);
  // The width the box allows a line: its own when bounded, else
  // kUnboundedWidth.
  float LineWidth() const { return bounded ? maxX - minX : kUnboundedWidth; }
};

// The colour code starting at index i of a text of n bytes: "[", "C", the
// closing "]" eight bytes on, and a hex value between them. False otherwise.
bool ParseColourCode(const char* text, int32 n, int32 i, uint32& value);

// Breaks a text of n bytes into lines no wider than width (raised to twice
// the cell height plus the letter spacing, scaled), at spaces with
// hyphenation in the font's word-wrap mode or at any byte otherwise. At most
// 50 lines: a longer text sets the check flag and the rest is not laid out.
void LayoutTextLines(const TFontFile& font, const char* text, int32 n, float width, float scale, TTextLines& lines);

// The widest line; 0 without lines.
float MaxTextLineWidth(const TTextLines& lines);

// Height of the laid-out lines: line spacing between lines, not after the
// last; never below 0.
float TextBlockHeight(const TFontFile& font, const TTextLines& lines, float scale);

// A glyph as a text box places it: its quad (y up; the pen stood at its
// upper right) and where its picture lies in the font's grid of cells, in
// texture pixels of the texture page it is on.
struct TPlacedGlyph {
  float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
  float cellLeft = 0.0f, cellTop = 0.0f;
  float width = 0.0f, height = 0.0f;  // the picture: the glyph's advance by the cell's height
  int64 page = 0;
  uint32 color = 0;
};

// Places the glyph of the code with its right edge and top at the pen and
// moves the pen left by its advance and the letter spacing. True, with the
// glyph filled in, when it shows (a space, or a code without a glyph in the
// table, only moves the pen).
bool PlaceGlyphAtPen(const TFontFile& font, TVec2& pen, uint16 code, float scale, uint32 color, TPlacedGlyph& glyph);

// Places every glyph of the text in the box as it is drawn: the lines from
// the last to the first, each from its right end leftwards, a hyphen after
// a hyphenated line; glyphs take the colour of the nearest colour code
// before them, or the default colour. place gets every glyph that shows;
// returns how many there are.
template <typename TPlace>
int32 PlaceTextGlyphs(const TFontFile& font, const char* text, const TTextBox& box, uint32 defaultColor,
                      TPlace&& place);

// Lays the text out in the box (unbounded boxes allow 10000 units a line)
// and gives the corners of what it covers.
void MeasureTextInBox(const TFontFile& font, const TTextBox& box, const char* text, TVec2& lowerLeft,
                      TVec2& upperRight);

// The walk of PlaceTextGlyphs with the glyph handed to a function pointer
// (null: only counted), so the template stays a thin shell over code
// compiled once.
int32 PlaceTextGlyphsThrough(const TFontFile& font, const char* text, const TTextBox& box, uint32 defaultColor,
                             void (*place)(void* context, const TPlacedGlyph& glyph), void* context);

template <typename TPlace>
int32 PlaceTextGlyphs(const TFontFile& font, const char* text, const TTextBox& box, uint32 defaultColor,
                      TPlace&& place) {
  using TFunction = std::remove_reference_t<TPlace>;
  return PlaceTextGlyphsThrough(
      font, text, box, defaultColor,
      [](void* context, const TPlacedGlyph& glyph) { (*static_cast<TFunction*>(context))(glyph); }, &place);
}
