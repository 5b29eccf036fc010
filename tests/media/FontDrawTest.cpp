// TResFont loaded through the resource manager on the null device: what it
// puts into a quad batch, measured against what it measures, with colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "core/FileStream.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Font.h"
#include "media/QuadBatch.h"
#include "media/Renderer.h"
#include "media/TestFont.h"
#include "platform/Image.h"

namespace {

// The test font (TestFont.h) with a 128 x 80 texture: 16 columns of 8 x 10 cells.
class FontDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TRenderer::Instance().InitNull(64, 64));
    m_previous = SetErrorSink([this](const char*, const char* message) { m_boxes.push_back(message); });
    // The font material's effect and placeholder texture come from the
    // build's data folder.
    for (const char* name : {"font.fx", "White.dds"}) {
      std::filesystem::copy_file(std::string(ZEPHRANE_BUILD_DIR) + "/bin/Data/" + name, m_folder.Path(name));
    }
    WriteTexture("glyphs.png", 128, 80);
    WriteFont("test.fnb", testfont::MakeFont(TFontFile::kWrapWords));
    SetDataFolder(TString(m_folder.Path().c_str()));
    m_font = TResManager::Get<TResFont>("test.fnb");
    ASSERT_TRUE(m_font);
    m_batch = std::make_unique<TQuadBatch>();
    m_batch->Init(1, 400);
    g_assertFailed = 0;
  }

  void TearDown() override {
    m_font.Release();
    m_batch.reset();
    SetErrorSink(m_previous);
    TResManager::Instance().Flush();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
    g_assertFailed = 0;
  }

  void WriteTexture(const char* name, int32 width, int32 height) {
    const std::vector<uint32> white(size_t(width) * size_t(height), 0xffffffffu);
    std::string error;
    ASSERT_TRUE(platform::WritePngFile(m_folder.Path(name).c_str(), platform::TGpuFormat::ARGB8, width, height,
                                       white.data(), &error))
        << error;
  }

  void WriteFont(const char* name, const TFontFile& font) {
    TFileWriter writer(TString(m_folder.Path(name).c_str()));
    ASSERT_TRUE(WriteFontFile(writer, font));
    ASSERT_TRUE(writer.Close());
  }

  // Draws the text into a fresh batch; the quads as (min corner, max corner, colour).
  struct TQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    uint32 color;
  };
  std::vector<TQuad> Draw(const TResFont& font, const char* text, const TTextBox& box, uint32 color) {
    m_batch->Begin();
    const int32 entry = m_batch->AddEntry(font.GetMaterial());
    font.DrawText(text, box, entry, *m_batch, color);
    const TQuadBatchEntry& e = m_batch->GetEntry(entry);
    std::vector<TQuad> quads;
    for (int32 q = 0; q < e.vertexCount / 4; ++q) {
      const TVert& a = e.vertices[4 * q];
      const TVert& b = e.vertices[4 * q + 2];
      quads.push_back({a.x, a.y, b.x, b.y, a.u, a.v, b.u, b.v, a.color});
    }
    m_batch->End();
    return quads;
  }

  testfiles::ScratchFolder m_folder;
  TRefPtr<TResFont> m_font;
  std::unique_ptr<TQuadBatch> m_batch;
  std::vector<std::string> m_boxes;
  TErrorSink m_previous;
};

TEST_F(FontDraw, LoadsWithTheFontMaterial) {
  const TFontFile& file = m_font->GetFile();
  EXPECT_EQ(file.glyphs.Count(), 95);
  ASSERT_NE(m_font->GetTexture(), nullptr);
  const TMaterial& material = m_font->GetMaterial();
  ASSERT_GE(material.textureCount, 1);
  EXPECT_EQ(material.textures[0].texture.Get(), m_font->GetTexture());
  ASSERT_GE(material.parameterCount, 1);
  EXPECT_EQ(material.parameters[0].value[0], 128.0f);
  EXPECT_EQ(material.parameters[0].value[1], 80.0f);
  EXPECT_EQ(material.parameters[0].value[2], 0.25f);  // half the shader value
  EXPECT_EQ(material.parameters[0].value[3], 0.0f);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(FontDraw, GlyphQuadsComeFromTheirCells) {
  TTextBox box;
  box.SetAnchor(8, TVec2{100.0f, 200.0f});  // the text's upper-left corner on the point
  const std::vector<TQuad> quads = Draw(*m_font, "a b", box, 0xff808080u);
  ASSERT_EQ(quads.size(), 2u);  // the space draws nothing
  // Drawn from the right: "b" first. "a" is glyph 64 (column 0, row 4).
  const TQuad& a = quads[1];
  EXPECT_FLOAT_EQ(a.x0, 100.0f);
  EXPECT_FLOAT_EQ(a.x1, 105.0f);
  EXPECT_FLOAT_EQ(a.y0, 190.0f);
  EXPECT_FLOAT_EQ(a.y1, 200.0f);
  EXPECT_FLOAT_EQ(a.u0, 0.0f);
  EXPECT_FLOAT_EQ(a.v0, 50.0f / 80.0f);  // v grows downwards: the cell's bottom at the quad's bottom
  EXPECT_FLOAT_EQ(a.u1, 5.0f / 128.0f);  // only the advance of the cell
  EXPECT_FLOAT_EQ(a.v1, 40.0f / 80.0f);
  // "b" (column 1) after a's advance, the spacing, the space and the spacing.
  const TQuad& b = quads[0];
  EXPECT_FLOAT_EQ(b.x0, 100.0f + 5 + 1 + 4 + 1);
  EXPECT_FLOAT_EQ(b.u0, 8.0f / 128.0f);
  EXPECT_EQ(b.color, 0xff808080u);
}

struct TMeasureCase {
  const char* text;
  int32 anchor;  // 0-8 for a point box; -1 for the bounded box below with the alignments
  int32 alignX, alignY;
  float scale;
};

class FontMeasureAgainstDraw : public FontDraw, public ::testing::WithParamInterface<TMeasureCase> {};

// Every line of these texts starts and ends with a drawn glyph, so the
// drawn quads fill the measured rectangle exactly; and the quads counted
// beforehand are those drawn.
TEST_P(FontMeasureAgainstDraw, QuadsCoverTheMeasuredRectangle) {
  const TMeasureCase& c = GetParam();
  TTextBox box;
  box.scale = c.scale;
  if (c.anchor >= 0) {
    box.SetAnchor(c.anchor, TVec2{300.0f, 200.0f});
  } else {
    box.bounded = 1;
    box.minX = 10.0f;
    box.maxX = 10.0f + 40.0f * c.scale;
    box.minY = 20.0f;
    box.maxY = 400.0f;
    box.alignX = c.alignX;
    box.alignY = c.alignY;
  }
  TVec2 lowerLeft, upperRight;
  m_font->MeasureText(box, c.text, lowerLeft, upperRight);
  const std::vector<TQuad> quads = Draw(*m_font, c.text, box, 0xffffffffu);
  ASSERT_FALSE(quads.empty());
  // Counted without drawing, the same quads (hyphens in, spaces and colour
  // codes out).
  EXPECT_EQ(m_font->CountQuads(c.text, box), int32(quads.size()));
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  for (const TQuad& q : quads) {
    x0 = std::min(x0, q.x0);
    y0 = std::min(y0, q.y0);
    x1 = std::max(x1, q.x1);
    y1 = std::max(y1, q.y1);
  }
  EXPECT_NEAR(x0, lowerLeft.x, 1e-3f);
  EXPECT_NEAR(y0, lowerLeft.y, 1e-3f);
  EXPECT_NEAR(x1, upperRight.x, 1e-3f);
  EXPECT_NEAR(y1, upperRight.y, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontMeasureAgainstDraw,
    ::testing::Values(TMeasureCase{"Hello", 0, 0, 0, 1.0f}, TMeasureCase{"Hello", 4, 0, 0, 0.5f},
                      TMeasureCase{"Two\nlines here", 8, 0, 0, 1.0f},
                      TMeasureCase{"[Cff0000]Red[C00ff00] and green", 2, 0, 0, 2.0f},
                      TMeasureCase{"\xE9t\xE9 W", 6, 0, 0, 1.0f},
                      // Bounded: word wrap, hyphenation, and each alignment.
                      TMeasureCase{"wrap these words please", -1, 0, 0, 1.0f},
                      TMeasureCase{"wrap these words please", -1, 1, 1, 1.5f},
                      TMeasureCase{"wrap these words please", -1, 2, 2, 1.0f},
                      TMeasureCase{"Hyphenated-everywhereeeeeeee", -1, 0, 0, 1.0f},
                      TMeasureCase{"Hyphenated-everywhereeeeeeee", -1, 1, 1, 0.5f},
                      TMeasureCase{"a[C00ff00]bcdefghijklmn[Cff0000]op", -1, 2, 0, 1.0f}));

TEST_F(FontDraw, GlyphsTakeTheColourOfTheCodeBeforeThem) {
  struct TCase {
    const char* text;
    bool bounded;
    const char* colours;  // per drawn glyph in text order: d default, r red, g green, b blue
  };
  const TCase cases[] = {
      {"x[Cff0000]ab c[C00ff00]de", false, "drrrgg"},
      // Wrapped: a code on one line still colours the lines after it.
      {"ab [Cff0000]cd ef gh [C00ff00]ij kl", true, "ddrrrrrrgggg"},
      // Hyphenated words keep their colour across the break, and the "-" too.
      {"[C0000ff]abcdefghijklmnop", true, "bbbbbbbbbbbbbbbbbb"},
      // A seventh code on a line is drawn as its ten bytes in the sixth code's colour.
      {"[Cff0000]a[C00ff00]a[C0000ff]a[Cff0000]a[C00ff00]a[C0000ff]a[Cff0000]a", false, "rgbrgbbbbbbbbbbb"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TTextBox box;
    box.SetAnchor(8, TVec2{0.0f, 500.0f});
    if (c.bounded) {
      box.bounded = 1;
      box.maxX = 40.0f;
    }
    std::vector<TQuad> quads = Draw(*m_font, c.text, box, 0x80ffffffu);
    // Put the quads in reading order: top line first, left to right.
    std::sort(quads.begin(), quads.end(), [](const TQuad& a, const TQuad& b) {
      return a.y1 != b.y1 ? a.y1 > b.y1 : a.x0 < b.x0;
    });
    std::string colours;
    for (const TQuad& q : quads) {
      switch (q.color) {
        case 0x80ffffffu: colours += 'd'; break;  // the default colour keeps its alpha
        case 0xffff0000u: colours += 'r'; break;
        case 0xff00ff00u: colours += 'g'; break;
        case 0xff0000ffu: colours += 'b'; break;
        default: colours += '?'; break;
      }
    }
    EXPECT_EQ(colours, c.colours);
  }
}

TEST_F(FontDraw, WithoutItsTextureTheFontMeasuresButDrawsNothing) {
  TFontFile file = testfont::MakeFont(TFontFile::kWrapWords);
  file.textureName = "missing.png";
  WriteFont("untextured.fnb", file);
  TRefPtr<TResFont> font = TResManager::Get<TResFont>("untextured.fnb");
  ASSERT_TRUE(font);
  EXPECT_EQ(m_boxes.size(), 1u);  // "File not found" for the texture
  TTextBox box;
  box.SetAnchor(8, TVec2{0.0f, 0.0f});
  TVec2 lowerLeft, upperRight;
  font->MeasureText(box, "ab", lowerLeft, upperRight);
  EXPECT_FLOAT_EQ(upperRight.x, 11.0f);
  EXPECT_TRUE(Draw(*font, "ab", box, 0xffffffffu).empty());
}

TEST_F(FontDraw, BadFontsAreRefusedAndDrawNothing) {
  // The fallback index and the grid come from the file; one that points
  // outside the table, and one whose cells overrun the texture, are refused.
  TFontFile badFallback = testfont::MakeFont(TFontFile::kWrapWords);
  badFallback.fallbackGlyph = badFallback.glyphs.Count();
  WriteFont("fallback.fnb", badFallback);
  TFontFile tooBig = testfont::MakeFont(TFontFile::kWrapWords);
  tooBig.rows = 16;
  tooBig.columns = 8;  // 95 glyphs in 8 columns need 12 rows: 120 pixels, the texture has 80
  WriteFont("toobig.fnb", tooBig);
  for (const char* name : {"fallback.fnb", "toobig.fnb"}) {
    SCOPED_TRACE(name);
    TRefPtr<TResFont> font = TResManager::Get<TResFont>(name);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetFile().glyphs.Count(), 0);
    EXPECT_EQ(font->GetTexture(), nullptr);
    TTextBox box;
    box.SetAnchor(8, TVec2{0.0f, 0.0f});
    EXPECT_TRUE(Draw(*font, "a\xE8?", box, 0xffffffffu).empty());
    TVec2 lowerLeft, upperRight;
    font->MeasureText(box, "abc", lowerLeft, upperRight);
    EXPECT_FLOAT_EQ(upperRight.x - lowerLeft.x, 0.0f);
  }
  EXPECT_EQ(g_assertFailed, 0);
}

}  // namespace
