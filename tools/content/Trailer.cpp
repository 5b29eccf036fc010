// The kiosk trailer, "trailer.webm": four seconds of title card drawn frame by
// frame in code and encoded as VP8 in WebM through the platform's video
// writer. Out of black, stars drift past a planet rising at the bottom right,
// the title "ZEPHRANE" fades in, a pen stroke underlines it as if drawn by
// hand, and the line "Draw it. Play it." follows; the last half second fades
// back to black, so the loop joins without a jump.
//
// The kiosk plays it when "trailerFile" in "Settings.cfg" names it relative
// to the program's folder: "Data/trailer.webm".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Video.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"
#include "tools/content/TextLine.h"

namespace databuild {

namespace {

namespace fs = std::filesystem;

constexpr int32 kWidth = 640;
constexpr int32 kHeight = 480;
constexpr int32 kFramesPerSecond = 24;
constexpr int32 kFrameCount = 4 * kFramesPerSecond;
constexpr int32 kBitsPerSecond = 400000;
constexpr const char* kFileName = "trailer.webm";

struct TRgb {
  float r, g, b;
};

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float SmoothStep(float from, float to, float x) {
  const float t = Clamp01((x - from) / (to - from));
  return t * t * (3.0f - 2.0f * t);
}

uint8 ToByte(float v) { return uint8(Clamp01(v) * 255.0f + 0.5f); }

TRgb Mix(const TRgb& a, const TRgb& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A picture of float colours, 0..1, rows from the top.
class TCanvas {
 public:
  TCanvas() : m_pixels(size_t(kWidth) * kHeight) {}

  TRgb& At(int32 x, int32 y) { return m_pixels[size_t(y) * kWidth + size_t(x)]; }

  void Blend(int32 x, int32 y, const TRgb& colour, float alpha) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || alpha <= 0.0f) {
      return;
    }
    TRgb& pixel = At(x, y);
    pixel = Mix(pixel, colour, Clamp01(alpha));
  }

  // A round dot with a soft edge one pixel wide.
  void Dot(float cx, float cy, float radius, const TRgb& colour, float alpha) {
    const int32 x0 = int32(std::floor(cx - radius - 1.0f));
    const int32 x1 = int32(std::ceil(cx + radius + 1.0f));
    const int32 y0 = int32(std::floor(cy - radius - 1.0f));
    const int32 y1 = int32(std::ceil(cy + radius + 1.0f));
    for (int32 y = y0; y <= y1; ++y) {
      for (int32 x = x0; x <= x1; ++x) {
        const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
        Blend(x, y, colour, alpha * Clamp01(radius + 0.5f - d));
      }
    }
  }

  // Replaces every pixel (the background of each frame).
  void CopyFrom(const std::vector<TRgb>& pixels) { m_pixels = pixels; }

  // The frame as 8-bit RGB, darkened by the fade (0 black, 1 full).
  void ToRgb(float fade, std::vector<uint8>& rgb) const {
    rgb.resize(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < m_pixels.size(); ++i) {
      rgb[i * 3 + 0] = ToByte(m_pixels[i].r * fade);
      rgb[i * 3 + 1] = ToByte(m_pixels[i].g * fade);
      rgb[i * 3 + 2] = ToByte(m_pixels[i].b * fade);
    }
  }

 private:
  std::vector<TRgb> m_pixels;
};

// Draws the text centred on (cx, top), with a soft dark shadow below right.
void DrawText(TCanvas& canvas, const TTextMask& text, int32 cx, int32 top, const TRgb& colour, float alpha) {
  const int32 left = cx - text.width / 2;
  const TRgb shadow = {0.02f, 0.02f, 0.08f};
  for (int32 pass = 0; pass < 2; ++pass) {
    const int32 offset = pass == 0 ? 4 : 0;
    for (int32 y = 0; y < text.height; ++y) {
      for (int32 x = 0; x < text.width; ++x) {
        const float c = text.coverage[size_t(y) * size_t(text.width) + size_t(x)];
        if (c > 0.0f) {
          canvas.Blend(left + x + offset, top + y + offset, pass == 0 ? shadow : colour,
                       c * alpha * (pass == 0 ? 0.7f : 1.0f));
        }
      }
    }
  }
}

struct TStar {
  float x, y, depth, phase;
};

// Fixed stars from a small linear congruential generator: the same every build.
std::vector<TStar> MakeStars() {
  uint32 seed = 0x5eed1234u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  std::vector<TStar> stars(160);
  for (TStar& star : stars) {
    star.x = next() * kWidth;
    star.y = next() * kHeight;
    star.depth = 0.2f + next() * 0.8f;
    star.phase = next() * 6.2831853f;
  }
  return stars;
}

// The night sky, deep blue at the top to violet at the bottom.
std::vector<TRgb> MakeBackground() {
  const TRgb top = {0.03f, 0.04f, 0.14f};
  const TRgb bottom = {0.16f, 0.07f, 0.26f};
  std::vector<TRgb> pixels(size_t(kWidth) * kHeight);
  for (int32 y = 0; y < kHeight; ++y) {
    const TRgb row = Mix(top, bottom, float(y) / float(kHeight - 1));
    std::fill_n(pixels.begin() + ptrdiff_t(y) * kWidth, kWidth, row);
  }
  return pixels;
}

void DrawStars(TCanvas& canvas, const std::vector<TStar>& stars, float seconds) {
  for (const TStar& star : stars) {
    float x = star.x - seconds * 30.0f * star.depth;
    x -= std::floor(x / kWidth) * kWidth;
    const float twinkle = 0.65f + 0.35f * std::sin(star.phase + seconds * 5.0f * star.depth);
    canvas.Dot(x, star.y, 0.6f + star.depth, {0.9f, 0.92f, 1.0f}, twinkle * star.depth);
  }
}

// A planet lit from the upper left, with pencil-like hatching on its dark
// side and a glow of atmosphere along its rim, rising slowly into the lower
// right corner.
void DrawPlanet(TCanvas& canvas, float seconds) {
  const float cx = 500.0f;
  const float cy = 620.0f - 40.0f * SmoothStep(0.0f, 4.0f, seconds);
  const float radius = 260.0f;
  const float glow = 12.0f;
  const float reach = (radius + glow) * (radius + glow);
  const TRgb lit = {0.35f, 0.78f, 0.62f};
  const TRgb dark = {0.06f, 0.16f, 0.22f};
  for (int32 y = std::max(0, int32(cy - radius - glow)); y < kHeight; ++y) {
    for (int32 x = std::max(0, int32(cx - radius - glow)); x < kWidth; ++x) {
      const float px = float(x) + 0.5f - cx;
      const float py = float(y) + 0.5f - cy;
      const float squared = px * px + py * py;
      if (squared >= reach) {
        continue;
      }
      const float distance = std::sqrt(squared);
      const float outside = distance - radius;
      const float glowAlpha = 0.35f * (1.0f - outside / glow);
      if (outside >= 0.5f) {
        canvas.Blend(x, y, {0.5f, 0.9f, 1.0f}, glowAlpha);
        continue;
      }
      const float dx = px / radius;
      const float dy = py / radius;
      const float d = distance / radius;
      const float dz = std::sqrt(std::max(0.0f, 1.0f - d * d));
      const float light = Clamp01(-0.55f * dx - 0.6f * dy + 0.58f * dz);
      TRgb colour = Mix(dark, lit, light);
      // Hatching: thin diagonal strokes where the light is low.
      if (light < 0.45f && (x + y) % 9 == 0) {
        colour = Mix(colour, {0.02f, 0.06f, 0.1f}, 0.5f * (0.45f - light) / 0.45f);
      }
      canvas.Blend(x, y, colour, Clamp01(0.5f - outside));
      if (outside > 0.0f) {
        canvas.Blend(x, y, {0.5f, 0.9f, 1.0f}, glowAlpha);
      }
    }
  }
}

// The underline drawn by a pen: a gentle wave from left to right, as much of
// it as the time allows, with a bright dot at the pen's tip.
void DrawPenStroke(TCanvas& canvas, float seconds) {
  const float progress = SmoothStep(1.4f, 2.8f, seconds);
  if (progress <= 0.0f) {
    return;
  }
  const float left = 150.0f;
  const float right = 490.0f;
  const float baseY = 238.0f;
  const TRgb ink = {1.0f, 0.62f, 0.16f};
  const float end = left + (right - left) * progress;
  float tipY = baseY;
  for (float x = left; x <= end; x += 0.5f) {
    const float t = (x - left) / (right - left);
    const float y = baseY + 6.0f * std::sin(t * 9.0f) * (1.0f - 0.5f * t);
    const float thickness = 2.0f + 2.5f * std::sin(t * 3.14159265f);
    canvas.Dot(x, y, thickness, ink, 0.9f);
    tipY = y;
  }
  if (progress < 1.0f) {
    canvas.Dot(end, tipY, 5.0f, {1.0f, 0.95f, 0.8f}, 0.9f);
  }
}

// Renders each frame and hands it to the writer.
bool RenderFrames(platform::TVideoWriter& writer, std::string& error) {
  TTextMask title;
  TTextMask motto;
  if (!RenderLine(kBoldFont, 96.0f, "ZEPHRANE", title) || !RenderLine(kSansFont, 34.0f, "Draw it. Play it.", motto)) {
    error = "cannot render the title texts";
    return false;
  }
  const std::vector<TStar> stars = MakeStars();
  const std::vector<TRgb> background = MakeBackground();
  TCanvas canvas;
  std::vector<uint8> rgb;
  for (int32 frame = 0; frame < kFrameCount; ++frame) {
    const float seconds = float(frame) / float(kFramesPerSecond);
    const float total = float(kFrameCount) / float(kFramesPerSecond);
    canvas.CopyFrom(background);
    DrawStars(canvas, stars, seconds);
    DrawPlanet(canvas, seconds);
    DrawText(canvas, title, kWidth / 2, 110, {1.0f, 1.0f, 1.0f}, SmoothStep(0.4f, 1.4f, seconds));
    DrawPenStroke(canvas, seconds);
    DrawText(canvas, motto, kWidth / 2, 268, {0.85f, 0.9f, 1.0f}, SmoothStep(2.4f, 3.0f, seconds));
    const float fade = SmoothStep(0.0f, 0.4f, seconds) * (1.0f - SmoothStep(total - 0.5f, total, seconds));
    canvas.ToRgb(fade, rgb);
    if (!writer.AddFrame(rgb.data(), &error)) {
      return false;
    }
  }
  return writer.Finish(&error);
}

bool WriteTrailer(const fs::path& data) {
  std::string error;
  // The writer needs a file it may seek in; the bytes then go in place
  // through WriteBytes, which leaves an unchanged trailer untouched.
  const fs::path scratch = data / (std::string(kFileName) + ".encoding.webm");
  std::unique_ptr<platform::TVideoWriter> writer =
      platform::TVideoWriter::Create(scratch.c_str(), kWidth, kHeight, kFramesPerSecond, kBitsPerSecond, &error);
  bool ok = writer != nullptr && RenderFrames(*writer, error);
  writer.reset();
  std::vector<char> bytes;
  if (ok) {
    std::ifstream in(scratch, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ok = !bytes.empty();
    if (!ok) {
      error = "the encoded file is empty";
    }
  }
  std::error_code ignored;
  fs::remove(scratch, ignored);
  if (!ok) {
    std::fprintf(stderr, "build-data: %s: %s\n", kFileName, error.c_str());
    return false;
  }
  return WriteBytes(data / kFileName, bytes.data(), bytes.size());
}

const TGeneratorRegistration kTrailer("trailer", WriteTrailer);

}  // namespace

}  // namespace databuild
