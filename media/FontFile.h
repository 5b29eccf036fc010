#pragma once
// The contents of a bitmap font file (".fnb"): the glyph texture's name, the
// grid of equal cells the glyphs sit in, the spacing rules and the table of
// glyph codes and advances. The game reads it through TResFont; the data
// builder writes it. Layout of the file (little-endian, no padding):
//
//   int32 version = 2            (read by the resource manager)
//   string texture               (int32 length, bytes; relative to the font)
//   int32 cell width, cell height, columns, rows
//   float32 letter spacing, line spacing, space advance, shader value
//   int32 fallback glyph, wrap mode, glyph count N
//   N x {uint16 code; float32 advance}   ascending codes; glyph i is cell i
#include "core/Array.h"
#include "core/FileStream.h"
#include "core/String.h"
#include "core/Types.h"

struct TFontGlyph {
  uint16 code = 0;
  float advance = 0.0f;  // pixels; only this much of the cell's left is drawn
};

struct TFontFile {
  static constexpr int32 kVersion = 2;
  static constexpr int32 kWrapWords = 1;  // any other wrap mode breaks at any byte
  static constexpr int32 kGlyphRecordBytes = 6;

  TString textureName;
  int32 cellWidth = 0;
  int32 cellHeight = 0;  // also the line height and the glyph quad's height
  int32 columns = 0;
  int32 rows = 0;
  float letterSpacing = 0.0f;  // added after every glyph
  float lineSpacing = 0.0f;    // added between lines
  TFontGlyph spaceGlyph = {32, 0.0f};  // code 32 never comes from the table
  float shaderValue = 0.0f;
  int32 fallbackGlyph = 0;  // table index drawn for codes the table lacks
  int32 wrapMode = 0;
  TArray<TFontGlyph> glyphs;

  // The glyph drawn for a code: the space glyph for 32, else the table's
  // entry (binary search), else the fallback glyph. A font without glyphs
  // (one that was refused) gives an empty glyph for every miss.
  const TFontGlyph& FindGlyph(uint16 code) const;
  // The table index of the glyph FindGlyph gives; -1 for the space glyph and
  // for the empty glyph of a font without glyphs.
  int32 FindGlyphIndex(uint16 code) const;

  // Back to the empty font that draws and measures nothing.
  void Clear();
};

// Text bytes reach the glyph table sign-extended: 0x80-0xFF become the codes
// 0xFF80-0xFFFF.
inline uint16 GlyphCodeOfByte(char byte) { return uint16(int16(int8(byte))); }

// Parses the bytes that follow the version word. Every count and index is
// checked against the rest of the file and against the cell grid: a positive
// cell size and grid, 1 to columns x rows glyphs (all on the one texture
// page), a fallback index inside the table, finite spacings and advances
// within the cell. False with the reason in problem when the bytes are not
// such a font; the font is then left empty.
bool ParseFontFile(const uint8* bytes, int32 size, TFontFile& font, TString& problem);

// True when the cells of all glyphs lie inside a texture of that size. False
// with the reason in problem otherwise.
bool FontFitsTexture(const TFontFile& font, int32 textureWidth, int32 textureHeight, TString& problem);

// The bytes of a whole font file, version word first.
void WriteFontBytes(const TFontFile& font, TArray<uint8>& bytes);
// Writes a whole font file, version word first.
bool WriteFontFile(TFileWriter& writer, const TFontFile& font);
