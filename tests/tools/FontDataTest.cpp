// The fonts the data builder renders: the same bytes on every run, and files
// the game's font loader accepts with every byte its texts use, each glyph
// at the left of its own cell on one power-of-two page.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BuilderRun.h"
#include "media/FontFile.h"

namespace {

namespace fs = std::filesystem;
using builderrun::BuildData;
using builderrun::ReadAll;

bool IsPowerOfTwo(uint32 x) { return x != 0 && (x & (x - 1)) == 0; }

TEST(FontData, SameBytesOnEveryRun) {
  BuildData("FontsSameA");
  BuildData("FontsSameB");
  for (const char* name : {"debug.fnb", "debug.dds", "marker.fnb", "marker.dds"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8> a = ReadAll(fs::path("FontsSameA") / name);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, ReadAll(fs::path("FontsSameB") / name));
  }
}

TEST(FontData, EveryPrintableByteOnOnePage) {
  BuildData("Fonts");
  for (const char* name : {"debug", "marker"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8> bytes = ReadAll(fs::path("Fonts") / (std::string(name) + ".fnb"));
    ASSERT_GT(bytes.size(), 4u);
    int32 version = 0;
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, TFontFile::kVersion);
    TFontFile font;
    TString problem;
    ASSERT_TRUE(ParseFontFile(bytes.data() + 4, int32(bytes.size()) - 4, font, problem)) << problem.CStr();
    EXPECT_EQ(std::string(font.textureName.CStr()), std::string(name) + ".dds");
    EXPECT_EQ(font.wrapMode, TFontFile::kWrapWords);
    EXPECT_EQ(font.glyphs[font.fallbackGlyph].code, '?');
    EXPECT_GT(font.spaceGlyph.advance, 0.0f);
    for (int32 i = 1; i < font.glyphs.Count(); ++i) {
      EXPECT_LT(font.glyphs[i - 1].code, font.glyphs[i].code);
    }
    // Every printable ASCII byte and every Latin-1 letter above 0xA0 has a
    // glyph of its own, looked up by its sign-extended code.
    for (int32 byte = 33; byte < 256; ++byte) {
      if (byte > 126 && byte < 0xA1) {
        continue;
      }
      const uint16 code = GlyphCodeOfByte(char(byte));
      const int32 index = font.FindGlyphIndex(code);
      ASSERT_GE(index, 0);
      EXPECT_EQ(font.glyphs[index].code, code) << "byte " << byte;
    }
    EXPECT_GE(font.FindGlyphIndex('-'), 0);

    // The texture: an uncompressed DDS whose power-of-two page holds every
    // cell; nothing is drawn right of a glyph's advance in its cell.
    const std::vector<uint8> dds = ReadAll(fs::path("Fonts") / (std::string(name) + ".dds"));
    ASSERT_GT(dds.size(), 128u);
    uint32 header[32];
    std::memcpy(header, dds.data(), sizeof(header));
    const uint32 height = header[3];
    const uint32 width = header[4];
    EXPECT_TRUE(IsPowerOfTwo(width));
    EXPECT_TRUE(IsPowerOfTwo(height));
    ASSERT_EQ(dds.size(), 128u + 4u * width * height);
    EXPECT_TRUE(FontFitsTexture(font, int32(width), int32(height), problem)) << problem.CStr();
    const uint32* pixels = reinterpret_cast<const uint32*>(dds.data() + 128);
    int32 inked = 0;
    for (int32 i = 0; i < font.glyphs.Count(); ++i) {
      const int32 left = (i % font.columns) * font.cellWidth;
      const int32 top = (i / font.columns) * font.cellHeight;
      const int32 advance = int32(font.glyphs[i].advance);
      int32 ink = 0;
      for (int32 y = top; y < top + font.cellHeight; ++y) {
        for (int32 x = left; x < left + font.cellWidth; ++x) {
          const uint32 alpha = pixels[size_t(y) * width + size_t(x)] >> 24;
          if (x >= left + advance) {
            ASSERT_EQ(alpha, 0u) << "glyph " << font.glyphs[i].code << " spills out of its advance";
          }
          // A glyph quad covers its whole cell height from the cell's left
          // edge; filtering there reads half a texel across the cell's edge,
          // so the top and bottom rows and the right column stay empty, or a
          // scaled text shows slivers of its neighbours' glyphs.
          const bool edge = y == top || y == top + font.cellHeight - 1 || x == left + font.cellWidth - 1;
          if (edge) {
            ASSERT_EQ(alpha, 0u) << "glyph " << font.glyphs[i].code << " touches the edge of its cell at " << x - left
                                 << ", " << y - top;
          }
          ink += alpha > 128 ? 1 : 0;
        }
      }
      inked += ink > 0 ? 1 : 0;
    }
    // All but the blank ones (no-break space, soft hyphen) show something.
    EXPECT_GE(inked, font.glyphs.Count() - 2);
  }
}

}  // namespace
