/*
 * Turns the bytes of a bitmap font into a drawable resource and places its text. Loading parses
 * the bytes into m_file, resolves the glyph texture relative to the font, checks the glyph grid
 * against it and then prepares a material built from the renderer's font material. Layout and
 * measuring read m_file alone, so they work without a texture. Drawing and counting share
 * PlaceText, which needs the texture because its size turns cell pixels into texture coordinates.
 */
#include "media/Font.h"

#include <cstring>

#include "core/Array.h"
#include "core/Log.h"
#include "media/QuadBatch.h"
#include "media/Renderer.h"


void RegisterFontResourceKind() {
  // The static initialiser runs on the first call only, which is what makes repeated calls
  // harmless.
  static const bool registered = TResManager::Instance().RegisterCreator<TResFont>(TResFont::kVersion, "Font");
  (void)registered;
}

void TResFont::Load(TFileReader& reader) {
  TArray<uint8> bytes;
  reader.ReadRemaining(bytes);  // a failed read leaves no bytes: nothing to draw
  LoadFromMemory(bytes.Data(), bytes.Count(), reader.GetFileName().CStr());
}

bool TResFont::LoadFromMemory(const uint8* bytes, int32 size, const char* fileName) {
  // Dropped before parsing, so a reload that is refused cannot go on drawing with the previous
  // font's texture.
  m_texture.Release();
  m_material.Release();
  TString problem;
  if (!ParseFontFile(bytes, size, m_file, problem)) {
    LogPrintf("TResFont::Load: %s is not a usable font (%s); it draws nothing", fileName, problem.CStr());
    return false;
  }
  m_texture = GetRelativeTexture(this, m_file.textureName);
  const int32 textureWidth = m_texture ? m_texture->GetWidth() : 0;
  const int32 textureHeight = m_texture ? m_texture->GetHeight() : 0;
  // A missing texture has been reported by the resource manager; the font
  // still measures. A texture that is there must hold every glyph's cell.
  if (m_texture && !FontFitsTexture(m_file, textureWidth, textureHeight, problem)) {
    LogPrintf("TResFont::Load: %s does not fit its texture \"%s\" (%s); it draws nothing", fileName,
              m_file.textureName.CStr(), problem.CStr());
    // Both must go: PlaceText draws nothing without the texture, and the cleared table makes the
    // refused font measure nothing.
    m_texture.Release();
    m_file.Clear();
    return false;
  }

  const TRenderer& renderer = TRenderer::Instance();
  const TResSceneMaterial* fontMaterial = renderer.GetDefaultMaterialCount() > TRenderer::MATERIAL_FONT
                                              ? renderer.GetDefaultMaterial(TRenderer::MATERIAL_FONT)
                                              : nullptr;
  if (fontMaterial != nullptr) {
    m_material.Init(*fontMaterial, renderer.GetDefaultMaterialsScene());
  }
  if (m_material.textureCount > 0) {
    // Slot 0 is the glyph texture; this font's own replaces whatever the default material had
    // there.
    m_material.textures[0].texture = m_texture;
  }
  if (m_material.parameterCount > 0) {
    // A 256 x 128 texture and a shader value of 3 give {256, 128, 1.5, 0}. With a missing texture
    // the first two are 0.
    float* values = m_material.parameters[0].value;
    values[0] = float(textureWidth);
    values[1] = float(textureHeight);
    values[2] = m_file.shaderValue * 0.5f;
    values[3] = 0.0f;
  }
  return true;
}

void TResFont::Unload() {
  // The material's copy goes too, so the texture can be freed with the font.
  m_texture.Release();
  if (m_material.textureCount > 0) {
    m_material.textures[0].texture.Release();
  }
}

void TResFont::LayoutLines(const char* text, float width, float scale, TTextLines& lines) const {
  LayoutTextLines(m_file, text, int32(std::strlen(text)), width, scale, lines);
}

void TResFont::MeasureText(const TTextBox& box, const char* text, TVec2& lowerLeft, TVec2& upperRight) const {
  MeasureTextInBox(m_file, box, text, lowerLeft, upperRight);
}

// Lines are drawn from the last to the first and each line from its right
// end leftwards, so a glyph's colour is found by walking back to the code
// before it.
void TResFont::DrawText(const char* text, const TTextBox& box, int32 entry, TQuadBatch& batch,
                        uint32 defaultColor) const {
  PlaceText(text, box, entry, &batch, defaultColor);
}

int32 TResFont::CountQuads(const char* text, const TTextBox& box) const {
  return PlaceText(text, box, 0, nullptr, 0xffffffffu);
}

int32 TResFont::PlaceText(const char* text, const TTextBox& box, int32 entry, TQuadBatch* batch,
                          uint32 defaultColor) const {
  // AddGlyphQuad divides by the width and height, so a zero size has to stop here.
  if (!m_texture || m_texture->GetTexture() == nullptr || m_texture->GetWidth() <= 0 || m_texture->GetHeight() <= 0) {
    return 0;
  }
  if (batch == nullptr) {
    return PlaceTextGlyphsThrough(m_file, text, box, defaultColor, nullptr, nullptr);
  }
  return PlaceTextGlyphs(m_file, text, box, defaultColor,
                         [&](const TPlacedGlyph& glyph) { AddGlyphQuad(glyph, entry, *batch); });
}

void TResFont::AddGlyphQuad(const TPlacedGlyph& glyph, int32 entry, TQuadBatch& batch) const {
  const float tw = float(m_texture->GetWidth());
  const float th = float(m_texture->GetHeight());
  // The page travels in the u coordinate as a whole offset of 2 per page. In a 256-pixel-wide
  // texture, a glyph at cellLeft 32 with width 16 on page 1 spans u 2.125 to 2.1875. The minY
  // corner takes the larger v, the cell's lower edge.
  const float page = 2.0f * float(glyph.page);
  batch.AddQuad(entry, TVec3{glyph.minX, glyph.minY, 0.0f}, TVec3{glyph.maxX, glyph.maxY, 0.0f},
                TVec2{glyph.cellLeft / tw + page, (glyph.cellTop + glyph.height) / th},
                TVec2{(glyph.cellLeft + glyph.width) / tw + page, glyph.cellTop / th}, glyph.color);
}
