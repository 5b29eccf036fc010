/*
 * Builds font files as bytes in memory and checks what the parser makes of them. TRawFont starts
 * out as a valid font, a test changes it, Bytes lays the fields out in file order and Parse hands
 * them to ParseFontFile without a version word. Each damaged case starts from a fresh TRawFont, so
 * a refusal comes from the change it made. The last test goes through a real file instead, written
 * by WriteFontFile and read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/FileStream.h"
#include "media/FontFile.h"
#include "media/TestFont.h"
#include "support/ScratchFolder.h"

namespace {

// The fields of a font file after the version word, as a test changes them.
struct TRawFont {
  std::string texture = "glyphs.png";
  int32 cellWidth = 8, cellHeight = 10, columns = 4, rows = 2;
  float letterSpacing = 1.0f, lineSpacing = 2.0f, spaceAdvance = 4.0f, shaderValue = 0.5f;
  int32 fallback = 0, wrapMode = 1;
  // Stands for "no override". The lowest int32 serves because cases have to write other negative
  // values, such as -2 and -4, as they are.
  static constexpr int32 kAsListed = std::numeric_limits<int32>::min();
  int32 count = kAsListed;  // glyph count written; by default the number listed
  int32 textureLength = kAsListed;
  // Tests address these by index: 2 is 'A' and 3 is 'B'. No advance is wider than the cell width
  // of 8.
  std::vector<std::pair<uint16, float>> glyphs = {{'-', 3.0f}, {'?', 5.0f}, {'A', 6.0f}, {'B', 8.0f}};
  int32 cutBytes = 0;  // bytes taken off the end

  std::vector<uint8> Bytes() const {
    std::vector<uint8> out;
    // Fields are copied one at a time because a pair may have padding between its 2-byte code and
    // 4-byte advance, while the file holds 6 bytes a glyph.
    auto put = [&out](const void* p, size_t n) {
      const uint8* b = static_cast<const uint8*>(p);
      out.insert(out.end(), b, b + n);
    };
    const int32 length = textureLength != kAsListed ? textureLength : int32(texture.size());
    put(&length, 4);
    put(texture.data(), texture.size());
    for (int32 v : {cellWidth, cellHeight, columns, rows}) put(&v, 4);
    for (float v : {letterSpacing, lineSpacing, spaceAdvance, shaderValue}) put(&v, 4);
    const int32 n = count != kAsListed ? count : int32(glyphs.size());
    for (int32 v : {fallback, wrapMode, n}) put(&v, 4);
    for (const auto& g : glyphs) {
      put(&g.first, 2);
      put(&g.second, 4);
    }
    // cutBytes must not exceed the size, or the unsigned subtraction wraps. The default font takes
    // 4 + 10 + 16 + 16 + 12 + 24 = 82 bytes.
    out.resize(out.size() - size_t(cutBytes));
    return out;
  }
};

bool Parse(const TRawFont& raw, TFontFile& font, TString& problem) {
  const std::vector<uint8> bytes = raw.Bytes();
  return ParseFontFile(bytes.data(), int32(bytes.size()), font, problem);
}

TEST(FontFile, ReadsEveryField) {
  TFontFile font;
  TString problem;
  ASSERT_TRUE(Parse(TRawFont(), font, problem)) << problem.CStr();
  EXPECT_STREQ(font.textureName.CStr(), "glyphs.png");
  EXPECT_EQ(font.cellWidth, 8);
  EXPECT_EQ(font.cellHeight, 10);
  EXPECT_EQ(font.columns, 4);
  EXPECT_EQ(font.rows, 2);
  EXPECT_EQ(font.letterSpacing, 1.0f);
  EXPECT_EQ(font.lineSpacing, 2.0f);
  EXPECT_EQ(font.spaceGlyph.code, 32);
  EXPECT_EQ(font.spaceGlyph.advance, 4.0f);
  EXPECT_EQ(font.shaderValue, 0.5f);
  EXPECT_EQ(font.wrapMode, 1);
  ASSERT_EQ(font.glyphs.Count(), 4);
  EXPECT_EQ(font.glyphs[3].code, 'B');
  EXPECT_EQ(font.glyphs[3].advance, 8.0f);
}

struct TBadCase {
  const char* name;
  // A plain function pointer, so the lambdas can't capture; kNaN is within reach because it stands
  // at namespace scope.
  void (*damage)(TRawFont&);
};

class BadFontFile : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadFontFile, IsRefusedWithAReasonAndLeavesTheFontEmpty) {
  TRawFont raw;
  GetParam().damage(raw);
  // Starts from a filled font, so the zeros below show that a failed parse clears the old
  // contents.
  TFontFile font = testfont::MakeFont(1);
  TString problem;
  EXPECT_FALSE(Parse(raw, font, problem));
  EXPECT_GT(problem.Length(), 0);
  EXPECT_EQ(font.glyphs.Count(), 0);
  EXPECT_EQ(font.cellHeight, 0);
  // An empty font measures every code as nothing and draws no cell.
  EXPECT_EQ(font.FindGlyphIndex('A'), -1);
  EXPECT_EQ(font.FindGlyph('A').advance, 0.0f);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Some cases pass one limit to reach another: a count of 5 fits the 8 cells, but the bytes hold
// only four glyphs. Cutting 6 * 4 + 14 = 38 bytes removes the glyphs, the three integers before
// them and half of shaderValue. The last lambda names each test after its case, so the names have
// to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFontFile,
    ::testing::Values(
        TBadCase{"FallbackEqualToTheCount", [](TRawFont& f) { f.fallback = 4; }},
        TBadCase{"NegativeFallback", [](TRawFont& f) { f.fallback = -1; }},
        TBadCase{"NoColumns", [](TRawFont& f) { f.columns = 0; }},
        TBadCase{"NegativeRows", [](TRawFont& f) { f.rows = -3; }},
        TBadCase{"NoCellWidth", [](TRawFont& f) { f.cellWidth = 0; }},
        TBadCase{"NoCellHeight", [](TRawFont& f) { f.cellHeight = 0; }},
        TBadCase{"NoGlyphs", [](TRawFont& f) { f.glyphs.clear(); }},
        TBadCase{"MoreGlyphsThanCells", [](TRawFont& f) { f.rows = 1; f.columns = 3; }},
        TBadCase{"HugeGridDoesNotOverflow",
                 [](TRawFont& f) { f.rows = 0x7fffffff; f.columns = 0x7fffffff; f.count = 0x7fffffff; }},
        TBadCase{"NegativeGlyphCount", [](TRawFont& f) { f.count = -2; }},
        TBadCase{"CountBeyondTheFile", [](TRawFont& f) { f.count = 5; }},
        TBadCase{"CutInsideAGlyph", [](TRawFont& f) { f.cutBytes = 3; }},
        TBadCase{"CutInsideTheHeader", [](TRawFont& f) { f.cutBytes = 6 * 4 + 14; }},
        TBadCase{"TextureNameTooLong", [](TRawFont& f) { f.texture = std::string(40000, 'x'); }},
        TBadCase{"NegativeTextureNameLength", [](TRawFont& f) { f.textureLength = -4; }},
        TBadCase{"LetterSpacingNotANumber", [](TRawFont& f) { f.letterSpacing = kNaN; }},
        TBadCase{"InfiniteSpaceAdvance", [](TRawFont& f) { f.spaceAdvance = INFINITY; }},
        TBadCase{"AdvanceWiderThanTheCell", [](TRawFont& f) { f.glyphs[2].second = 9.0f; }},
        TBadCase{"NegativeAdvance", [](TRawFont& f) { f.glyphs[2].second = -1.0f; }}),
    [](const ::testing::TestParamInfo<TBadCase>& info) { return std::string(info.param.name); });

TEST(FontFile, TextureMustHoldEveryUsedCell) {
  TFontFile font;
  TString problem;
  ASSERT_TRUE(Parse(TRawFont(), font, problem));
  // Four glyphs in a grid four columns wide use one row of 8 x 10 cells.
  EXPECT_TRUE(FontFitsTexture(font, 32, 10, problem));
  // The next two sizes are one short in one direction only: 31 against 4 x 8 = 32, then 9 against
  // 10.
  EXPECT_FALSE(FontFitsTexture(font, 31, 64, problem));
  EXPECT_FALSE(FontFitsTexture(font, 64, 9, problem));
  EXPECT_FALSE(FontFitsTexture(font, 0, 0, problem));
  EXPECT_GT(problem.Length(), 0);
}

TEST(FontFile, GlyphLookup) {
  const TFontFile font = testfont::MakeFont(1);
  const int32 question = font.fallbackGlyph;
  EXPECT_EQ(font.FindGlyphIndex('!'), 0);
  EXPECT_EQ(font.FindGlyphIndex('~'), 126 - 33);
  EXPECT_EQ(font.FindGlyphIndex(0xFFE9), font.glyphs.Count() - 1);
  EXPECT_EQ(font.FindGlyphIndex(0x7F), question);
  EXPECT_EQ(font.FindGlyphIndex(GlyphCodeOfByte(char(0xE8))), question);
  // The byte is widened with its sign: 0xE9 is -23 as a signed char, which is 0xFFE9 in 16 bits.
  // In the same way 0xE8 becomes 0xFFE8, which has no glyph and so gave the fallback above.
  EXPECT_EQ(GlyphCodeOfByte(char(0xE9)), 0xFFE9);
  EXPECT_EQ(GlyphCodeOfByte('A'), 'A');
  // Code 32 is always the space glyph, never the table.
  EXPECT_EQ(font.FindGlyphIndex(32), -1);
  EXPECT_EQ(font.FindGlyph(32).advance, 4.0f);
}

TEST(FontFile, WriterAndReaderAgree) {
  testfiles::ScratchFolder folder;
  const TFontFile written = testfont::MakeFont(1);
  const std::string path = folder.Path("test.fnb");
  {
    TFileWriter writer(TString(path.c_str()));
    ASSERT_TRUE(WriteFontFile(writer, written));
    ASSERT_TRUE(writer.Close());
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4u);
  int32 version = 0;
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, 2);
  TFontFile read;
  TString problem;
  // The version word is stepped over here, so the 4 has to be applied to both the pointer and the
  // size.
  ASSERT_TRUE(ParseFontFile(bytes.data() + 4, int32(bytes.size()) - 4, read, problem)) << problem.CStr();
  EXPECT_STREQ(read.textureName.CStr(), written.textureName.CStr());
  EXPECT_EQ(read.fallbackGlyph, written.fallbackGlyph);
  ASSERT_EQ(read.glyphs.Count(), written.glyphs.Count());
  for (int32 i = 0; i < read.glyphs.Count(); ++i) {
    EXPECT_EQ(read.glyphs[i].code, written.glyphs[i].code);
    EXPECT_EQ(read.glyphs[i].advance, written.glyphs[i].advance);
  }
  // Version, name length, ten name characters, eleven 4-byte fields, then 6 bytes a glyph with no
  // padding.
  EXPECT_EQ(int32(bytes.size()), 4 + 4 + 10 + 4 * 11 + 6 * written.glyphs.Count());
}

}  // namespace
