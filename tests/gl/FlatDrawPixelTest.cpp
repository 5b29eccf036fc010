// Flat drawing on the real device in the 800 x 600 interface space: clipped
// quads with the "diffuse-quad" material, and a wrapped, coloured text in a
// box with "debug.fnb" from the build's data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Resource.h"
#include "media/Camera.h"
#include "media/Font.h"
#include "media/Material.h"
#include "media/QuadBatch.h"
#include "media/Renderer.h"

namespace {

constexpr int32 kWidth = 800;
constexpr int32 kHeight = 600;

class FlatDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = SetErrorSink([this](const char*, const char* message) { m_boxes.push_back(message); });
    ASSERT_TRUE(TRenderer::Instance().Init(false, kWidth, kHeight)) << "no OpenGL 3.3 device";
    m_batch = std::make_unique<TQuadBatch>();
    m_batch->Init(2, 256);
  }

  void TearDown() override {
    m_batch.reset();
    m_font.Release();
    m_texture.Release();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetErrorSink(m_previous);
  }

  // Draws the batch with the interface camera over black; the pixels after.
  TArray<uint32> DrawFrame() {
    TRenderer& renderer = TRenderer::Instance();
    EXPECT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 1.0f));
    renderer.ClearDepth();
    renderer.SetCamera(g_screenCamera);
    TMatrix identity;
    MatrixIdentity(identity);
    m_batch->Draw(identity);
    renderer.EndScene();
    TArray<uint32> pixels;
    EXPECT_TRUE(renderer.ReadBackBuffer(pixels));
    return pixels;
  }

  // The pixel at interface point (x, y): y counts up from the bottom.
  static uint32 At(const TArray<uint32>& pixels, float x, float y) {
    return pixels[(kHeight - 1 - int32(y)) * kWidth + int32(x)];
  }

  TMaterial DefaultMaterial(int32 which) {
    TMaterial material;
    const TRenderer& renderer = TRenderer::Instance();
    const TResSceneMaterial* description = renderer.GetDefaultMaterial(which);
    EXPECT_NE(description, nullptr);
    if (description != nullptr) {
      material.Init(*description, renderer.GetDefaultMaterialsScene());
    }
    return material;
  }

  std::unique_ptr<TQuadBatch> m_batch;
  TRefPtr<TResFont> m_font;
  TRefPtr<TResTexture> m_texture;
  std::vector<std::string> m_boxes;
  TErrorSink m_previous;
};

// A 64 x 64 picture in four plain quarters: red top left, green top right,
// blue bottom left, white bottom right (v = 0 is the top row).
TRefPtr<TResTexture> QuarterTexture() {
  std::vector<uint32> pixels(64 * 64);
  for (int32 y = 0; y < 64; ++y) {
    for (int32 x = 0; x < 64; ++x) {
      const bool right = x >= 32;
      const bool bottom = y >= 32;
      pixels[size_t(y * 64 + x)] = !bottom ? (right ? 0xff00ff00u : 0xffff0000u) : (right ? 0xffffffffu : 0xff0000ffu);
    }
  }
  TTexture* texture = TRenderer::Instance().CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_FILE, 64, 64, pixels.data());
  return TRefPtr<TResTexture>(new TResTexture(texture));
}

TEST_F(FlatDraw, ClippedQuadsShowTheMatchingPartOfTheirTexture) {
  m_texture = QuarterTexture();
  ASSERT_NE(m_texture->GetTexture(), nullptr);
  TMaterial material = DefaultMaterial(TRenderer::MATERIAL_DIFFUSE_QUAD);
  ASSERT_GE(material.textureCount, 1);
  material.textures[0].texture = m_texture;

  m_batch->Begin();
  m_batch->SetClipBox({100, 100, -1}, {300, 300, 1});
  const int32 entry = m_batch->AddEntry(material);
  // Across the left edge: only the right half of the picture remains.
  m_batch->AddQuad(entry, {0, 150, 0}, {200, 250, 0}, {0, 1}, {1, 0}, 0xffffffffu);
  // Across the top edge: only the bottom half remains.
  m_batch->AddQuad(entry, {200, 250, 0}, {260, 350, 0}, {0, 1}, {1, 0}, 0xffffffffu);
  // Wholly outside: dropped.
  m_batch->AddQuad(entry, {400, 400, 0}, {500, 500, 0}, {0, 1}, {1, 0}, 0xffffffffu);
  // Inside, tinted: the vertex colour multiplies the picture.
  m_batch->AddQuad(entry, {120, 110, 0}, {180, 140, 0}, {0, 1}, {1, 1}, 0xff808080u);
  m_batch->End();
  EXPECT_EQ(m_batch->GetEntry(entry).vertexCount, 12);
  const TArray<uint32> pixels = DrawFrame();

  EXPECT_EQ(At(pixels, 90, 200), 0xff000000u);   // cut off left of the box
  EXPECT_EQ(At(pixels, 105, 240), 0xff00ff00u);  // top right quarter (green)
  EXPECT_EQ(At(pixels, 105, 160), 0xffffffffu);  // bottom right quarter (white)
  EXPECT_EQ(At(pixels, 195, 240), 0xff00ff00u);
  EXPECT_EQ(At(pixels, 205, 295), 0xff0000ffu);  // bottom left quarter (blue) at the cut top edge
  EXPECT_EQ(At(pixels, 255, 295), 0xffffffffu);
  EXPECT_EQ(At(pixels, 230, 310), 0xff000000u);  // cut off above the box
  EXPECT_EQ(At(pixels, 450, 450), 0xff000000u);  // the dropped quad
  // The bottom row of the picture, halved by the tint: blue then white.
  const uint32 tintedBlue = At(pixels, 125, 125);
  const uint32 tintedWhite = At(pixels, 175, 125);
  EXPECT_EQ(tintedBlue & 0xffffff00u, 0xff000000u);
  EXPECT_NEAR(int32(tintedBlue & 0xff), 0x80, 2);
  EXPECT_NEAR(int32((tintedWhite >> 16) & 0xff), 0x80, 2);
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

enum THue { HUE_NONE, HUE_WHITE, HUE_RED, HUE_GREEN, HUE_OTHER };

THue HueOf(uint32 argb) {
  const int32 r = int32((argb >> 16) & 0xff), g = int32((argb >> 8) & 0xff), b = int32(argb & 0xff);
  if (r < 24 && g < 24 && b < 24) {
    return HUE_NONE;
  }
  if (g <= 8 && b <= 8) {
    return HUE_RED;
  }
  if (r <= 8 && b <= 8) {
    return HUE_GREEN;
  }
  if (std::abs(r - g) <= 4 && std::abs(g - b) <= 4) {
    return HUE_WHITE;
  }
  return HUE_OTHER;
}

TEST_F(FlatDraw, WrappedColouredTextInABox) {
  m_font = TResManager::Get<TResFont>("debug.fnb");
  ASSERT_TRUE(m_font);
  ASSERT_NE(m_font->GetTexture(), nullptr);
  const char* text = "Snow [Cff0000]Crimson Scarlet [C00ff00]Emerald";
  TTextBox box;
  box.bounded = 1;
  box.minX = 100.0f;
  box.maxX = 300.0f;
  box.minY = 100.0f;
  box.maxY = 500.0f;
  box.alignX = TTextBox::ALIGN_LEFT;
  box.alignY = TTextBox::ALIGN_TOP;
  TTextLines lines;
  m_font->LayoutLines(text, box.maxX - box.minX, box.scale, lines);
  ASSERT_EQ(lines.count, 4) << "each word on a line of its own in a box 200 wide";
  TVec2 lowerLeft, upperRight;
  m_font->MeasureText(box, text, lowerLeft, upperRight);

  m_batch->Begin();
  const int32 entry = m_batch->AddEntry(m_font->GetMaterial());
  m_font->DrawText(text, box, entry, *m_batch, 0xffffffffu);
  m_batch->End();
  const TArray<uint32> pixels = DrawFrame();

  // Line k spans one line step down from the top; every lit pixel in it has
  // the line's colour, and nothing lies outside the measured rectangle.
  const THue expected[4] = {HUE_WHITE, HUE_RED, HUE_RED, HUE_GREEN};
  const TFontFile& file = m_font->GetFile();
  const float step = float(file.cellHeight) + file.lineSpacing;
  int32 lit[4] = {};
  int32 outside = 0;
  for (int32 row = 0; row < kHeight; ++row) {
    for (int32 x = 0; x < kWidth; ++x) {
      const float y = float(kHeight - 1 - row) + 0.5f;
      const THue hue = HueOf(pixels[row * kWidth + x]);
      if (hue == HUE_NONE) {
        continue;
      }
      const bool inBox = x + 0.5f >= lowerLeft.x - 1 && x + 0.5f <= upperRight.x + 1 && y >= lowerLeft.y - 1 &&
                         y <= upperRight.y + 1;
      const int32 line = int32((upperRight.y - y) / step);
      if (!inBox || line < 0 || line > 3) {
        ++outside;
        continue;
      }
      EXPECT_EQ(hue, expected[line]) << "pixel " << x << ", " << row;
      ++lit[line];
    }
  }
  EXPECT_EQ(outside, 0);
  for (int32 line = 0; line < 4; ++line) {
    EXPECT_GT(lit[line], 200) << "line " << line;
  }
  // Wrapped to the box: the measured text starts at its left edge and stays
  // within its width.
  EXPECT_FLOAT_EQ(lowerLeft.x, 100.0f);
  EXPECT_LE(upperRight.x, 300.0f);
  EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

}  // namespace
