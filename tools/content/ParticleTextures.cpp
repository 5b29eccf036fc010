// The textures of the particle descriptions (data/*.par): white shapes whose
// alpha gives the form, so each emitter tints them with its keyframe colours.
//
//   "particle-dot.dds"    a soft round dot: glows, flames, sparkles
//   "particle-spark.dds"  a bright core with four thin rays: star glints
//   "particle-smoke.dds"  a lumpy soft blob: smoke, dust, puffs
//   "particle-crumb.dds"  a solid chunk with a jagged outline, lit from the
//                         upper left: broken ground
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/DataFiles.h"
#include "tools/content/Generator.h"

namespace databuild {

namespace {

namespace fs = std::filesystem;

constexpr int32 kSize = 64;

uint32 WhiteWithAlpha(float alpha) {
  alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
  return uint32(std::lround(alpha * 255.0f)) << 24 | 0x00FFFFFFu;
}

// Distance of a pixel centre from the middle, 0 there and 1 at the edge's
// middle, and its angle.
void Polar(int32 x, int32 y, float& r, float& angle) {
  const float dx = (float(x) + 0.5f - kSize * 0.5f) / (kSize * 0.5f);
  const float dy = (float(y) + 0.5f - kSize * 0.5f) / (kSize * 0.5f);
  r = std::sqrt(dx * dx + dy * dy);
  angle = std::atan2(dy, dx);
}

float SmoothFall(float r) {
  const float t = 1.0f - (r > 1.0f ? 1.0f : r);
  return t * t * (3.0f - 2.0f * t);
}

std::vector<uint32> Dot() {
  std::vector<uint32> pixels(kSize * kSize);
  for (int32 y = 0; y < kSize; ++y) {
    for (int32 x = 0; x < kSize; ++x) {
      float r, angle;
      Polar(x, y, r, angle);
      pixels[y * kSize + x] = WhiteWithAlpha(SmoothFall(r) * SmoothFall(r) * 1.2f);
    }
  }
  return pixels;
}

std::vector<uint32> Spark() {
  std::vector<uint32> pixels(kSize * kSize);
  for (int32 y = 0; y < kSize; ++y) {
    for (int32 x = 0; x < kSize; ++x) {
      float r, angle;
      Polar(x, y, r, angle);
      const float core = std::exp(-r * r * 40.0f);
      const float halo = 0.35f * SmoothFall(r * 1.6f);
      // Four rays along the axes, thinning toward their tips.
      const float across = std::fabs(std::sin(2.0f * angle));
      const float rays = std::exp(-across * across * r * r * 900.0f) * SmoothFall(r);
      pixels[y * kSize + x] = WhiteWithAlpha(core + halo + 0.9f * rays);
    }
  }
  return pixels;
}

// Value noise on a small lattice, fixed by a hash so the bytes never change.
float Lattice(int32 x, int32 y) {
  uint32 h = uint32(x) * 374761393u + uint32(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

float Noise(float x, float y) {
  const int32 ix = int32(std::floor(x));
  const int32 iy = int32(std::floor(y));
  const float fx = x - float(ix);
  const float fy = y - float(iy);
  const float sx = fx * fx * (3.0f - 2.0f * fx);
  const float sy = fy * fy * (3.0f - 2.0f * fy);
  const float top = Lattice(ix, iy) + (Lattice(ix + 1, iy) - Lattice(ix, iy)) * sx;
  const float bottom = Lattice(ix, iy + 1) + (Lattice(ix + 1, iy + 1) - Lattice(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

std::vector<uint32> Smoke() {
  std::vector<uint32> pixels(kSize * kSize);
  for (int32 y = 0; y < kSize; ++y) {
    for (int32 x = 0; x < kSize; ++x) {
      float r, angle;
      Polar(x, y, r, angle);
      const float u = float(x) / kSize;
      const float v = float(y) / kSize;
      const float lumps = 0.55f * Noise(u * 5.0f, v * 5.0f) + 0.3f * Noise(u * 11.0f + 7.0f, v * 11.0f + 3.0f) +
                          0.15f * Noise(u * 23.0f + 1.0f, v * 23.0f + 9.0f);
      // The edge wavers with the noise, so the outline is not a circle.
      const float edge = SmoothFall(r * (0.85f + 0.5f * (1.0f - lumps)));
      pixels[y * kSize + x] = WhiteWithAlpha(edge * (0.45f + 0.75f * lumps));
    }
  }
  return pixels;
}

uint32 GreyWithAlpha(float grey, float alpha) {
  grey = grey < 0.0f ? 0.0f : (grey > 1.0f ? 1.0f : grey);
  const uint32 g = uint32(std::lround(grey * 255.0f));
  return (WhiteWithAlpha(alpha) & 0xFF000000u) | g << 16 | g << 8 | g;
}

std::vector<uint32> Crumb() {
  std::vector<uint32> pixels(kSize * kSize);
  for (int32 y = 0; y < kSize; ++y) {
    for (int32 x = 0; x < kSize; ++x) {
      float r, angle;
      Polar(x, y, r, angle);
      // The outline: a radius that jumps between a few corners.
      const float corner = Noise((angle + 3.1415927f) * 2.2f, 0.5f);
      const float outline = 0.45f + 0.5f * corner;
      const float alpha = (outline - r) * 24.0f;  // about one pixel of soft edge
      // Lit from the upper left, with a little grain.
      const float dx = (float(x) - kSize * 0.5f) / (kSize * 0.5f);
      const float dy = (float(y) - kSize * 0.5f) / (kSize * 0.5f);
      const float grain = Noise(float(x) * 0.4f, float(y) * 0.4f);
      const float grey = 0.8f - 0.3f * (dx + dy) + 0.2f * (grain - 0.5f);
      pixels[y * kSize + x] = GreyWithAlpha(grey, alpha);
    }
  }
  return pixels;
}

bool WriteParticleTextures(const fs::path& data) {
  bool ok = WriteDds(data / "particle-dot.dds", kSize, kSize, Dot());
  ok = WriteDds(data / "particle-spark.dds", kSize, kSize, Spark()) && ok;
  ok = WriteDds(data / "particle-smoke.dds", kSize, kSize, Smoke()) && ok;
  ok = WriteDds(data / "particle-crumb.dds", kSize, kSize, Crumb()) && ok;
  return ok;
}

const TGeneratorRegistration kRegistration("ParticleTextures", WriteParticleTextures);

}  // namespace

}  // namespace databuild
