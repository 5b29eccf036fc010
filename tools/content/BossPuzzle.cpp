// "BossPuzzle.img": the puzzle the boss screen faxes to the player. Eight
// numbered stars are scattered over the sheet, each holding one big letter,
// and a dotted trail leads from star 1 to star 8; read in the trail's order
// the letters spell the code the player types on the boss screen: STARSHIP.
// Black on white, 792 x 1024 pixels (one printed page at 150 dpi).
//
// The file (".img"): int32 version 1, width, height, unused; then the pixels
// as the printer takes them, bytes blue, green, red, the bottom row first,
// with no padding between rows. The printer reads rows padded to 4 bytes, so
// the width must be a multiple of 4: the builder refuses any other.
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "core/Types.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kWidth = 792;
constexpr int32 kHeight = 1024;
constexpr const char* kAnswer = "STARSHIP";
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Grey levels, 255 paper, rows from the top. Shapes blend towards their
// level by how much of each pixel they cover.
class TSheet {
 public:
  TSheet() : m_grey(size_t(kWidth) * kHeight, 255) {}

  void Paint(int32 x, int32 y, float cover, uint8 level = 0) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || cover <= 0.0f) {
      return;
    }
    uint8& g = m_grey[size_t(y) * kWidth + size_t(x)];
    const float mixed = float(g) * (1.0f - std::min(cover, 1.0f)) + float(level) * std::min(cover, 1.0f);
    g = uint8(std::lround(mixed));
  }

  void Disc(float cx, float cy, float r, uint8 level = 0) {
    for (int32 y = int32(cy - r - 1); y <= int32(cy + r + 1); ++y) {
      for (int32 x = int32(cx - r - 1); x <= int32(cx + r + 1); ++x) {
        Paint(x, y, r + 0.5f - std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy), level);
      }
    }
  }

  // A five-pointed star outline of the given stroke.
  void Star(float cx, float cy, float outer, float inner, float stroke) {
    float px[10], py[10];
    for (int32 i = 0; i < 10; ++i) {
      const float r = i % 2 == 0 ? outer : inner;
      const float a = -std::numbers::pi_v<float> / 2.0f + float(i) * std::numbers::pi_v<float> / 5.0f;
      px[i] = cx + r * std::cos(a);
      py[i] = cy + r * std::sin(a);
    }
    for (int32 i = 0; i < 10; ++i) {
      Line(px[i], py[i], px[(i + 1) % 10], py[(i + 1) % 10], stroke);
    }
  }

  void Line(float ax, float ay, float bx, float by, float width, uint8 level = 0) {
    const float len = std::hypot(bx - ax, by - ay);
    const int32 steps = std::max(1, int32(len));
    for (int32 i = 0; i <= steps; ++i) {
      const float t = float(i) / float(steps);
      Disc(ax + t * (bx - ax), ay + t * (by - ay), width * 0.5f, level);
    }
  }

  // Text centred on (cx, cy) at the given pixel height.
  void Text(const stbtt_fontinfo& font, const char* text, float cx, float cy, float height, uint8 level = 0) {
    const float scale = stbtt_ScaleForPixelHeight(&font, height);
    int32 ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    float width = 0.0f;
    for (const char* c = text; *c != 0; ++c) {
      int32 advance = 0, bearing = 0;
      stbtt_GetCodepointHMetrics(&font, *c, &advance, &bearing);
      width += float(advance) * scale;
    }
    float pen = cx - width / 2.0f;
    const float baseline = cy + float(ascent + descent) * scale / 2.0f;
    for (const char* c = text; *c != 0; ++c) {
      int32 advance = 0, bearing = 0;
      stbtt_GetCodepointHMetrics(&font, *c, &advance, &bearing);
      int32 x0, y0, x1, y1;
      stbtt_GetCodepointBitmapBox(&font, *c, scale, scale, &x0, &y0, &x1, &y1);
      const int32 w = x1 - x0, h = y1 - y0;
      if (w > 0 && h > 0) {
        std::vector<uint8> coverage(size_t(w) * size_t(h));
        stbtt_MakeCodepointBitmap(&font, coverage.data(), w, h, w, scale, scale, *c);
        for (int32 y = 0; y < h; ++y) {
          for (int32 x = 0; x < w; ++x) {
            Paint(int32(pen) + x0 + x, int32(baseline) + y0 + y, float(coverage[size_t(y) * w + x]) / 255.0f, level);
          }
        }
      }
      pen += float(advance) * scale;
    }
  }

  const std::vector<uint8>& Grey() const { return m_grey; }

 private:
  std::vector<uint8> m_grey;
};

bool WriteBossPuzzleFile(const fs::path& path, int32 width, int32 height, const std::vector<uint8>& grey) {
  if (width % 4 != 0) {
    std::fprintf(stderr, "build-data: %s: width %i is not a multiple of 4; the printer reads rows padded to 4 bytes\n",
                 path.filename().string().c_str(), width);
    return false;
  }
  std::vector<uint8> bytes(16 + size_t(width) * size_t(height) * 3);
  const int32 header[4] = {1, width, height, 0};
  std::memcpy(bytes.data(), header, sizeof(header));
  for (int32 y = 0; y < height; ++y) {
    // Bottom row first.
    uint8* row = bytes.data() + 16 + size_t(height - 1 - y) * size_t(width) * 3;
    for (int32 x = 0; x < width; ++x) {
      const uint8 g = grey[size_t(y) * width + x];
      row[x * 3 + 0] = g;
      row[x * 3 + 1] = g;
      row[x * 3 + 2] = g;
    }
  }
  return databuild::WriteBytes(path, bytes.data(), bytes.size());
}

bool WriteBossPuzzle(const fs::path& data) {
  std::ifstream in(kFont, std::ios::binary);
  const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo font;
  if (ttf.empty() || stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)) == 0) {
    std::fprintf(stderr, "build-data: BossPuzzle.img: cannot read %s\n", kFont);
    return false;
  }
  TSheet sheet;
  sheet.Text(font, "TOP SECRET FAX", 396, 80, 56);
  sheet.Text(font, "Follow the stars from 1 to 8.", 396, 150, 30);
  sheet.Text(font, "Their letters spell the secret code!", 396, 190, 30);

  // Star centres in trail order; the trail winds over the sheet so the
  // letters are not simply read left to right.
  const float stars[8][2] = {{150, 330}, {420, 290}, {650, 400}, {470, 520},
                             {190, 560}, {230, 800}, {520, 760}, {650, 900}};
  for (int32 i = 0; i + 1 < 8; ++i) {
    const float ax = stars[i][0], ay = stars[i][1], bx = stars[i + 1][0], by = stars[i + 1][1];
    const float len = std::hypot(bx - ax, by - ay);
    // Dots from edge to edge of the two stars.
    for (float d = 80.0f; d < len - 80.0f; d += 18.0f) {
      sheet.Disc(ax + (bx - ax) * d / len, ay + (by - ay) * d / len, 3.5f, 90);
    }
  }
  for (int32 i = 0; i < 8; ++i) {
    const float x = stars[i][0], y = stars[i][1];
    sheet.Star(x, y + 6, 78, 34, 5);
    const char letter[2] = {kAnswer[i], 0};
    sheet.Text(font, letter, x, y + 10, 56);
    const std::string number = std::to_string(i + 1);
    sheet.Disc(x - 58, y - 52, 20);
    sheet.Disc(x - 58, y - 52, 16, 255);
    sheet.Text(font, number.c_str(), x - 58, y - 52, 26);
  }
  return WriteBossPuzzleFile(data / "BossPuzzle.img", kWidth, kHeight, sheet.Grey());
}

const databuild::TGeneratorRegistration kRegistration("bossPuzzle", &WriteBossPuzzle);

}  // namespace
