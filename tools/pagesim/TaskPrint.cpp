/*
 * Paints a task page into an RGB byte sheet. Load fills the icon sheet, the font and its glyph
 * texture and has to succeed before Print, which reads them without changing them. Print starts
 * from white paper, paints the dots and the guide as solid shapes, then lets the print page call
 * back into TPaintedMarks for icons and text. Both routes end in TPaper::Paint, which asks a cover
 * function for a share and a colour at each pixel centre and blends them in. The paper stays in
 * floats until Bytes rounds it once at the end.
 */
#include "tools/pagesim/TaskPrint.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "capture/DesignKind.h"
#include "core/Matrix.h"
#include "media/TextLayout.h"
#include "platform/Image.h"
#include "tools/content/PrintFrame.h"
#include "tools/pagesim/SyntheticFrame.h"
#include "world/PrintPage.h"
#include "world/Task.h"

namespace pagesim {
namespace {

// The print layout: page unit (x, y), y up, lands on pixel column 395 + x
// and row 554 - y of the printed picture.
constexpr float kCentreColumn = 395.0f;
constexpr float kCentreRow = 554.0f;

// Always returns false, so a caller can store the reason and give up in one return statement. A
// null `problem` drops the reason.
bool Fail(std::string* problem, const std::string& why) {
  if (problem != nullptr) {
    *problem = why;
  }
  return false;
}

bool ReadPicture(const std::string& path, TTaskPrint::TPicture& picture, std::string* problem) {
  platform::TImage image;
  std::string error;
  if (!platform::ReadImageFile(path.c_str(), &image, &error)) {
    return Fail(problem, path + ": " + error);
  }
  // Both accepted formats take four bytes a pixel, which the copy below relies on; they differ in
  // whether the fourth byte is alpha.
  const bool alpha = image.format == platform::TGpuFormat::ARGB8;
  if (!alpha && image.format != platform::TGpuFormat::XRGB8) {
    return Fail(problem, path + ": not 32-bit colour");
  }
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels.SetCount(image.width * image.height * 4);
  for (int32 i = 0; i < image.width * image.height; ++i) {
    for (int32 c = 0; c < 4; ++c) {
      // Without an alpha channel the fourth byte is replaced by 255, so Sample reads such a
      // picture as fully opaque.
      picture.pixels[i * 4 + c] = c == 3 && !alpha ? 255 : image.bytes[size_t(i) * 4 + size_t(c)];
    }
  }
  return true;
}

// The paper in linear shares of white, painted over as the card blends.
class TPaper {
 public:
  // Every channel starts at 1, which is white. The cast comes first so that the whole product is
  // worked out in size_t.
  TPaper() : m_rgb(size_t(kPrintedWidth) * kPrintedHeight * 3, 1.0f) {}

  // Over the pixels whose centres `cover` reaches (a share of 0..1 and the
  // colour there, 0..1 each), within the page-unit box.
  template <typename TCover>
  void Paint(float minX, float minY, float maxX, float maxY, TCover&& cover) {
    // The box becomes a range of pixels clipped to the sheet; a box wholly outside gives an empty
    // range. Rows run down while y runs up, so maxY gives the first row: a box from -32 to 32 both
    // ways covers columns 363 to 427 and rows 522 to 586. Rounding outwards may take in pixels
    // beyond the box, so `cover` has to return 0 for them.
    const int32 c0 = std::max(0, int32(std::floor(kCentreColumn + minX)));
    const int32 c1 = std::min(kPrintedWidth - 1, int32(std::ceil(kCentreColumn + maxX)));
    const int32 r0 = std::max(0, int32(std::floor(kCentreRow - maxY)));
    const int32 r1 = std::min(kPrintedHeight - 1, int32(std::ceil(kCentreRow - minY)));
    for (int32 row = r0; row <= r1; ++row) {
      for (int32 column = c0; column <= c1; ++column) {
        float colour[3];
        // The point passed is the pixel's centre: column 395, row 554 is (0.5, -0.5). `colour` is
        // not set beforehand, so `cover` must fill it whenever it returns a share above 0.
        const float share = cover(float(column) + 0.5f - kCentreColumn, kCentreRow - float(row) - 0.5f, colour);
        if (share > 0.0f) {
          float* p = &m_rgb[(size_t(row) * kPrintedWidth + size_t(column)) * 3];
          for (int32 c = 0; c < 3; ++c) {
            // Moves the channel towards the new colour by the share: white paper at 1.0 under
            // colour 0.2 with share 0.5 becomes 0.6. What is painted later therefore lies on top.
            p[c] += (colour[c] - p[c]) * share;
          }
        }
      }
    }
  }

  void Bytes(TArray<uint8>& sheet) const {
    sheet.SetCount(kPrintedWidth * kPrintedHeight * 3);
    for (size_t i = 0; i < m_rgb.size(); ++i) {
      // Clamping comes before the cast because a value outside 0..255 would not fit the byte.
      // Halves round up here: 0.5 gives 127.5 and is stored as 128.
      sheet[int32(i)] = uint8(std::lround(std::fmin(std::fmax(m_rgb[i], 0.0f), 1.0f) * 255.0f));
    }
  }

 private:
  std::vector<float> m_rgb;
};

// Splits a colour with alpha in the top byte, then red, green and blue, into shares of 0..1 in the
// order red, green, blue, alpha. Sample uses the same order, so texel and tint multiply index by
// index.
void Channels(uint32 argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xff) / 255.0f;
  out[1] = float((argb >> 8) & 0xff) / 255.0f;
  out[2] = float(argb & 0xff) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

// The picture's colour and alpha at texel position (x, y), bilinear between
// texel centres, clamped to the region's edges.
void Sample(const TTaskPrint::TPicture& picture, float x, float y, float left, float top, float right,
            float bottom, float out[4]) {
  // Texel centres lie at half positions, so 10.5 becomes 10 and reads texel 10 alone, while 11
  // becomes 10.5 and mixes texels 10 and 11 equally. With whole-numbered edges the clamp keeps
  // neighbouring cells of the sheet from bleeding in: at right - 1 the fraction is 0 and the next
  // column gets no weight.
  x = std::fmin(std::fmax(x - 0.5f, left), right - 1.0f);
  y = std::fmin(std::fmax(y - 0.5f, top), bottom - 1.0f);
  const int32 x0 = int32(std::floor(x)), y0 = int32(std::floor(y));
  const float fx = x - float(x0), fy = y - float(y0);
  for (int32 c = 0; c < 4; ++c) {
    out[c] = 0.0f;
  }
  for (int32 j = 0; j < 2; ++j) {
    for (int32 i = 0; i < 2; ++i) {
      // At the picture's last column or row the second texel would lie outside the pixel array.
      // The limit keeps the index valid.
      const int32 px = std::min(x0 + i, picture.width - 1), py = std::min(y0 + j, picture.height - 1);
      const float w = (i ? fx : 1.0f - fx) * (j ? fy : 1.0f - fy);
      const uint8* p = &picture.pixels[(py * picture.width + px) * 4];
      // Bytes blue, green, red, alpha.
      out[0] += w * float(p[2]) / 255.0f;
      out[1] += w * float(p[1]) / 255.0f;
      out[2] += w * float(p[0]) / 255.0f;
      out[3] += w * float(p[3]) / 255.0f;
    }
  }
}

// A textured quad from (x0, y0) to (x1, y1) of the frame, its texels from
// (left, top) to (right, bottom) of the picture (the top at y1), times the
// tint. edgeGain: the font's alpha edge, (a - 0.5) * gain + 0.5; 0 keeps
// the picture's alpha.
void PaintQuad(TPaper& paper, const TMatrix& frame, float x0, float y0, float x1, float y1,
               const TTaskPrint::TPicture& picture, float left, float top, float right, float bottom, uint32 tint,
               float edgeGain) {
  TMatrix inverse;
  // Painting works backwards from page pixels to the quad, so a frame without an inverse cannot be
  // drawn. An empty or reversed quad is dropped too, which keeps the divisions by x1 - x0 and y1 -
  // y0 below from dividing by zero.
  if (!MatrixInverse(inverse, frame) || !(x1 > x0) || !(y1 > y0)) {
    return;
  }
  // The frame may turn the quad, so all four corners are transformed and their upright bounding
  // box is painted. The limits start reversed so that the first corner replaces them.
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (const float x : {x0, x1}) {
    for (const float y : {y0, y1}) {
      const TVec3 p = Vec3TransformCoord(TVec3{x, y, 0.0f}, frame);
      minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
      minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
    }
  }
  float colour[4];
  Channels(tint, colour);
  paper.Paint(minX, minY, maxX, maxY, [&](float x, float y, float out[3]) {
    const TVec3 local = Vec3TransformCoord(TVec3{x, y, 0.0f}, inverse);
    // The bounding box of a turned quad also holds points outside the quad. They get share 0, and
    // Paint then ignores the unset colour.
    if (local.x < x0 || local.x > x1 || local.y < y0 || local.y > y1) {
      return 0.0f;
    }
    float texel[4];
    // Position in the quad maps linearly to the texel region, with y turned over: local y1 reads
    // `top` and local y0 reads `bottom`, because rows in the picture run down.
    Sample(picture, left + (local.x - x0) / (x1 - x0) * (right - left),
           top + (y1 - local.y) / (y1 - y0) * (bottom - top), left, top, right, bottom, texel);
    // The gain steepens the edge around alpha 0.5, which stays put: with a gain of 4, alpha 0.6
    // becomes 0.9 and 0.4 becomes 0.1. The clamp keeps the result a valid share.
    const float alpha =
        edgeGain > 0.0f ? std::fmin(std::fmax((texel[3] - 0.5f) * edgeGain + 0.5f, 0.0f), 1.0f) : texel[3];
    for (int32 c = 0; c < 3; ++c) {
      out[c] = texel[c] * colour[c];
    }
    return alpha * colour[3];
  });
}

// A solid shape, its edge smoothed by 4 x 4 samples a pixel.
template <typename TInside>
void PaintSolid(TPaper& paper, float minX, float minY, float maxX, float maxY, uint32 argb, TInside&& inside) {
  float colour[4];
  Channels(argb, colour);
  paper.Paint(minX, minY, maxX, maxY, [&](float x, float y, float out[3]) {
    int32 hits = 0;
    for (int32 j = 0; j < 4; ++j) {
      for (int32 i = 0; i < 4; ++i) {
        // The samples sit at -0.375, -0.125, 0.125 and 0.375 from the centre on each axis, evenly
        // spread over the pixel. A pixel with 8 of its 16 samples inside gets a share of 0.5.
        hits += inside(x + (float(i) - 1.5f) / 4.0f, y + (float(j) - 1.5f) / 4.0f) ? 1 : 0;
      }
    }
    for (int32 c = 0; c < 3; ++c) {
      out[c] = colour[c];
    }
    return float(hits) / 16.0f;
  });
}

// The marks the game's print page lays out, painted.
class TPaintedMarks : public TPrintPage::TMarks {
 public:
  // Keeps references, not copies, so the paper, pictures and font must outlive this object. Print
  // makes it as a local after the paper, which meets that.
  TPaintedMarks(TPaper& paper, const TTaskPrint::TPicture& icons, const TTaskPrint::TPicture& glyphs,
                const TFontFile& font)
      : m_paper(paper), m_icons(icons), m_glyphs(glyphs), m_font(font) {}

  bool Icon(const TMatrix& frame, int32 cell, uint32 colour) override {
    const int32 across = m_icons.width / TPrintPage::kCellPixels;
    const int32 down = m_icons.height / TPrintPage::kCellPixels;
    // A cell past the end of the sheet is refused, as is a sheet smaller than one cell. This check
    // also guards the division and remainder by `across` below.
    if (across <= 0 || down <= 0 || cell >= across * down) {
      return false;
    }
    // Cells are numbered left to right, then down: on a sheet 4 cells across, cell 6 is column 2
    // of row 1.
    const float left = float(cell % across * TPrintPage::kCellPixels);
    const float top = float(cell / across * TPrintPage::kCellPixels);
    const float size = float(TPrintPage::kCellPixels);
    // The icon covers 64 page units a side around the frame's origin before the frame scales or
    // moves it. Gain 0 keeps the sheet's own soft alpha.
    PaintQuad(m_paper, frame, -32.0f, -32.0f, 32.0f, 32.0f, m_icons, left, top, left + size, top + size, colour,
              0.0f);
    return true;
  }

  void Text(const TMatrix& frame, const char* text, const TTextBox& box, uint32 colour) override {
    // A shaderValue of 6 gives a gain of 4; a value of 0 gives 1, which leaves the alpha as it is.
    const float edgeGain = 1.0f + m_font.shaderValue * 0.5f;
    PlaceTextGlyphs(m_font, text, box, colour, [&](const TPlacedGlyph& glyph) {
      // One glyph texture is loaded, so glyphs placed on another page have no picture to read and
      // are left out.
      if (glyph.page == 0) {
        PaintQuad(m_paper, frame, glyph.minX, glyph.minY, glyph.maxX, glyph.maxY, m_glyphs, glyph.cellLeft,
                  glyph.cellTop, glyph.cellLeft + glyph.width, glyph.cellTop + glyph.height, glyph.color, edgeGain);
      }
    });
  }

 private:
  TPaper& m_paper;
  const TTaskPrint::TPicture& m_icons;
  const TTaskPrint::TPicture& m_glyphs;
  const TFontFile& m_font;
};

}  // namespace

// The pieces load in order of need: the font names its glyph texture, so it is parsed before that
// picture is read. A failure part way leaves the members read so far already replaced.
bool TTaskPrint::Load(const char* dataFolder, std::string* problem) {
  const std::string folder = dataFolder;
  if (!ReadPicture(folder + "MarkerIcons.dds", m_icons, problem)) {
    return false;
  }
  std::ifstream file(folder + "marker.fnb", std::ios::binary);
  const std::vector<uint8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  TString why;
  // The file opens with four bytes, the version followed by three zeros, and the parser gets the
  // rest. The size test comes first so that the indexing stays in range; a file that could not be
  // opened has no bytes and fails there.
  if (bytes.size() < 4 || bytes[0] != TFontFile::kVersion || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0 ||
      !ParseFontFile(bytes.data() + 4, int32(bytes.size() - 4), m_font, why)) {
    return Fail(problem, folder + "marker.fnb: not a font of this version " + why.CStr());
  }
  if (!ReadPicture(folder + m_font.textureName.CStr(), m_glyphs, problem)) {
    return false;
  }
  // Checked after both are loaded, since it compares the font with the texture's real size.
  if (!FontFitsTexture(m_font, m_glyphs.width, m_glyphs.height, why)) {
    return Fail(problem, folder + "marker.fnb: " + why.CStr());
  }
  return true;
}

void TTaskPrint::Print(const TTask& task, TArray<uint8>& sheet) const {
  TPaper paper;
  // The frame: the dots and the guide of the jump (or of the jetpack's).
  const float r = printframe::kDotRadius;
  for (const auto& c : printframe::kDotCentres) {
    // The dot is every sample within r of its centre; the box passed along merely limits which
    // pixels are tried.
    PaintSolid(paper, c[0] - r, c[1] - r, c[0] + r, c[1] + r, printframe::kDotColour,
               [&](float x, float y) { return std::hypot(x - c[0], y - c[1]) <= r; });
  }
  // The mask holds one bit per design, at the position of the design's number.
  const bool jetpack = (task.cumulativeDesignMask & (1 << DESIGN_JETPACK)) != 0;
  const float guideY = jetpack ? printframe::kJetpackGuideY : printframe::kJumpGuideY;
  const float rise = jetpack ? printframe::kJetpackRise : printframe::kJumpRise;
  printframe::ForEachGuideLine(printframe::kGuideX, guideY, rise, [&](float ax, float ay, float bx, float by) {
    const float half = printframe::kRulerWidth * 0.5f;
    // The box is widened by half the ruler's width, since the line reaches that far beyond its two
    // end points. Measuring distance to the segment gives it that width.
    PaintSolid(paper, std::fmin(ax, bx) - half, std::fmin(ay, by) - half, std::fmax(ax, bx) + half,
               std::fmax(ay, by) + half, printframe::kRulerColour,
               [&](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) <= half; });
  });
  // The marks, as the game's print page lays them out.
  TPaintedMarks marks(paper, m_icons, m_glyphs, m_font);
  // The marks come last, so they cover the dots and guide where they overlap.
  TPrintPage::LayTask(task, TPrintPage::InitialIconLayout(), TVec2{0.0f, printframe::kTitleY}, marks);
  paper.Bytes(sheet);
}

}  // namespace pagesim
