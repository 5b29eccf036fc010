#pragma once
// TResFont: a bitmap font read from a ".fnb" file in the data folder (format
// in FontFile.h): a glyph texture laid out as a grid of equal cells, the
// spacing rules and the glyph table. It lays text out into lines inside a
// TTextBox (see TextLayout.h) and draws one quad per visible glyph into an
// entry of a TQuadBatch, which the caller takes with GetMaterial():
//
//   TRefPtr<TResFont> font = TResManager::Get<TResFont>("debug.fnb");
//   batch.Begin();
//   int32 entry = batch.AddEntry(font->GetMaterial());
//   TTextBox box;
//   box.scale = 0.5f;
//   box.SetAnchor(4, TVec2{400.0f, 300.0f});
//   font->DrawText("Hello [Cff0000]world", box, entry, batch, 0xffffffff);
//   batch.End();
//
// Every text byte is sign-extended before the lookup: 0x80-0xFF are the
// glyph codes 0xFF80-0xFFFF. Game thread only.
#include "core/RefCount.h"
#include "core/Resource.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/FontFile.h"
#include "media/Material.h"
#include "media/TextLayout.h"
#include "media/Texture.h"

class TQuadBatch;

class TResFont : public TResBase {
 public:
  static constexpr int32 kVersion = TFontFile::kVersion;

  TResFont() = default;
  ~TResFont() override = default;

  // Reads the file after its version word. A damaged file (see
  // ParseFontFile), or a glyph texture too small for the glyphs' cells, is
  // refused with a log line: the font stays empty, measures nothing and
  // draws nothing.
  void Load(TFileReader& reader) override;
  // Drops the glyph texture reference.
  void Unload() override;

  // The same from bytes in memory; false when the font was refused.
  bool LoadFromMemory(const uint8* bytes, int32 size, const char* fileName);

  const TFontGlyph& FindGlyph(uint16 code) const { return m_file.FindGlyph(code); }
  // Breaks the text into lines no wider than width (see LayoutTextLines).
  void LayoutLines(const char* text, float width, float scale, TTextLines& lines) const;
  float MaxLineWidth(const TTextLines& lines) const { return MaxTextLineWidth(lines); }
  // The corners of what the text covers in the box.
  void MeasureText(const TTextBox& box, const char* text, TVec2& lowerLeft, TVec2& upperRight) const;
  // Adds the text's glyph quads to the entry, which must have been taken
  // with GetMaterial() while the batch fills. Glyphs take the colour of the
  // nearest colour code before them, or the default colour (its alpha kept)
  // before the first code. Nothing without a glyph texture.
  void DrawText(const char* text, const TTextBox& box, int32 entry, TQuadBatch& batch, uint32 defaultColor) const;
  // How many quads DrawText adds for the text in the box (a batch entry
  // holds a fixed number; the glyphs are added from the last one back, so a
  // text that does not fit loses its beginning).
  int32 CountQuads(const char* text, const TTextBox& box) const;

  const TFontFile& GetFile() const { return m_file; }
  const TMaterial& GetMaterial() const { return m_material; }
  TResTexture* GetTexture() const { return m_texture.Get(); }

 private:
  // DrawText's and CountQuads's walk: quads go into the batch unless it is
  // null; returns how many there are.
  int32 PlaceText(const char* text, const TTextBox& box, int32 entry, TQuadBatch* batch, uint32 defaultColor) const;
  void AddGlyphQuad(const TPlacedGlyph& glyph, int32 entry, TQuadBatch& batch) const;

  TRefPtr<TResTexture> m_texture;
  TMaterial m_material;
  TFontFile m_file;
};

// Registers the font kind ("Font", version word 2) with the resource
// manager; more calls do nothing.
void RegisterFontResourceKind();
