/*
 * Lays out short strings with the round-numbered test font and compares the resulting lines,
 * widths, colour codes and box corners with values worked out by hand. LayoutTextLines fills a
 * TTextLines, whose lines point into the source text by start and length, so a check needs that
 * same text to see what a line holds. TextBlockHeight and MaxTextLineWidth then measure the filled
 * lines, while MeasureTextInBox goes from a string and a box straight to two corners. The tests
 * that watch the line limit also read the global g_assertFailed, which they set to zero
 * beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Memory.h"
#include "media/TextLayout.h"
#include "media/TestFont.h"

namespace {

using testfont::Length;
using testfont::MakeFont;

// For a hyphenated line, text leaves the hyphen out but width counts it: "abc" is 17 wide, and 17
// + 1 spacing + 3 for the hyphen gives 21.
struct TLineExpect {
  std::string text;
  float width;
  bool hyphenated;
};

struct TLayoutCase {
  const char* name;
  // The table uses 1 for breaking between words and 0 for breaking between any two characters.
  int32 wrapMode;
  const char* text;
  float width;
  std::vector<TLineExpect> lines;
};

// The length counts the characters of colour codes too, although they add nothing to the width.
std::string LineText(const char* text, const TTextLine& line) { return std::string(text + line.start, line.length); }

class LayoutTable : public ::testing::TestWithParam<TLayoutCase> {};

// Widths with the test font at scale 1: a letter is 5 + 1 spacing, so n
// letters are 6n - 1 wide; the narrowest box allowed is 2 x 10 + 1 = 21.
TEST_P(LayoutTable, BreaksLinesAndMeasuresThem) {
  const TLayoutCase& c = GetParam();
  const TFontFile font = MakeFont(c.wrapMode);
  TTextLines lines;
  LayoutTextLines(font, c.text, Length(c.text), c.width, 1.0f, lines);
  // A wrong count has to end the test here, because the loop indexes the expected lines by the
  // laid-out count.
  ASSERT_EQ(lines.count, int32(c.lines.size()));
  for (int32 k = 0; k < lines.count; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(LineText(c.text, lines.lines[k]), c.lines[k].text);
    EXPECT_FLOAT_EQ(lines.lines[k].width, c.lines[k].width);
    EXPECT_EQ(lines.lines[k].hyphenated != 0, c.lines[k].hyphenated);
  }
}

// Some widths traced: " de" is 4 + 1 + 5 + 1 + 5 = 16, since character mode carries the space over
// to the next line. "WW" is 8 + 1 + 8 = 17, and a third W would make 26, over the 21 allowed. The
// seventh code's remaining nine glyphs take 9 × 5 + 8 × 1 = 53. In the last case the unknown byte
// falls back to "?", giving 5 + 1 + 7 = 13. The name of a case becomes part of its test name, so
// it must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTable,
    ::testing::Values(
        TLayoutCase{"OnlySpacesGiveNoLine", 1, "    ", 100.0f, {}},
        TLayoutCase{"EmptyText", 1, "", 100.0f, {}},
        TLayoutCase{"NewlineEndsALine", 1, "ab\ncd", 100.0f, {{"ab", 11.0f, false}, {"cd", 11.0f, false}}},
        TLayoutCase{"TrailingNewlineStartsAnEmptyLine", 1, "ab\n", 100.0f, {{"ab", 11.0f, false}, {"", 0.0f, false}}},
        TLayoutCase{"WordWrapDropsTheSpaces", 1, "abc  def", 21.0f, {{"abc", 17.0f, false}, {"def", 17.0f, false}}},
        TLayoutCase{"WordWrapKeepsWholeWords", 1, "ab cd efg", 30.0f, {{"ab cd", 28.0f, false}, {"efg", 17.0f, false}}},
        TLayoutCase{"LeadingSpacesDroppedInWordMode", 1, "   ab", 100.0f, {{"ab", 11.0f, false}}},
        TLayoutCase{"LongWordIsHyphenated",
                    1,
                    "abcdefgh",
                    21.0f,
                    {{"abc", 21.0f, true}, {"def", 21.0f, true}, {"gh", 11.0f, false}}},
        TLayoutCase{"HyphenatedWordAfterAWord", 1, "a bcdefgh", 21.0f, 
                    {{"a", 5.0f, false}, {"bcd", 21.0f, true}, {"efg", 21.0f, true}, {"h", 5.0f, false}}},
        TLayoutCase{"CharacterWrapBreaksAnywhere", 0, "abcdef", 21.0f, {{"abc", 17.0f, false}, {"def", 17.0f, false}}},
        TLayoutCase{"CharacterWrapKeepsSpacesOnTheNextLine",
                    0,
                    "abc def",
                    21.0f,
                    {{"abc", 17.0f, false}, {" de", 16.0f, false}, {"f", 5.0f, false}}},
        TLayoutCase{"NarrowWidthIsRaised", 1, "abc def", 0.0f, {{"abc", 17.0f, false}, {"def", 17.0f, false}}},
        TLayoutCase{"WideGlyphAloneStillTakesALine", 0, "WWWWWW", 21.0f, {{"WW", 17.0f, false}, {"WW", 17.0f, false}, {"WW", 17.0f, false}}},
        TLayoutCase{"ColourCodesTakeNoSpace", 1, "[Cff0000]ab[C00ff00]c", 100.0f, {{"[Cff0000]ab[C00ff00]c", 17.0f, false}}},
        TLayoutCase{"SeventhCodeIsLaidOutAfterItsBracket",
                    1,
                    "[C000001][C000002][C000003][C000004][C000005][C000006][C000007]a",
                    1000.0f,
                    // "C000007]" and "a": nine glyphs; the "[" takes no space.
                    {{"[C000001][C000002][C000003][C000004][C000005][C000006][C000007]a", 53.0f, false}}},
        TLayoutCase{"HighByteUsesItsSignExtendedCode", 1, "\xE9", 100.0f, {{"\xE9", 7.0f, false}}},
        TLayoutCase{"UnknownHighByteUsesTheFallback", 1, "\xE8\xE9", 100.0f, {{"\xE8\xE9", 13.0f, false}}}),
    [](const ::testing::TestParamInfo<TLayoutCase>& info) { return std::string(info.param.name); });

TEST(TextLayout, ColourCodesAreRecordedOpaqueUpToSixALine) {
  const TFontFile font = MakeFont(1);
  const char* text = "x[Cff0000]a[C00ff00]b[C0000ff]c[C123456]d[C654321]e[Cabcdef]f[C000007]g";
  TTextLines lines;
  LayoutTextLines(font, text, Length(text), 1000.0f, 1.0f, lines);
  ASSERT_EQ(lines.count, 1);
  const TTextLine& line = lines.lines[0];
  ASSERT_EQ(line.codeCount, 6);
  EXPECT_EQ(line.codes[0].offset, 1);
  // The text gives six hex digits, and the top byte is filled with FF to make the colour opaque.
  EXPECT_EQ(line.codes[0].color, 0xFFFF0000u);
  EXPECT_EQ(line.codes[1].offset, 11);
  EXPECT_EQ(line.codes[1].color, 0xFF00FF00u);
  // The sixth code is the last one recorded; [C000007] after it leaves codeCount at 6.
  EXPECT_EQ(line.codes[5].color, 0xFFABCDEFu);
  // The first code covers offsets 1 to 9, so its closing bracket at 9 finds code 0, while the
  // letter "a" at 10 finds none.
  EXPECT_EQ(line.CodeEndingAt(9), 0);
  EXPECT_EQ(line.CodeEndingAt(10), -1);
}

TEST(TextLayout, CodesPastABreakAreReadAgainOnTheNextLine) {
  const TFontFile font = MakeFont(1);
  const char* text = "ab [Cff0000]cd";
  TTextLines lines;
  // "cd" does not fit after "ab ": the code before it moves down with it.
  LayoutTextLines(font, text, Length(text), 21.0f, 1.0f, lines);
  ASSERT_EQ(lines.count, 2);
  EXPECT_EQ(LineText(text, lines.lines[0]), "ab");
  EXPECT_EQ(lines.lines[0].codeCount, 0);
  EXPECT_FLOAT_EQ(lines.lines[0].width, 11.0f);
  EXPECT_EQ(LineText(text, lines.lines[1]), "[Cff0000]cd");
  ASSERT_EQ(lines.lines[1].codeCount, 1);
  // Code offsets count from the start of their line: this code stands at index 3 of the text but
  // at 0 here.
  EXPECT_EQ(lines.lines[1].codes[0].offset, 0);
  EXPECT_EQ(lines.lines[1].codes[0].color, 0xFFFF0000u);
}

TEST(TextLayout, HyphenationJumpsBackOverACodeAndKeepsTheLineStart) {
  const TFontFile font = MakeFont(1);
  // The code inside the word ends up past the cut and starts the next line.
  const char* text = "abc[C00ff00]defg";
  TTextLines lines;
  // "abc" with its hyphen fills the 21 exactly, so the cut falls before the code, and the first
  // line must give up a code it had already passed.
  LayoutTextLines(font, text, Length(text), 21.0f, 1.0f, lines);
  ASSERT_GE(lines.count, 2);
  EXPECT_EQ(LineText(text, lines.lines[0]), "abc");
  EXPECT_EQ(lines.lines[0].codeCount, 0);
  EXPECT_EQ(LineText(text, lines.lines[1]).substr(0, 9), "[C00ff00]");
  EXPECT_EQ(lines.lines[1].codeCount, 1);

  // A code that opens a line is never split off it: with a glyph wider than
  // the narrowest box, the code keeps a line of its own and the glyph the
  // next one.
  TFontFile wide = MakeFont(1);
  wide.cellWidth = 40;
  for (TFontGlyph& glyph : wide.glyphs) {
    if (glyph.code == 'M') glyph.advance = 40.0f;
  }
  const char* opening = "[Cff0000]M";
  LayoutTextLines(wide, opening, Length(opening), 0.0f, 1.0f, lines);
  ASSERT_GE(lines.count, 2);
  EXPECT_EQ(LineText(opening, lines.lines[0]), "[Cff0000]");
  EXPECT_EQ(lines.lines[0].codeCount, 1);
  EXPECT_EQ(LineText(opening, lines.lines[1]), "M");
}

TEST(TextLayout, ScaleMultipliesEveryMeasure) {
  const TFontFile font = MakeFont(1);
  TTextLines lines;
  LayoutTextLines(font, "ab cd", 5, 1000.0f, 2.0f, lines);
  ASSERT_EQ(lines.count, 1);
  EXPECT_FLOAT_EQ(lines.lines[0].width, 2.0f * (5 + 1 + 5 + 1 + 4 + 1 + 5 + 1 + 5));
  // A single line has no line spacing below it, so the height is just 10 × 2.
  EXPECT_FLOAT_EQ(TextBlockHeight(font, lines, 2.0f), 20.0f);
}

TEST(TextLayout, FiftyLinesAtMostAndTheCheckFlagForMore) {
  const TFontFile font = MakeFont(1);
  std::string text;
  for (int32 k = 0; k < 50; ++k) text += "a\n";
  text += "b";
  TTextLines lines;
  g_assertFailed = 0;
  // Leaving off the last two characters, "\nb", ends the text on the fiftieth "a". Keeping that
  // newline would already start a 51st line, as a trailing newline opens an empty one.
  LayoutTextLines(font, text.c_str(), int32(text.size()) - 2, 1000.0f, 1.0f, lines);  // "a\n" x 49 + "a"
  EXPECT_EQ(lines.count, 50);
  EXPECT_EQ(g_assertFailed, 0);
  // The 51st line, "b", is dropped and the check flagged, while the first fifty lines stay usable.
  LayoutTextLines(font, text.c_str(), int32(text.size()), 1000.0f, 1.0f, lines);
  EXPECT_EQ(lines.count, 50);
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(LineText(text.c_str(), lines.lines[49]), "a");
  g_assertFailed = 0;
}

TEST(TextLayout, BlockHeightCountsLineSpacingBetweenLines) {
  const TFontFile font = MakeFont(1);
  TTextLines lines;
  LayoutTextLines(font, "a\nb\nc", 5, 100.0f, 1.0f, lines);
  EXPECT_FLOAT_EQ(TextBlockHeight(font, lines, 1.0f), 3 * 10 + 2 * 2);
  EXPECT_FLOAT_EQ(MaxTextLineWidth(lines), 5.0f);
  // No lines must give zero, not the -2 that counting one spacing fewer than lines would yield.
  lines.count = 0;
  EXPECT_FLOAT_EQ(TextBlockHeight(font, lines, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(MaxTextLineWidth(lines), 0.0f);
}

TEST(TextLayout, ColourCodeParsing) {
  struct TCase {
    const char* text;
    bool isCode;
    uint32 value;
  };
  // The "C" must be a capital, but the hex digits may be of either case. Exactly six digits and
  // the closing bracket are needed, and text after the bracket does no harm. The value carries no
  // alpha.
  const TCase cases[] = {
      {"[Cff8000]", true, 0xff8000u}, {"[CFF8000]x", true, 0xff8000u}, {"[cff8000]", false, 0},
      {"[Cff800]", false, 0},         {"[Cxyz000]", false, 0},          {"[Cff8000", false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint32 value = 0;
    EXPECT_EQ(ParseColourCode(c.text, Length(c.text), 0, value), c.isCode);
    if (c.isCode) {
      EXPECT_EQ(value, c.value);
    }
  }
}

// Text "ab" is 11 wide and 10 high at scale 1.
TEST(TextBox, NineAnchorsPlaceTheTextAroundThePoint) {
  const TFontFile font = MakeFont(1);
  struct TCase {
    int32 anchor;
    float x0, y0;  // lower-left corner of the measured text
  };
  // The anchor's remainder by 3 picks the column and its quotient the row, with y growing upwards.
  // Anchor 4 centres the text on both axes: 100 - 11 / 2 = 94.5 and 200 - 10 / 2 = 195.
  const TCase cases[] = {
      {0, 89.0f, 200.0f}, {1, 94.5f, 200.0f}, {2, 100.0f, 200.0f},  // above the point
      {3, 89.0f, 195.0f}, {4, 94.5f, 195.0f}, {5, 100.0f, 195.0f},  // centred on it
      {6, 89.0f, 190.0f}, {7, 94.5f, 190.0f}, {8, 100.0f, 190.0f},  // below it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.anchor);
    TTextBox box;
    box.SetAnchor(c.anchor, TVec2{100.0f, 200.0f});
    TVec2 lowerLeft, upperRight;
    MeasureTextInBox(font, box, "ab", lowerLeft, upperRight);
    EXPECT_FLOAT_EQ(lowerLeft.x, c.x0);
    EXPECT_FLOAT_EQ(lowerLeft.y, c.y0);
    EXPECT_FLOAT_EQ(upperRight.x, c.x0 + 11.0f);
    EXPECT_FLOAT_EQ(upperRight.y, c.y0 + 10.0f);
  }
}

TEST(TextBox, AnchorAboveEightMovesThePointOnly) {
  TTextBox box;
  box.SetAnchor(8, TVec2{1.0f, 2.0f});
  // Anchor 8 puts the text right of and below the point, which means aligned left and top. Anchor
  // 9 keeps that alignment and takes over the new point.
  box.SetAnchor(9, TVec2{5.0f, 6.0f});
  EXPECT_EQ(box.alignX, TTextBox::ALIGN_LEFT);
  EXPECT_EQ(box.alignY, TTextBox::ALIGN_TOP);
  EXPECT_EQ(box.minX, 5.0f);
  EXPECT_EQ(box.maxY, 6.0f);
}

TEST(TextBox, BoundedBoxWrapsToItsWidth) {
  const TFontFile font = MakeFont(1);
  TTextBox box;
  box.bounded = 1;
  box.minX = 10.0f;
  box.maxX = 40.0f;  // 30 wide
  box.minY = 0.0f;
  box.maxY = 100.0f;
  box.alignX = TTextBox::ALIGN_RIGHT;
  box.alignY = TTextBox::ALIGN_BOTTOM;
  TVec2 lowerLeft, upperRight;
  // "ab cd" is 28 wide and "efg" would not fit beside it in 30, so there are two lines, 2 × 10 + 2
  // = 22 high. The wider line sets the left edge.
  MeasureTextInBox(font, box, "ab cd efg", lowerLeft, upperRight);
  EXPECT_FLOAT_EQ(upperRight.x, 40.0f);
  EXPECT_FLOAT_EQ(lowerLeft.x, 40.0f - 28.0f);
  EXPECT_FLOAT_EQ(lowerLeft.y, 0.0f);
  EXPECT_FLOAT_EQ(upperRight.y, 22.0f);
}

}  // namespace
