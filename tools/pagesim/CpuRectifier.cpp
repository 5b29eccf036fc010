#include "tools/pagesim/CpuRectifier.h"

#include <cmath>

#include "capture/PagePose.h"

namespace pagesim {
namespace {

constexpr int32 kTextureWidth = 1024;
constexpr int32 kTextureHeight = 512;
constexpr int32 kGrid = 10;

struct TUv {
  float u, v;
};

// The staged camera texture: the frame in the top-left corner, black around
// it, clamped at its edges.
struct TCameraTexture {
  const uint8* frame;
  int32 width, height;

  void Texel(int32 x, int32 y, float rgb[3]) const {
    x = x < 0 ? 0 : (x >= kTextureWidth ? kTextureWidth - 1 : x);
    y = y < 0 ? 0 : (y >= kTextureHeight ? kTextureHeight - 1 : y);
    if (x >= width || y >= height) {
      rgb[0] = rgb[1] = rgb[2] = 0.0f;
      return;
    }
    const uint8* p = frame + (size_t(y) * size_t(width) + size_t(x)) * 3;
    rgb[0] = p[0];
    rgb[1] = p[1];
    rgb[2] = p[2];
  }

  uint32 Sample(const TUv& uv) const {
    const float fx = uv.u * kTextureWidth - 0.5f;
    const float fy = uv.v * kTextureHeight - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float ax = fx - x0f, ay = fy - y0f;
    const int32 x0 = int32(x0f), y0 = int32(y0f);
    float c00[3], c10[3], c01[3], c11[3];
    Texel(x0, y0, c00);
    Texel(x0 + 1, y0, c10);
    Texel(x0, y0 + 1, c01);
    Texel(x0 + 1, y0 + 1, c11);
    uint32 channel[3];
    for (int32 c = 0; c < 3; ++c) {
      const float top = c00[c] + (c10[c] - c00[c]) * ax;
      const float bottom = c01[c] + (c11[c] - c01[c]) * ax;
      const float value = top + (bottom - top) * ay + 0.5f;
      channel[c] = uint32(value < 0.0f ? 0.0f : (value > 255.0f ? 255.0f : value));
    }
    return 0xFF000000u | (channel[0] << 16) | (channel[1] << 8) | channel[2];
  }
};

}  // namespace

bool RectifyPage(const TPagePose& pose, const uint8* frame, int32 frameWidth, int32 frameHeight, int32 size,
                 TArray<uint32>& out) {
  if (!pose.HasFit() || frame == nullptr || size <= 0 || frameWidth <= 0 || frameHeight <= 0 ||
      frameWidth > kTextureWidth || frameHeight > kTextureHeight) {
    return false;
  }
  // Texture coordinates at the grid's vertices from the projective map of
  // the four image corners, which is exact for a flat page whatever the
  // focal length. (Blending the pose's 3D corners bilinearly and projecting
  // is not: with the focal length carried they form a planar quadrilateral
  // that is no parallelogram, and the inside of the page bends.) An image
  // unit counts camera pixels from a pixel's centre; a texel's centre lies
  // half a texel in.
  TUv grid[kGrid + 1][kGrid + 1];
  for (int32 i = 0; i <= kGrid; ++i) {
    const float t = float(i) / float(kGrid);
    for (int32 j = 0; j <= kGrid; ++j) {
      const float s = float(j) / float(kGrid);
      const TVec2 p = TPagePose::PageToImage(pose.imageCorners, s, t);
      grid[i][j] = {(p.x * float(frameWidth) + 0.5f) / float(kTextureWidth),
                    (p.y * float(frameHeight) + 0.5f) / float(kTextureHeight)};
    }
  }

  const TCameraTexture texture{frame, frameWidth, frameHeight};
  out.SetCount(size * size);
  uint32* pixels = out.Data();
  for (int32 py = 0; py < size; ++py) {
    const float t = (float(py) + 0.5f) / float(size) * kGrid;
    const int32 i = t < kGrid ? int32(t) : kGrid - 1;
    const float ft = t - float(i);
    for (int32 px = 0; px < size; ++px) {
      const float s = (float(px) + 0.5f) / float(size) * kGrid;
      const int32 j = s < kGrid ? int32(s) : kGrid - 1;
      const float fs = s - float(j);
      // Each quad is the triangles (00, 10, 11) and (00, 11, 01).
      const TUv& a = grid[i][j];
      const TUv& b = grid[i][j + 1];
      const TUv& cc = grid[i + 1][j + 1];
      const TUv& d = grid[i + 1][j];
      TUv uv;
      if (fs >= ft) {
        uv = {a.u + fs * (b.u - a.u) + ft * (cc.u - b.u), a.v + fs * (b.v - a.v) + ft * (cc.v - b.v)};
      } else {
        uv = {a.u + ft * (d.u - a.u) + fs * (cc.u - d.u), a.v + ft * (d.v - a.v) + fs * (cc.v - d.v)};
      }
      pixels[py * size + px] = texture.Sample(uv);
    }
  }
  return true;
}

}  // namespace pagesim
