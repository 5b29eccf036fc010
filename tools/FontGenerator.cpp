#include "tools/FontGenerator.h"

#include <stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// Windows-1252 bytes 0x80-0x9F; 0 where the code page assigns nothing.
const uint16 kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Empty texels kept along a cell's top, bottom and right edges.
constexpr int32 kGutter = 1;

struct TGlyphSource {
  uint16 code;        // as the font looks it up
  uint32 character;   // as the TrueType file knows it
};

// Ascending codes: ASCII first, then the high bytes as 0xFF80-0xFFFF.
std::vector<TGlyphSource> GlyphSources() {
  std::vector<TGlyphSource> sources;
  for (int32 byte = 33; byte < 256; ++byte) {
    const uint32 character = CharacterOfByte(uint8(byte));
    if (character != 0) {
      sources.push_back({GlyphCodeOfByte(char(byte)), character});
    }
  }
  return sources;
}

}  // namespace

uint32 CharacterOfByte(uint8 byte) {
  if (byte >= 33 && byte <= 126) {
    return byte;
  }
  if (byte >= 0x80 && byte <= 0x9F) {
    return kCp1252High[byte - 0x80];
  }
  if (byte >= 0xA0) {
    return byte;
  }
  return 0;
}

bool GenerateFont(const TFontStyle& style, TGeneratedFont& font, std::string& error) {
  std::ifstream in(style.ttfPath, std::ios::binary);
  const std::vector<uint8> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (ttf.empty() || stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)) == 0) {
    error = std::string("cannot read the TrueType font ") + style.ttfPath;
    return false;
  }
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, style.pixelHeight);
  int32 ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  // A glyph is drawn as its whole cell height from the cell's left edge, and
  // filtering at a quad's edge reads half a texel beyond it: every cell keeps
  // its top and bottom rows and its right column empty, so no neighbour's
  // ink shows at the edges of a scaled glyph.
  const int32 baseline = kGutter + int32(std::ceil(float(ascent) * scale));
  const int32 cellHeight = baseline + int32(std::ceil(float(-descent) * scale)) + kGutter;

  // Advances are whole pixels, so that text at scale 1 lands on whole texels.
  const std::vector<TGlyphSource> sources = GlyphSources();
  std::vector<int32> advances;
  int32 widest = 1;
  for (const TGlyphSource& source : sources) {
    int32 advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, int(source.character), &advance, &bearing);
    advances.push_back(int32(std::lround(float(advance) * scale)));
    widest = advances.back() > widest ? advances.back() : widest;
  }
  const int32 cellWidth = widest + kGutter;

  // The smallest power-of-two page that holds every cell; of two the same
  // size, the squarer one.
  const int32 count = int32(sources.size());
  int32 bestArea = 0;
  for (int32 width = 64; width <= 4096; width *= 2) {
    for (int32 height = 64; height <= 4096; height *= 2) {
      const int32 columns = width / cellWidth;
      const int32 rows = height / cellHeight;
      const bool smaller = bestArea == 0 || width * height < bestArea;
      const bool squarer = width * height == bestArea && (width > height ? width : height) <
                                                             (font.width > font.height ? font.width : font.height);
      if (columns * rows >= count && (smaller || squarer)) {
        bestArea = width * height;
        font.width = width;
        font.height = height;
      }
    }
  }
  if (bestArea == 0) {
    error = "the glyphs do not fit a 4096 x 4096 page";
    return false;
  }

  TFontFile& file = font.file;
  file.Clear();
  file.textureName = style.textureName;
  file.cellWidth = cellWidth;
  file.cellHeight = cellHeight;
  file.columns = font.width / cellWidth;
  file.rows = (count + file.columns - 1) / file.columns;
  file.letterSpacing = 0.0f;
  file.lineSpacing = style.lineSpacing;
  int32 spaceAdvance = 0, spaceBearing = 0;
  stbtt_GetCodepointHMetrics(&info, ' ', &spaceAdvance, &spaceBearing);
  file.spaceGlyph = {32, float(std::lround(float(spaceAdvance) * scale))};
  file.shaderValue = 0.0f;
  file.wrapMode = style.wrapMode;
  font.argb.assign(size_t(font.width) * size_t(font.height), 0x00ffffffu);

  std::vector<uint8> coverage;
  for (int32 i = 0; i < count; ++i) {
    const TGlyphSource& source = sources[size_t(i)];
    if (source.code == '?') {
      file.fallbackGlyph = i;
    }
    file.glyphs.Append({source.code, float(advances[size_t(i)])});
    // The glyph's origin is the cell's left edge on the baseline; ink left of
    // it, beyond the advance or in the gutter is cut off, so only the glyph's
    // own cell shows.
    int32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&info, int(source.character), scale, scale, &x0, &y0, &x1, &y1);
    const int32 w = x1 - x0;
    const int32 h = y1 - y0;
    if (w <= 0 || h <= 0) {
      continue;
    }
    coverage.assign(size_t(w) * size_t(h), 0);
    stbtt_MakeCodepointBitmap(&info, coverage.data(), w, h, w, scale, scale, int(source.character));
    const int32 cellLeft = (i % file.columns) * cellWidth;
    const int32 cellTop = (i / file.columns) * cellHeight;
    const int32 advance = advances[size_t(i)];
    for (int32 y = 0; y < h; ++y) {
      const int32 cy = baseline + y0 + y;
      if (cy < kGutter || cy >= cellHeight - kGutter) {
        continue;
      }
      for (int32 x = 0; x < w; ++x) {
        const int32 cx = x0 + x;
        if (cx < 0 || cx >= advance) {
          continue;
        }
        const uint32 alpha = coverage[size_t(y) * size_t(w) + size_t(x)];
        font.argb[size_t(cellTop + cy) * size_t(font.width) + size_t(cellLeft + cx)] = (alpha << 24) | 0x00ffffffu;
      }
    }
  }
  return true;
}
