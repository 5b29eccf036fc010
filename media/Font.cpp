#include "media/Font.h"

#include <cstring>

#include "core/Array.h"
#include "core/Log.h"
#include "media/QuadBatch.h"
#include "media/Renderer.h"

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

void RegisterFontResourceKind() {
  static const bool registered = TResManager::Instance().RegisterCreator<TResFont>(TResFont::kVersion, "Font");
  (void)registered;
}

void TResFont::Load(TFileReader& reader) {
  TArray<uint8> bytes;
  reader.ReadRemaining(bytes);  // a failed read leaves no bytes: nothing to draw
  LoadFromMemory(bytes.Data(), bytes.Count(), reader.GetFileName().CStr());
}

bool TResFont::LoadFromMemory(const uint8* bytes, int32 size, const char* fileName) {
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
    m_material.textures[0].texture = m_texture;
  }
  if (m_material.parameterCount > 0) {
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
  if (!m_texture || m_texture->GetTexture() == nullptr) {
    return 0;
  }
  const float s = box.scale;
  TTextLines lines;
  LayoutLines(text, box.LineWidth(), s, lines);
  if (lines.count == 0) {
    return 0;
  }
  int32 quads = 0;
  const float lineStep = (float(m_file.cellHeight) + m_file.lineSpacing) * s;
  const float blockHeight = lineStep * float(lines.count) - m_file.lineSpacing * s;
  const float boxWidth = box.maxX - box.minX;
  float bottom = box.minY;
  if (box.alignY == TTextBox::ALIGN_TOP) {
    bottom = box.maxY - blockHeight;
  } else if (box.alignY == TTextBox::ALIGN_CENTRE_Y) {
    bottom = box.minY + (box.maxY - box.minY - blockHeight) / 2.0f;
  }
  float penY = bottom + float(m_file.cellHeight) * s;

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
      quads += PlaceGlyph(pen, '-', s, entry, color, batch) ? 1 : 0;
    }
    for (int32 j = line.length - 1; j >= 0;) {
      const int32 code = line.CodeEndingAt(j);
      if (code >= 0) {
        j -= TTextColourCode::kBytes;
        color = code > 0 ? line.codes[code - 1].color : ColourAtEndOf(lines, k - 1, defaultColor);
        continue;
      }
      quads += PlaceGlyph(pen, GlyphCodeOfByte(text[line.start + j]), s, entry, color, batch) ? 1 : 0;
      --j;
    }
    penY += lineStep;
  }
  return quads;
}

void TResFont::EmitGlyph(TVec2& pen, uint16 code, float scale, int32 entry, uint32 color, TQuadBatch& batch) const {
  PlaceGlyph(pen, code, scale, entry, color, &batch);
}

bool TResFont::PlaceGlyph(TVec2& pen, uint16 code, float scale, int32 entry, uint32 color, TQuadBatch* batch) const {
  const TFontGlyph& glyph = FindGlyph(code);
  const float spacing = m_file.letterSpacing;
  const int32 index = m_file.FindGlyphIndex(code);
  const int32 textureWidth = m_texture ? m_texture->GetWidth() : 0;
  const int32 textureHeight = m_texture ? m_texture->GetHeight() : 0;
  const bool makesQuad = glyph.code != 32 && index >= 0 && textureWidth > 0 && textureHeight > 0;
  if (makesQuad && batch != nullptr) {
    // The grid comes from the file: 64-bit products, whatever its size.
    const int64 cellsPerPage = int64(m_file.columns) * int64(m_file.rows);
    const int64 cell = index % cellsPerPage;
    const int64 page = index / cellsPerPage;
    const float cellLeft = float(int64(m_file.cellWidth) * (cell % m_file.columns));
    const float cellTop = float(int64(m_file.cellHeight) * (cell / m_file.columns));
    const float tw = float(textureWidth);
    const float th = float(textureHeight);
    const float height = float(m_file.cellHeight);
    batch->AddQuad(entry, TVec3{pen.x - scale * glyph.advance, pen.y - scale * height, 0.0f},
                   TVec3{pen.x, pen.y, 0.0f}, TVec2{cellLeft / tw + 2.0f * float(page), (cellTop + height) / th},
                   TVec2{(cellLeft + glyph.advance) / tw + 2.0f * float(page), cellTop / th}, color);
  }
  pen.x -= scale * (glyph.advance + spacing);
  return makesQuad;
}
