#include "tools/pagesim/SyntheticFrame.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace pagesim {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kPageWidth = 4.0f;
constexpr float kPageHeight = 4.8f;

// Where the printed dots sit on the page, in dot-rectangle units.
constexpr float kDotPositions[5][2] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

struct TV3 {
  float x, y, z;
};
TV3 Add(const TV3& a, const TV3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TV3 Sub(const TV3& a, const TV3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TV3 Scale(const TV3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const TV3& a, const TV3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TV3 Cross(const TV3& a, const TV3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

TV3 RotateZ(const TV3& v, float a) { return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a), v.z}; }
// Positive angles lean the page's top (+y) away from the camera (+z).
TV3 RotateX(const TV3& v, float a) { return {v.x, v.y * std::cos(a) - v.z * std::sin(a), v.y * std::sin(a) + v.z * std::cos(a)}; }
TV3 RotateY(const TV3& v, float a) { return {v.x * std::cos(a) + v.z * std::sin(a), v.y, -v.x * std::sin(a) + v.z * std::cos(a)}; }

// The page plane in camera space: x right, y up, z away from the camera.
struct TPagePlane {
  TV3 centre, right, up, normal;
  float radius = 0.0f;  // of the bend; 0 for a flat page
  float bowSign = 1.0f;

  explicit TPagePlane(const TFrameParams& p) {
    const float roll = p.rollDegrees * kPi / 180.0f;
    const float tilt = p.tiltDegrees * kPi / 180.0f;
    const float turn = p.turnDegrees * kPi / 180.0f;
    auto orient = [&](TV3 v) { return RotateY(RotateX(RotateZ(v, roll), tilt), turn); };
    centre = {p.offsetX, p.offsetY, p.distance};
    right = orient({1.0f, 0.0f, 0.0f});
    up = orient({0.0f, 1.0f, 0.0f});
    normal = Cross(right, up);
    if (p.bow != 0.0f) {
      // The sagitta of an arc of the page's width is width^2 / (8 radius).
      radius = kPageWidth / (8.0f * std::fabs(p.bow));
      // The normal points away from the camera; the middle comes forward.
      bowSign = p.bow > 0.0f ? 1.0f : -1.0f;
    }
  }

  // How far the bent sheet leaves the plane at distance a (along `right`)
  // from the centre line, and where along the sheet that is.
  float Depth(float a) const {
    if (radius <= 0.0f) {
      return 0.0f;
    }
    const float r = std::fabs(a) < radius ? a : (a < 0.0f ? -radius : radius);
    // The edges stay in the plane and the middle moves.
    const float half = kPageWidth * 0.5f;
    const float edge = radius - std::sqrt(radius * radius - half * half);
    return bowSign * ((radius - std::sqrt(radius * radius - r * r)) - edge);
  }
  float ArcOf(float a) const {
    if (radius <= 0.0f) {
      return a;
    }
    const float r = std::fabs(a) < radius ? a : (a < 0.0f ? -radius : radius);
    return radius * std::asin(r / radius);
  }
  float ChordOf(float u) const { return radius <= 0.0f ? u : radius * std::sin(u / radius); }

  // Page point (s, t) of the dot rectangle in camera space.
  TV3 PointAt(float s, float t) const {
    const float a = ChordOf((s - 0.5f) * kPageWidth);
    return Add(centre, Add(Add(Scale(right, a), Scale(up, (0.5f - t) * kPageHeight)), Scale(normal, Depth(a))));
  }

  // The page point seen through frame position (x, y); false when the ray
  // misses the plane or meets it behind the camera.
  bool Intersect(float x, float y, float focal, float& s, float& t) const {
    const TV3 ray = {(x - 320.0f) / (320.0f * focal), (240.0f - y) / (320.0f * focal), 1.0f};
    const float along = Dot(ray, normal);
    if (std::fabs(along) < 1e-8f) {
      return false;
    }
    float k = Dot(centre, normal) / along;
    if (k <= 0.0f) {
      return false;
    }
    TV3 rel = Sub(Scale(ray, k), centre);
    // On a bent sheet: meet the plane moved by the depth where the ray last
    // met it, a few times over (the bend is gentle).
    for (int32 i = 0; i < 6 && radius > 0.0f; ++i) {
      k = (Dot(centre, normal) + Depth(Dot(rel, right))) / along;
      rel = Sub(Scale(ray, k), centre);
    }
    s = ArcOf(Dot(rel, right)) / kPageWidth + 0.5f;
    t = 0.5f - Dot(rel, up) / kPageHeight;
    return true;
  }
};

bool Project(const TV3& p, float focal, float& x, float& y) {
  if (p.z <= 1e-6f) {
    return false;
  }
  x = 320.0f + 320.0f * focal * p.x / p.z;
  y = 240.0f - 320.0f * focal * p.y / p.z;
  return true;
}

struct TColour {
  float r, g, b;
};
constexpr TColour kPaper = {236.0f, 233.0f, 224.0f};

// Whether the point (u, v), in icon widths from the icon's centre, lies in
// the icon's shape: each is a polygon filling most of its 64-unit cell.
bool InIconShape(TPrintedIcon::TShape shape, float u, float v) {
  float poly[10][2];
  int32 n = 0;
  switch (shape) {
    case TPrintedIcon::kStar:
      for (int32 k = 0; k < 10; ++k) {
        const float a = -kPi / 2.0f + float(k) * kPi / 5.0f;
        const float r = (k % 2 == 0) ? 0.48f : 0.2f;
        poly[n][0] = r * std::cos(a);
        poly[n][1] = r * std::sin(a);
        ++n;
      }
      break;
    case TPrintedIcon::kBlock: {
      const float box[4][2] = {{-0.42f, -0.3f}, {0.42f, -0.3f}, {0.42f, 0.3f}, {-0.42f, 0.3f}};
      for (const auto& q : box) {
        poly[n][0] = q[0];
        poly[n][1] = q[1];
        ++n;
      }
      break;
    }
    case TPrintedIcon::kArrow: {
      const float arrow[7][2] = {{-0.45f, -0.12f}, {0.05f, -0.12f}, {0.05f, -0.3f}, {0.47f, 0.0f},
                                 {0.05f, 0.3f},    {0.05f, 0.12f},  {-0.45f, 0.12f}};
      for (const auto& q : arrow) {
        poly[n][0] = q[0];
        poly[n][1] = q[1];
        ++n;
      }
      break;
    }
  }
  bool inside = false;
  for (int32 i = 0, j = n - 1; i < n; j = i++) {
    if ((poly[i][1] > v) != (poly[j][1] > v) &&
        u < (poly[j][0] - poly[i][0]) * (v - poly[i][1]) / (poly[j][1] - poly[i][1]) + poly[i][0]) {
      inside = !inside;
    }
  }
  return inside;
}

// The tint of the printed icon at page position (s, t in page widths both
// ways), or false where no icon is printed.
bool IconTint(const TFrameParams& p, float s, float tw, TColour& tint) {
  const float aspect = kPageHeight / kPageWidth;
  for (const TPrintedIcon& icon : p.icons) {
    const float a = icon.angleDegrees * kPi / 180.0f;
    const float ds = s - icon.x, dt = tw - icon.y * aspect;
    // Page t grows downwards, so a positive angle turns clockwise on the page.
    const float u = (ds * std::cos(a) + dt * std::sin(a)) / icon.size;
    const float v = (-ds * std::sin(a) + dt * std::cos(a)) / icon.size;
    if (std::fabs(u) <= 0.5f && std::fabs(v) <= 0.5f && InIconShape(icon.shape, u, v)) {
      tint = {float((icon.tint >> 16) & 0xFF) / 255.0f, float((icon.tint >> 8) & 0xFF) / 255.0f,
              float(icon.tint & 0xFF) / 255.0f};
      return true;
    }
  }
  return false;
}

// Colour of the page at (s, t), or false off the paper. Ink covers the
// printed dots. Distances on the page
// are in page widths, so t is stretched by the page's height ratio.
bool PageColour(const TFrameParams& p, float s, float t, TColour& out) {
  const float aspect = kPageHeight / kPageWidth;
  const float marginT = p.paperMargin / aspect;
  if (s < -p.paperMargin || s > 1.0f + p.paperMargin || t < -marginT || t > 1.0f + marginT) {
    return false;
  }
  for (const TInkShape& shape : p.ink) {
    float d = 0.0f;
    bool inked = false;
    switch (shape.kind) {
      case TInkShape::kDisk:
        d = SegmentDistance(s, t * aspect, shape.x0, shape.y0 * aspect, shape.x0, shape.y0 * aspect);
        inked = d <= shape.radius;
        break;
      case TInkShape::kRing:
        d = SegmentDistance(s, t * aspect, shape.x0, shape.y0 * aspect, shape.x0, shape.y0 * aspect);
        inked = std::fabs(d - shape.radius) <= shape.width * 0.5f;
        break;
      case TInkShape::kStroke:
        d = SegmentDistance(s, t * aspect, shape.x0, shape.y0 * aspect, shape.x1, shape.y1 * aspect);
        inked = d <= shape.width * 0.5f;
        break;
    }
    if (inked) {
      out = {float(shape.colour[0]), float(shape.colour[1]), float(shape.colour[2])};
      return true;
    }
  }
  if (p.printedPage != nullptr) {
    // The printer's colours on this paper, bilinear between printed pixels.
    const float px = 20.0f + s * 750.0f - 0.5f, py = 104.0f + t * 900.0f - 0.5f;
    const int32 x0 = int32(std::floor(px)), y0 = int32(std::floor(py));
    const float fx = px - float(x0), fy = py - float(y0);
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    for (int32 j = 0; j < 2; ++j) {
      for (int32 i = 0; i < 2; ++i) {
        const int32 x = x0 + i, y = y0 + j;
        const float w = (i ? fx : 1.0f - fx) * (j ? fy : 1.0f - fy);
        for (int32 c = 0; c < 3; ++c) {
          const bool inside = x >= 0 && y >= 0 && x < kPrintedWidth && y < kPrintedHeight;
          rgb[c] += w * (inside ? float(p.printedPage[(size_t(y) * kPrintedWidth + size_t(x)) * 3 + size_t(c)]) : 255.0f);
        }
      }
    }
    out = {kPaper.r * rgb[0] / 255.0f, kPaper.g * rgb[1] / 255.0f, kPaper.b * rgb[2] / 255.0f};
    return true;
  }
  for (const auto& dot : kDotPositions) {
    const float ds = s - dot[0], dt = (t - dot[1]) * aspect;
    if (ds * ds + dt * dt <= p.dotRadius * p.dotRadius) {
      out = {float(p.dotColour[0]), float(p.dotColour[1]), float(p.dotColour[2])};
      return true;
    }
  }
  TColour tint;
  if (IconTint(p, s, t * aspect, tint)) {
    out = {kPaper.r * tint.r, kPaper.g * tint.g, kPaper.b * tint.b};
    return true;
  }
  out = kPaper;
  return true;
}

TColour RoomColour(const TFrameParams& p, float x, float y) {
  for (const TClutter& c : p.clutter) {
    bool inside;
    if (c.halfHeight > 0.0f) {
      inside = std::fabs(x - c.x) <= c.radius && std::fabs(y - c.y) <= c.halfHeight;
    } else {
      inside = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= c.radius * c.radius;
    }
    if (inside) {
      return {float(c.r), float(c.g), float(c.b)};
    }
  }
  // A dim wall, a little brighter towards the top.
  const float shade = 1.0f - 0.25f * y / float(kFrameHeight);
  return {88.0f * shade, 80.0f * shade, 72.0f * shade};
}

// A small deterministic generator, so every run sees the same frame.
struct TNoise {
  uint32 state;
  explicit TNoise(uint32 seed) : state(seed ? seed : 0x9E3779B9u) {}
  float Uniform() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state) * (1.0f / 4294967296.0f);
  }
  // Roughly normal with unit deviation: the sum of four uniforms, centred.
  float Normal() { return (Uniform() + Uniform() + Uniform() + Uniform() - 2.0f) * 1.7320508f; }
};

void BoxBlur(TArray<float>& image, int32 radius) {
  if (radius <= 0) {
    return;
  }
  const int32 w = kFrameWidth, h = kFrameHeight;
  TArray<float> scratch;
  scratch.SetCount(image.Count());
  float* src = image.Data();
  float* tmp = scratch.Data();
  const float norm = 1.0f / float(2 * radius + 1);
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      for (int32 c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int32 k = -radius; k <= radius; ++k) {
          const int32 xx = x + k < 0 ? 0 : (x + k >= w ? w - 1 : x + k);
          sum += src[(y * w + xx) * 3 + c];
        }
        tmp[(y * w + x) * 3 + c] = sum * norm;
      }
    }
  }
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      for (int32 c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int32 k = -radius; k <= radius; ++k) {
          const int32 yy = y + k < 0 ? 0 : (y + k >= h ? h - 1 : y + k);
          sum += tmp[(yy * w + x) * 3 + c];
        }
        src[(y * w + x) * 3 + c] = sum * norm;
      }
    }
  }
}

}  // namespace

TArray<TInkShape> DefaultInk() {
  TArray<TInkShape> ink;
  TInkShape disk;
  disk.kind = TInkShape::kDisk;
  disk.x0 = 0.3f;
  disk.y0 = 0.45f;
  disk.radius = 0.09f;
  ink.Append(disk);
  TInkShape ring;
  ring.kind = TInkShape::kRing;
  ring.x0 = 0.7f;
  ring.y0 = 0.35f;
  ring.radius = 0.11f;
  ring.width = 0.02f;
  ink.Append(ring);
  TInkShape stroke;
  stroke.kind = TInkShape::kStroke;
  stroke.x0 = 0.15f;
  stroke.y0 = 0.8f;
  stroke.x1 = 0.85f;
  stroke.y1 = 0.72f;
  stroke.width = 0.02f;
  ink.Append(stroke);
  return ink;
}

TArray<TClutter> DefaultClutter() {
  TArray<TClutter> clutter;
  // Round red things of a dot's size and larger, a red box and a few specks,
  // all around the page of the default pose.
  const TClutter items[] = {
      {40.0f, 60.0f, 9.0f, 0.0f, 205, 30, 35},   {600.0f, 90.0f, 14.0f, 0.0f, 190, 25, 30},
      {35.0f, 420.0f, 30.0f, 0.0f, 180, 40, 40}, {610.0f, 400.0f, 20.0f, 45.0f, 200, 20, 25},
      {70.0f, 250.0f, 7.0f, 0.0f, 220, 45, 50},  {590.0f, 250.0f, 8.0f, 0.0f, 210, 35, 40},
      {20.0f, 150.0f, 2.0f, 0.0f, 200, 30, 30},  {625.0f, 180.0f, 1.5f, 0.0f, 200, 30, 30},
  };
  for (const TClutter& c : items) {
    clutter.Append(c);
  }
  return clutter;
}

TArray<uint8> PaperFromPrintImage(const TArray<uint8>& printImage) {
  TArray<uint8> sheet;
  sheet.SetCount(kPrintedWidth * kPrintedHeight * 3);
  if (printImage.Count() < sheet.Count()) {
    return TArray<uint8>();
  }
  for (int32 y = 0; y < kPrintedHeight; ++y) {
    const uint8* row = printImage.Data() + size_t(kPrintedHeight - 1 - y) * kPrintedWidth * 3;
    uint8* out = sheet.Data() + size_t(y) * kPrintedWidth * 3;
    for (int32 x = 0; x < kPrintedWidth; ++x) {
      out[x * 3 + 0] = row[x * 3 + 2];
      out[x * 3 + 1] = row[x * 3 + 1];
      out[x * 3 + 2] = row[x * 3 + 0];
    }
  }
  return sheet;
}

TArray<TPrintedIcon> IconsNearDots(TPrintedIcon::TShape shape, uint32 tint, float distance, float angleDegrees) {
  TArray<TPrintedIcon> icons;
  const float aspect = kPageHeight / kPageWidth;
  const float turn = angleDegrees * kPi / 180.0f;
  for (const auto& dot : kDotPositions) {
    // From the dot towards the middle of the page, turned by the angle.
    const float ds = 0.5f - dot[0], dt = (0.5f - dot[1]) * aspect;
    const float a = std::atan2(dt, ds) + turn;
    TPrintedIcon icon;
    icon.shape = shape;
    icon.tint = tint;
    icon.x = dot[0] + distance * std::cos(a);
    icon.y = dot[1] + distance * std::sin(a) / aspect;
    icons.Append(icon);
  }
  return icons;
}

void RenderFrame(const TFrameParams& params, TSyntheticFrame& frame) {
  const int32 w = kFrameWidth, h = kFrameHeight;
  const TPagePlane plane(params);

  frame.pageInFront = params.drawPage;
  for (int32 i = 0; i < 5; ++i) {
    const TV3 p = plane.PointAt(kDotPositions[i][0], kDotPositions[i][1]);
    if (!Project(p, params.focalLength, frame.dots[i][0], frame.dots[i][1])) {
      frame.pageInFront = false;
    }
  }
  const int32 cornerDots[4] = {0, 2, 3, 4};
  for (int32 c = 0; c < 4; ++c) {
    frame.corners[c][0] = frame.dots[cornerDots[c]][0];
    frame.corners[c][1] = frame.dots[cornerDots[c]][1];
  }

  // Linear light, four samples a pixel, then blur and the sensor.
  TArray<float> image;
  image.SetCount(w * h * 3);
  float* out = image.Data();
  const float angle = params.lightAngleDegrees * kPi / 180.0f;
  const float lx = std::cos(angle), ly = std::sin(angle);
  const float span = std::fabs(lx) * w + std::fabs(ly) * h;
  const float origin = (lx < 0.0f ? lx * w : 0.0f) + (ly < 0.0f ? ly * h : 0.0f);
  const float offsets[4][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.25f, 0.25f}};
  const float shadowDx = params.shadowX1 - params.shadowX0, shadowDy = params.shadowY1 - params.shadowY0;
  std::unique_ptr<TPagePlane> otherPlane;
  if (params.otherPage != nullptr) {
    otherPlane = std::make_unique<TPagePlane>(*params.otherPage);
  }
  const TPagePlane* other = otherPlane.get();
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      TColour sum = {0.0f, 0.0f, 0.0f};
      for (const auto& o : offsets) {
        const float sx = float(x) + o[0], sy = float(y) + o[1];
        TColour c;
        float s, t;
        if (!params.drawPage || !plane.Intersect(sx, sy, params.focalLength, s, t) || !PageColour(params, s, t, c)) {
          if (other == nullptr || !other->Intersect(sx, sy, params.focalLength, s, t) ||
              !PageColour(*params.otherPage, s, t, c)) {
            c = RoomColour(params, sx, sy);
          }
        }
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
      }
      const float along = ((lx * float(x) + ly * float(y)) - origin) / span;
      float light = 0.25f * (params.lightHigh + (params.lightLow - params.lightHigh) * along);
      const float sideOfShadow = (shadowDx * (float(y) - params.shadowY0) - shadowDy * (float(x) - params.shadowX0));
      if (sideOfShadow < 0.0f) {
        light *= params.shadowLight;
      }
      out[(y * w + x) * 3 + 0] = sum.r * light * params.whiteBalance[0];
      out[(y * w + x) * 3 + 1] = sum.g * light * params.whiteBalance[1];
      out[(y * w + x) * 3 + 2] = sum.b * light * params.whiteBalance[2];
    }
  }
  BoxBlur(image, params.blurRadius);

  TNoise noise(params.seed);
  frame.rgb.SetCount(w * h * 3);
  uint8* rgb = frame.rgb.Data();
  for (int32 i = 0; i < w * h * 3; ++i) {
    float v = out[i] + (params.noise > 0.0f ? params.noise * noise.Normal() : 0.0f);
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    rgb[i] = uint8(v + 0.5f > 255.0f ? 255.0f : v + 0.5f);
  }
}

void ReverseRows(const uint8* in, int32 width, int32 height, int32 bytesPerPixel, uint8* out) {
  const size_t row = size_t(width) * size_t(bytesPerPixel);
  for (int32 i = 0; i < height; ++i) {
    std::memcpy(out + size_t(i) * row, in + size_t(height - 1 - i) * row, row);
  }
}

TArray<uint8> ReverseRows(const TArray<uint8>& rgb, int32 width, int32 height, int32 bytesPerPixel) {
  TArray<uint8> out;
  if (!Check(rgb.Count() == width * height * bytesPerPixel)) {
    return out;
  }
  out.SetCount(rgb.Count());
  ReverseRows(rgb.Data(), width, height, bytesPerPixel, out.Data());
  return out;
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float lengthSq = dx * dx + dy * dy;
  float h = lengthSq > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / lengthSq : 0.0f;
  h = h < 0.0f ? 0.0f : (h > 1.0f ? 1.0f : h);
  const float ex = px - ax - h * dx, ey = py - ay - h * dy;
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace pagesim
