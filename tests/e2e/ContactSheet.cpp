// Writes one PNG holding a list of pictures as thumbnails, in the order given,
// left to right and top to bottom, each with its file name (without folder
// and ".png") printed under it: the contact sheet a run of the real program
// leaves beside its screenshots, to see a whole run at a glance.
//
// Usage: e2e_contact_sheet [--width W] [--columns N] <sheet.png> <picture>...
//   --width W    thumbnail width in pixels (default 256); the height keeps
//                each picture's proportions
//   --columns N  thumbnails per row (default: 4, or fewer for fewer pictures)
// Any picture format the game reads (PNG, JPEG, BMP, DDS...) is taken. A
// picture that cannot be read keeps its place as a dark red tile and is named
// on stderr. Exit status: 0 when the sheet was written from every picture,
// 1 when some picture could not be read (the sheet is still written) or the
// sheet could not be written, 2 on a wrong command line.
//
// In a script, with the pictures in name order:
//   "$sheet_tool" "$shots/contact-sheet.png" "$shots"/*.png
// platform/ first, like the other e2e helpers.
#include "platform/Image.h"

// The font's functions are static and the sheet uses only its printer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBackground = 0xff202020u;
constexpr uint32_t kLabelColour = 0xffe0e0e0u;
constexpr uint32_t kMissingColour = 0xff501010u;
constexpr int kGap = 8;          // pixels around and between the tiles
constexpr int kLabelScale = 2;   // the font's pixels are tiny at 1:1; long names get 1:1
constexpr int kLabelHeight = 12 * kLabelScale;
constexpr int kMaxWidth = 4096;  // a sheet stays a picture one can open

struct TSheet {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // ARGB8 words

  void Fill(int x0, int y0, int w, int h, uint32_t colour) {
    const int x1 = std::min(width, x0 + w);
    const int y1 = std::min(height, y0 + h);
    for (int y = std::max(0, y0); y < y1; ++y) {
      for (int x = std::max(0, x0); x < x1; ++x) {
        pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
      }
    }
  }
};

struct TPicture {
  std::string path;
  std::string label;
  int width = 0;  // the thumbnail's size
  int height = 0;
  std::vector<uint8_t> pixels;  // ARGB8, empty when the picture was unreadable
};

std::string LabelOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    name.resize(dot);
  }
  return name;
}

// The label's quads from the font, drawn as filled rectangles, twice the
// font's size when that fits the tile; text wider than the tile even at
// the font's size is cut at the tile's edge.
void DrawLabel(TSheet& sheet, const std::string& text, int x, int y, int maxWidth) {
  static char buffer[65536];
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  const int scale = stb_easy_font_width(copy.data()) * kLabelScale <= maxWidth ? kLabelScale : 1;
  const int quads = stb_easy_font_print(0.0f, 0.0f, copy.data(), nullptr, buffer, sizeof(buffer));
  for (int q = 0; q < quads; ++q) {
    // Four vertices of 16 bytes (x, y, z, colour); the first and third are
    // opposite corners.
    float a[2];
    float c[2];
    std::memcpy(a, buffer + q * 64, sizeof(a));
    std::memcpy(c, buffer + q * 64 + 32, sizeof(c));
    const int x0 = int(a[0]) * scale;
    const int y0 = int(a[1]) * scale;
    const int x1 = std::min(int(c[0]) * scale, maxWidth);
    const int y1 = int(c[1]) * scale;
    if (x1 > x0) {
      sheet.Fill(x + x0, y + y0, x1 - x0, y1 - y0, kLabelColour);
    }
  }
}

bool ReadNumber(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < low || number > high) {
    return false;
  }
  *value = int(number);
  return true;
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--width W] [--columns N] <sheet.png> <picture>...\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int thumbWidth = 256;
  int columns = 0;
  int arg = 1;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
    if (arg + 1 >= argc) {
      return Usage(argv[0]);
    }
    const bool known = (std::strcmp(argv[arg], "--width") == 0 && ReadNumber(argv[arg + 1], 16, 2048, &thumbWidth)) ||
                       (std::strcmp(argv[arg], "--columns") == 0 && ReadNumber(argv[arg + 1], 1, 64, &columns));
    if (!known) {
      return Usage(argv[0]);
    }
  }
  if (argc - arg < 2) {
    return Usage(argv[0]);
  }
  const char* sheetPath = argv[arg++];
  const int count = argc - arg;
  if (columns == 0) {
    columns = std::min(count, 4);
  }
  columns = std::max(1, std::min(columns, (kMaxWidth - kGap) / (thumbWidth + kGap)));

  bool allRead = true;
  std::vector<TPicture> pictures(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TPicture& picture = pictures[size_t(i)];
    picture.path = argv[arg + i];
    picture.label = LabelOf(picture.path);
    picture.width = thumbWidth;
    picture.height = thumbWidth * 3 / 4;
    platform::TImage image;
    std::string error;
    bool read = platform::ReadImageFile(picture.path.c_str(), &image, &error) && image.width > 0 && image.height > 0;
    if (read) {
      picture.height = std::max(1, int(int64_t(thumbWidth) * image.height / image.width));
      picture.height = std::min(picture.height, 4 * thumbWidth);
      read = platform::ReadImageFileScaled(picture.path.c_str(), platform::TGpuFormat::ARGB8, picture.width,
                                           picture.height, &picture.pixels, &error);
    }
    if (!read) {
      std::fprintf(stderr, "%s: %s\n", picture.path.c_str(), error.c_str());
      picture.pixels.clear();
      allRead = false;
    }
  }

  // Each row is as tall as its tallest thumbnail.
  const int rows = (count + columns - 1) / columns;
  std::vector<int> rowTop(size_t(rows) + 1, kGap);
  for (int r = 0; r < rows; ++r) {
    int tallest = 0;
    for (int c = 0; c < columns && r * columns + c < count; ++c) {
      tallest = std::max(tallest, pictures[size_t(r * columns + c)].height);
    }
    rowTop[size_t(r) + 1] = rowTop[size_t(r)] + tallest + kLabelHeight + kGap;
  }

  TSheet sheet;
  sheet.width = kGap + columns * (thumbWidth + kGap);
  sheet.height = rowTop[size_t(rows)];
  sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height), kBackground);
  for (int i = 0; i < count; ++i) {
    const TPicture& picture = pictures[size_t(i)];
    const int x = kGap + (i % columns) * (thumbWidth + kGap);
    const int y = rowTop[size_t(i / columns)];
    if (picture.pixels.empty()) {
      sheet.Fill(x, y, picture.width, picture.height, kMissingColour);
    } else {
      for (int row = 0; row < picture.height; ++row) {
        std::memcpy(&sheet.pixels[size_t(y + row) * size_t(sheet.width) + size_t(x)],
                    picture.pixels.data() + size_t(row) * size_t(picture.width) * 4u, size_t(picture.width) * 4u);
      }
    }
    DrawLabel(sheet, picture.label, x, y + picture.height + 4, thumbWidth);
  }

  std::string error;
  if (!platform::WritePngFile(sheetPath, platform::TGpuFormat::ARGB8, sheet.width, sheet.height, sheet.pixels.data(),
                              &error)) {
    std::fprintf(stderr, "%s: %s\n", sheetPath, error.c_str());
    return 1;
  }
  return allRead ? 0 : 1;
}
