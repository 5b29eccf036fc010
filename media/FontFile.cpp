/*
 * Converts between the bytes of a font file and a TFontFile, and looks glyphs up by code. Parsing
 * sends the fields through one TByteReader and ends with either a complete font or a cleared one.
 * The header comes first because the glyph table is checked against its grid, cell width and
 * fallback index. Lookup relies on those checks and on the table being in ascending code order.
 * Writing puts out the same fields in the same order, after a version word that parsing expects to
 * be consumed already.
 */
#include "media/FontFile.h"

#include <cmath>

#include "media/ByteReader.h"
#include "media/ByteWriter.h"

namespace {

// FindGlyph returns a reference, so the empty result needs storage that outlives the call.
const TFontGlyph kEmptyGlyph = {0, 0.0f};

bool ReadFinite(TByteReader& reader, float& value, const char* what) {
  if (!reader.ReadValue(value, what)) {
    return false;
  }
  // Range tests cannot catch NaN, since every ordered comparison with it is false; the advance
  // test in ReadGlyphs depends on this check.
  if (!std::isfinite(value)) {
    return reader.Fail(TString::Formatted("%s is not a finite number", what));
  }
  return true;
}

bool ReadPositive(TByteReader& reader, int32& value, const char* what) {
  if (!reader.ReadValue(value, what)) {
    return false;
  }
  if (value <= 0) {
    return reader.Fail(TString::Formatted("%s %i is not positive", what, value));
  }
  return true;
}

bool ReadGlyphs(TByteReader& reader, TFontFile& font) {
  int32 count = 0;
  if (!reader.ReadCount(count, TFontFile::kGlyphRecordBytes, "glyph count")) {
    return false;
  }
  // Glyph i is drawn from cell i: a table longer than the grid would reach
  // past the texture page.
  const int64 cells = int64(font.columns) * int64(font.rows);
  // The product is taken in 64 bits because two large int32 factors, such as 65536 x 65536, would
  // overflow 32. At least one glyph is required, so that a valid fallback index can exist.
  if (count == 0 || count > cells) {
    return reader.Fail(TString::Formatted("glyph count %i does not fit 1..%lli cells of %i x %i", count,
                                          static_cast<long long>(cells), font.columns, font.rows));
  }
  // FindGlyphIndex returns this index unchecked and FindGlyph indexes the table with it, so it
  // must be in range here.
  if (font.fallbackGlyph < 0 || font.fallbackGlyph >= count) {
    return reader.Fail(
        TString::Formatted("fallback glyph %i is not an index of the %i glyphs", font.fallbackGlyph, count));
  }
  font.glyphs.SetCount(count);
  for (TFontGlyph& glyph : font.glyphs) {
    if (!reader.ReadValue(glyph.code, "a glyph code") || !ReadFinite(reader, glyph.advance, "a glyph advance")) {
      return false;
    }
    // Both ends are allowed: a 16-pixel cell takes advances from 0 to 16.
    if (glyph.advance < 0.0f || glyph.advance > float(font.cellWidth)) {
      return reader.Fail(TString::Formatted("glyph %u has advance %g outside its %i-pixel cell", glyph.code,
                                            double(glyph.advance), font.cellWidth));
    }
  }
  return true;
}

}  // namespace

const TFontGlyph& TFontFile::FindGlyph(uint16 code) const {
  const int32 index = FindGlyphIndex(code);
  if (index >= 0) {
    return glyphs[index];
  }
  // An index of -1 has two meanings, and the code tells them apart: 32 is the space, anything else
  // means the table is empty.
  return code == 32 ? spaceGlyph : kEmptyGlyph;
}

int32 TFontFile::FindGlyphIndex(uint16 code) const {
  if (code == 32 || glyphs.IsEmpty()) {
    return -1;
  }
  // With codes 65, 66, 70, a search for 70 tries index 1, then finds it at 2. A search for 67
  // tries the same two, ends with low 2 above high 1, and gets the fallback.
  int32 low = 0;
  int32 high = glyphs.Count() - 1;
  while (low <= high) {
    const int32 middle = (low + high) / 2;
    const uint16 found = glyphs[middle].code;
    if (found == code) {
      return middle;
    }
    if (found < code) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return fallbackGlyph;
}

void TFontFile::Clear() { *this = TFontFile(); }

bool ParseFontFile(const uint8* bytes, int32 size, TFontFile& font, TString& problem) {
  font.Clear();
  TByteReader reader(bytes, size);
  // The results of these calls are not looked at one by one; HasFailed below decides for the whole
  // header.
  reader.ReadString(font.textureName, "the texture name");
  ReadPositive(reader, font.cellWidth, "cell width");
  ReadPositive(reader, font.cellHeight, "cell height");
  ReadPositive(reader, font.columns, "column count");
  ReadPositive(reader, font.rows, "row count");
  ReadFinite(reader, font.letterSpacing, "letter spacing");
  ReadFinite(reader, font.lineSpacing, "line spacing");
  font.spaceGlyph.code = 32;
  ReadFinite(reader, font.spaceGlyph.advance, "space advance");
  ReadFinite(reader, font.shaderValue, "shader value");
  reader.ReadValue(font.fallbackGlyph, "fallback glyph");
  reader.ReadValue(font.wrapMode, "wrap mode");
  // ReadGlyphs takes its limits from the header, so it must not run on one that failed.
  if (!reader.HasFailed()) {
    ReadGlyphs(reader, font);
  }
  if (reader.HasFailed()) {
    problem = reader.GetProblem();
    font.Clear();
    return false;
  }
  return true;
}

bool FontFitsTexture(const TFontFile& font, int32 textureWidth, int32 textureHeight, TString& problem) {
  const int32 count = font.glyphs.Count();
  // This also keeps an empty font, whose column count is 0, away from the division below.
  if (count == 0) {
    return true;
  }
  // Only occupied cells count, so the texture may be smaller than the full grid. 40 glyphs in 16
  // columns use 16 columns and (40 + 15) / 16 = 3 rows; 10 glyphs use 10 columns and 1 row.
  const int64 usedColumns = count < font.columns ? count : font.columns;
  const int64 usedRows = (count + font.columns - 1) / font.columns;
  if (usedColumns * font.cellWidth > textureWidth || usedRows * font.cellHeight > textureHeight) {
    problem = TString::Formatted("%i glyphs in %i x %i cells need %lli x %lli pixels; the texture has %i x %i", count,
                                 font.cellWidth, font.cellHeight, static_cast<long long>(usedColumns * font.cellWidth),
                                 static_cast<long long>(usedRows * font.cellHeight), textureWidth, textureHeight);
    return false;
  }
  return true;
}

void WriteFontBytes(const TFontFile& font, TArray<uint8>& bytes) {
  bytes.Clear();
  TByteWriter w(bytes);
  w.Value(TFontFile::kVersion);
  w.String(font.textureName);
  for (int32 value : {font.cellWidth, font.cellHeight, font.columns, font.rows}) {
    w.Value(value);
  }
  // Only the space's advance is stored; its code is fixed, and ParseFontFile sets it to 32 again.
  for (float value : {font.letterSpacing, font.lineSpacing, font.spaceGlyph.advance, font.shaderValue}) {
    w.Value(value);
  }
  for (int32 value : {font.fallbackGlyph, font.wrapMode, font.glyphs.Count()}) {
    w.Value(value);
  }
  // Field by field: the record in memory has padding the file has not.
  for (const TFontGlyph& glyph : font.glyphs) {
    w.Value(glyph.code);
    w.Value(glyph.advance);
  }
}

bool WriteFontFile(TFileWriter& writer, const TFontFile& font) {
  TArray<uint8> bytes;
  WriteFontBytes(font, bytes);
  return writer.Write(bytes.Data(), bytes.Count());
}
