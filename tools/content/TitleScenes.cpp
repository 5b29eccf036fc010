// The title and the level-end scenes.
//
// "title.sce": the title card behind the main menu, seen by its own camera
// that shows the plane z = 0 as the 800 x 600 interface space (x right, y
// up, origin in the middle). Layers, drawn in node order without depth: a
// night sky with stars ("TitleSky.dds"), a ringed planet rising at the lower
// right ("TitlePlanet.dds"), the name "ZEPHRANE" with a drawn underline
// ("TitleLogo.dds") and the motto ("TitleMotto.dds"). Frames: 0 the sky
// alone; 1 the planet has risen; 2 the name has grown in; 3 the motto is
// there; 4 and on the card rests with the middle free for the menu.
//
// "levelComplete.sce" and "levelFailed.sce": a banner over the level,
// "WELL DONE!" in gold or "TRY AGAIN" in red, frames 0 -> 40: the banner
// grows in, overshoots a little and settles. Their geometry and camera lie
// far beyond the level (z around 5000), so the level's shadow pass never
// sees them.
//
// "menuHero.sce": the card behind the recruit dialog at the end of the
// training ground: the Bad Guy's ship lasering the planet and carrying
// Professor Dodir off in a bubble.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/SceneWriter.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"
#include "tools/content/TextLine.h"

namespace {

namespace fs = std::filesystem;

using databuild::kBoldFont;
using databuild::kSansFont;
using databuild::RenderLine;
using databuild::TTextMask;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float Smooth(float a, float b, float x) {
  const float t = Clamp01((x - a) / (b - a));
  return t * t * (3.0f - 2.0f * t);
}

struct TRgba {
  float r = 0, g = 0, b = 0, a = 0;
};

TRgba Mix(const TRgba& p, const TRgba& q, float t) {
  return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// A float picture, rows from the top, written as ARGB.
class TPicture {
 public:
  TPicture(int32 width, int32 height) : width(width), height(height), pixels(size_t(width * height)) {}

  TRgba& At(int32 x, int32 y) { return pixels[size_t(y * width + x)]; }

  // Paints a colour over what is there with coverage c (alpha compositing).
  void Over(int32 x, int32 y, const TRgba& colour, float c) {
    if (x < 0 || y < 0 || x >= width || y >= height || c <= 0.0f) {
      return;
    }
    TRgba& d = At(x, y);
    const float a = Clamp01(colour.a * c);
    const float outA = a + d.a * (1.0f - a);
    if (outA <= 0.0f) {
      return;
    }
    d.r = (colour.r * a + d.r * d.a * (1.0f - a)) / outA;
    d.g = (colour.g * a + d.g * d.a * (1.0f - a)) / outA;
    d.b = (colour.b * a + d.b * d.a * (1.0f - a)) / outA;
    d.a = outA;
  }

  std::vector<uint32> Argb() const {
    std::vector<uint32> out(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      const TRgba& p = pixels[i];
      auto byte = [](float v) { return uint32(Clamp01(v) * 255.0f + 0.5f); };
      out[i] = (byte(p.a) << 24) | (byte(p.r) << 16) | (byte(p.g) << 8) | byte(p.b);
    }
    return out;
  }

  int32 width;
  int32 height;
  std::vector<TRgba> pixels;
};

// Text centred at (cx, top): a soft dark glow, a light outline and a fill
// running from `top` colour to `bottom` colour down the letters.
void DrawTitleText(TPicture& picture, const TTextMask& text, int32 cx, int32 top, const TRgba& topColour,
                   const TRgba& bottomColour, const TRgba& outline, int32 outlineWidth) {
  const int32 left = cx - text.width / 2;
  const int32 glow = outlineWidth * 3;
  for (int32 y = -glow; y < text.height + glow; ++y) {
    for (int32 x = -glow; x < text.width + glow; ++x) {
      float near = 0.0f;
      float edge = 0.0f;
      for (int32 dy = -glow; dy <= glow; dy += 2) {
        for (int32 dx = -glow; dx <= glow; dx += 2) {
          const float d = std::sqrt(float(dx * dx + dy * dy));
          if (d > float(glow)) {
            continue;
          }
          const float c = text.At(x + dx, y + dy);
          near = std::max(near, c * (1.0f - d / float(glow + 1)));
          if (d <= float(outlineWidth)) {
            edge = std::max(edge, c);
          }
        }
      }
      picture.Over(left + x, top + y + 4, TRgba{0.0f, 0.02f, 0.08f, 0.75f}, near);
      picture.Over(left + x, top + y, outline, edge);
      const float fill = text.At(x, y);
      if (fill > 0.0f) {
        const float t = float(y) / float(text.height);
        picture.Over(left + x, top + y, Mix(topColour, bottomColour, t), fill);
      }
    }
  }
}

uint32 Lcg(uint32& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}
float Unit(uint32& state) { return float(Lcg(state) >> 8) / float(1u << 24); }

// The night sky: deep blue to violet at the horizon, two soft nebula glows
// and a few hundred stars, some with a cross sparkle.
TPicture PaintSky() {
  TPicture sky(1024, 768);
  for (int32 y = 0; y < sky.height; ++y) {
    const float t = float(y) / float(sky.height - 1);
    for (int32 x = 0; x < sky.width; ++x) {
      TRgba c = Mix(TRgba{0.02f, 0.03f, 0.12f, 1}, TRgba{0.16f, 0.08f, 0.30f, 1}, Smooth(0.2f, 1.0f, t));
      const float u = float(x) / float(sky.width);
      const float n1 = std::exp(-(((u - 0.22f) * (u - 0.22f)) / 0.02f + ((t - 0.35f) * (t - 0.35f)) / 0.03f));
      const float n2 = std::exp(-(((u - 0.8f) * (u - 0.8f)) / 0.03f + ((t - 0.15f) * (t - 0.15f)) / 0.015f));
      c.r += 0.10f * n1 + 0.02f * n2;
      c.g += 0.03f * n1 + 0.10f * n2;
      c.b += 0.20f * n1 + 0.16f * n2;
      sky.At(x, y) = c;
    }
  }
  uint32 seed = 20261217u;
  for (int32 i = 0; i < 420; ++i) {
    const float x = Unit(seed) * float(sky.width);
    const float y = Unit(seed) * float(sky.height);
    const float bright = 0.35f + 0.65f * Unit(seed) * Unit(seed);
    const float radius = 0.6f + 1.4f * Unit(seed) * bright;
    const float hue = Unit(seed);
    const TRgba colour = hue < 0.3f ? TRgba{1.0f, 0.85f, 0.7f, 1} : (hue < 0.6f ? TRgba{0.75f, 0.85f, 1.0f, 1} : TRgba{1, 1, 1, 1});
    for (int32 dy = -4; dy <= 4; ++dy) {
      for (int32 dx = -4; dx <= 4; ++dx) {
        const float d = std::sqrt(float(dx * dx + dy * dy));
        float c = Clamp01(radius + 0.5f - d) * bright;
        if (bright > 0.8f && (dx == 0 || dy == 0)) {
          c = std::max(c, bright * 0.5f * (1.0f - d / 5.0f));  // sparkle
        }
        sky.Over(int32(x) + dx, int32(y) + dy, colour, c);
      }
    }
  }
  return sky;
}

// A ringed planet lit from the upper left, on transparent.
TPicture PaintPlanet() {
  TPicture planet(512, 512);
  const float cx = 256.0f, cy = 256.0f, r = 150.0f;
  const float tilt = -0.35f;
  auto ring = [&](bool front) {
    for (int32 y = 0; y < planet.height; ++y) {
      for (int32 x = 0; x < planet.width; ++x) {
        const float dx = float(x) - cx, dy = float(y) - cy;
        // Into the ring's own frame: turned by the tilt, squashed 4 : 1.
        const float rx = dx * std::cos(tilt) + dy * std::sin(tilt);
        const float ry = (-dx * std::sin(tilt) + dy * std::cos(tilt)) * 4.0f;
        const float d = std::sqrt(rx * rx + ry * ry);
        if (d < r * 1.3f || d > r * 1.65f || (ry < 0.0f) == front) {
          continue;
        }
        if (!front && dx * dx + dy * dy < r * r) {
          continue;  // the far half of the ring passes behind the planet
        }
        const float band = 0.6f + 0.4f * std::sin(d * 0.35f);
        planet.Over(x, y, TRgba{0.95f, 0.78f, 0.55f, 0.85f * band}, Smooth(r * 1.3f, r * 1.34f, d) * (1.0f - Smooth(r * 1.6f, r * 1.65f, d)));
      }
    }
  };
  ring(false);
  for (int32 y = 0; y < planet.height; ++y) {
    for (int32 x = 0; x < planet.width; ++x) {
      const float dx = (float(x) - cx) / r, dy = (float(y) - cy) / r;
      const float d2 = dx * dx + dy * dy;
      if (d2 > 1.02f) {
        continue;
      }
      const float z = std::sqrt(std::max(0.0f, 1.0f - d2));
      const float light = Clamp01(-0.55f * dx - 0.6f * dy + 0.58f * z);
      const float stripes = 0.5f + 0.5f * std::sin(dy * 14.0f + std::sin(dx * 3.0f) * 1.5f);
      TRgba c = Mix(TRgba{0.25f, 0.55f, 0.75f, 1}, TRgba{0.45f, 0.8f, 0.85f, 1}, stripes);
      c = Mix(TRgba{0.05f, 0.05f, 0.18f, 1}, c, 0.15f + 0.85f * light);
      const float rim = Smooth(0.75f, 1.0f, std::sqrt(d2)) * 0.5f;  // atmosphere
      c = Mix(c, TRgba{0.5f, 0.85f, 1.0f, 1}, rim * light);
      planet.Over(x, y, c, Clamp01((1.02f - d2) * 40.0f));
    }
  }
  ring(true);
  return planet;
}

TPicture PaintLogo(bool& ok) {
  TPicture logo(1024, 256);
  TTextMask name;
  ok = RenderLine(kBoldFont, 150.0f, "ZEPHRANE", name);
  if (!ok) {
    return logo;
  }
  DrawTitleText(logo, name, 512, 20, TRgba{1.0f, 0.93f, 0.55f, 1}, TRgba{1.0f, 0.55f, 0.2f, 1},
                TRgba{0.3f, 0.1f, 0.35f, 1}, 5);
  // A pen stroke under the name, as if drawn by hand: a slightly curved,
  // tapering line in cyan.
  for (int32 i = 0; i <= 2000; ++i) {
    const float t = float(i) / 2000.0f;
    const float x = 190.0f + t * 650.0f;
    const float y = 212.0f + 10.0f * std::sin(t * 3.0f + 0.4f) - 6.0f * t;
    const float width = 2.0f + 6.0f * std::sin(t * 3.14159f);
    for (int32 dy = -9; dy <= 9; ++dy) {
      for (int32 dx = -1; dx <= 1; ++dx) {
        const float d = std::abs(float(dy));
        logo.Over(int32(x) + dx, int32(y) + dy, TRgba{0.45f, 0.95f, 1.0f, 1}, Clamp01(width - d) * 0.5f);
      }
    }
  }
  return logo;
}

TPicture PaintLine(const char* text, float size, const TRgba& colour, int32 width, int32 height, bool& ok) {
  TPicture picture(width, height);
  TTextMask mask;
  ok = RenderLine(kSansFont, size, text, mask);
  if (ok) {
    DrawTitleText(picture, mask, width / 2, (height - mask.height) / 2, colour, Mix(colour, TRgba{1, 1, 1, 1}, 0.4f),
                  TRgba{0.05f, 0.05f, 0.2f, 0.9f}, 2);
  }
  return picture;
}

TPicture PaintBanner(const char* text, const TRgba& top, const TRgba& bottom, bool& ok) {
  TPicture picture(1024, 256);
  TTextMask mask;
  ok = RenderLine(kBoldFont, 130.0f, text, mask);
  if (ok) {
    DrawTitleText(picture, mask, 512, (256 - mask.height) / 2, top, bottom, TRgba{0.08f, 0.04f, 0.12f, 1}, 6);
  }
  return picture;
}

// --- scene building ----------------------------------------------------------

TVertWithNorm Vertex(float x, float y, float z, float u, float v) {
  return TVertWithNorm{x, y, z, 0.0f, 0.0f, -1.0f, 0xffffffffu, u, v};
}

// A textured quad in the node's x-y plane, facing a camera on -z, clockwise
// as seen, texture upright.
// `uvExtent` is how much of the texture it spans from its top left (a cell
// of an atlas, or the whole of it).
int32 AddQuadMesh(TSceneFile& file, const char* name, int32 material, float halfWidth, float halfHeight,
                  float uvExtent = 1.0f) {
  TSceneFileMesh& mesh = file.meshes.AppendNew();
  mesh.name = name;
  mesh.subMeshes.AppendNew().material = material;
  mesh.vertices.Append(Vertex(-halfWidth, -halfHeight, 0, 0, uvExtent));
  mesh.vertices.Append(Vertex(-halfWidth, halfHeight, 0, 0, 0));
  mesh.vertices.Append(Vertex(halfWidth, halfHeight, 0, uvExtent, 0));
  mesh.vertices.Append(Vertex(halfWidth, -halfHeight, 0, uvExtent, uvExtent));
  for (const uint16 i : {0, 1, 2, 0, 2, 3}) {
    mesh.subMeshes[0].indices.Append(i);
  }
  mesh.ComputeBounds();
  return file.meshes.Count() - 1;
}

int32 AddMaterial(TSceneFile& file, const char* name, const char* effect, const char* texture) {
  TSceneFileMaterial& material = file.materials.AppendNew();
  material.name = name;
  material.effect = effect;
  material.AddTexture("Sampler_Texture", texture);
  return file.materials.Count() - 1;
}

int32 AddNode(TSceneFile& file, const char* name, int32 parent, int32 mesh) {
  TSceneFileNode& node = file.nodes.AppendNew();
  node.name = name;
  node.parent = parent;
  node.mesh = mesh;
  return file.nodes.Count() - 1;
}

void Key(TSceneFile& file, int32 node, float frame, const TVec3& position, float scale) {
  TTransformTracks& tracks = file.nodes[node].tracks;
  const uint32 time = uint32(frame * 256.0f);
  tracks.positionKeys.Append({time, position});
  tracks.scaleKeys.Append({time, TVec3{scale, scale, 1.0f}});
}

// A camera at `eye` looking along +z at `target`, showing 600 units of height
// at the distance of the target (the field of view is twice the vertical
// angle).
void AddCamera(TSceneFile& file, int32 root, const char* name, const TVec3& eye, const TVec3& target) {
  const int32 eyeNode = AddNode(file, (std::string(name) + "Eye").c_str(), root, -1);
  file.nodes[eyeNode].tracks.positionKeys.Append({0, eye});
  const int32 targetNode = AddNode(file, (std::string(name) + "Target").c_str(), root, -1);
  file.nodes[targetNode].tracks.positionKeys.Append({0, target});
  TSceneFileCamera& camera = file.cameras.AppendNew();
  camera.name = name;
  camera.node = eyeNode;
  camera.target = targetNode;
  camera.nearPlane = 10.0f;
  camera.farPlane = 5000.0f;
  const float distance = target.z - eye.z;
  camera.fovKeys.Append({0, 2.0f * 2.0f * std::atan(300.0f / distance)});
}

bool WriteScene(const fs::path& path, const TSceneFile& file) {
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  return databuild::WriteBytes(path, bytes.Data(), size_t(bytes.Count()));
}

bool WriteTitle(const fs::path& data, const TPicture& skyPicture, const TPicture& planetPicture) {
  bool ok = true;
  bool each = true;
  ok &= databuild::WriteDds(data / "TitleSky.dds", 1024, 768, skyPicture.Argb());
  ok &= databuild::WriteDds(data / "TitlePlanet.dds", 512, 512, planetPicture.Argb());
  const TPicture logoPicture = PaintLogo(each);
  ok &= each && databuild::WriteDds(data / "TitleLogo.dds", 1024, 256, logoPicture.Argb());
  const TPicture mottoPicture = PaintLine("Draw it.  Print it.  Play it.", 44.0f, TRgba{0.75f, 0.92f, 1.0f, 1}, 1024, 64, each);
  ok &= each && databuild::WriteDds(data / "TitleMotto.dds", 1024, 64, mottoPicture.Argb());

  TSceneFile file;
  const int32 skyMaterial = AddMaterial(file, "title-sky", "diffuse-quad.fx", "TitleSky.dds");
  const int32 planetMaterial = AddMaterial(file, "title-planet", "diffuse-quad-alpha.fx", "TitlePlanet.dds");
  const int32 logoMaterial = AddMaterial(file, "title-logo", "diffuse-quad-alpha.fx", "TitleLogo.dds");
  const int32 mottoMaterial = AddMaterial(file, "title-motto", "diffuse-quad-alpha.fx", "TitleMotto.dds");
  const int32 skyMesh = AddQuadMesh(file, "Sky", skyMaterial, 420.0f, 315.0f);
  const int32 planetMesh = AddQuadMesh(file, "Planet", planetMaterial, 256.0f, 256.0f);
  const int32 logoMesh = AddQuadMesh(file, "Logo", logoMaterial, 360.0f, 90.0f);
  const int32 mottoMesh = AddQuadMesh(file, "Motto", mottoMaterial, 360.0f, 22.5f);

  const int32 root = AddNode(file, "ROOT", -1, -1);
  file.nodes[root].tracks.positionKeys.Append({0, TVec3{0, 0, 0}});
  AddCamera(file, root, "TitleCamera", TVec3{0, 0, -1000}, TVec3{0, 0, 0});
  // The sky drifts slowly as the card builds.
  const int32 sky = AddNode(file, "Sky", root, skyMesh);
  Key(file, sky, 0, TVec3{12, -8, 0}, 1.0f);
  Key(file, sky, 4, TVec3{0, 0, 0}, 1.0f);
  // The planet rises from below the lower right edge.
  const int32 planet = AddNode(file, "Planet", root, planetMesh);
  Key(file, planet, 0, TVec3{330, -560, 0}, 0.9f);
  Key(file, planet, 1, TVec3{290, -215, 0}, 0.9f);
  Key(file, planet, 4, TVec3{280, -205, 0}, 0.9f);
  // The name grows in at frame 2 with a little overshoot on the way.
  const int32 logo = AddNode(file, "Logo", root, logoMesh);
  Key(file, logo, 0, TVec3{0, 160, 0}, 0.0f);
  Key(file, logo, 1, TVec3{0, 160, 0}, 0.0f);
  Key(file, logo, 1.7f, TVec3{0, 160, 0}, 1.08f);
  Key(file, logo, 2, TVec3{0, 160, 0}, 1.0f);
  Key(file, logo, 4, TVec3{0, 175, 0}, 1.0f);
  // The motto comes in under it at frame 3.
  const int32 motto = AddNode(file, "Motto", root, mottoMesh);
  Key(file, motto, 0, TVec3{0, 60, 0}, 0.0f);
  Key(file, motto, 2, TVec3{0, 60, 0}, 0.0f);
  Key(file, motto, 3, TVec3{0, 60, 0}, 1.0f);
  Key(file, motto, 4, TVec3{0, 68, 0}, 1.0f);
  return ok && WriteScene(data / "title.sce", file);
}

// A banner over the level, far out along +z so the level's shadow volume
// never holds it.
bool WriteLevelEnd(const fs::path& data, const char* sceneName, const char* texture, const char* text,
                   const TRgba& top, const TRgba& bottom, float dropFrom) {
  bool each = true;
  const TPicture banner = PaintBanner(text, top, bottom, each);
  if (!each || !databuild::WriteDds(data / texture, 1024, 256, banner.Argb())) {
    return false;
  }
  constexpr float kDepth = 5000.0f;
  TSceneFile file;
  const int32 material = AddMaterial(file, (std::string(sceneName) + "-banner").c_str(), "diffuse-quad-alpha.fx", texture);
  const int32 mesh = AddQuadMesh(file, "Banner", material, 340.0f, 85.0f);
  const int32 root = AddNode(file, "ROOT", -1, -1);
  file.nodes[root].tracks.positionKeys.Append({0, TVec3{0, 0, 0}});
  AddCamera(file, root, "EndCamera", TVec3{0, 0, kDepth - 1000.0f}, TVec3{0, 0, kDepth});
  const int32 node = AddNode(file, "Banner", root, mesh);
  Key(file, node, 0, TVec3{0, 60 + dropFrom, kDepth}, 0.2f);
  Key(file, node, 28, TVec3{0, 50, kDepth}, 1.12f);
  Key(file, node, 40, TVec3{0, 60, kDepth}, 1.0f);
  return WriteScene(data / sceneName, file);
}

// The card of the recruit dialog: the planet under the night sky, cut by the
// Bad Guy's red laser from his ship at the upper right, and Professor Dodir
// carried off in a bubble under the ship. Everything sits above the dialog
// box, which covers the lower two fifths of the screen. The faces are the dialog's own
// portraits, so the card and the dialog show the same people.
void PaintShipAndBeam(TPicture& card) {
  // The beam: from under the ship to the planet's limb, a hot core in a
  // wide red glow.
  const float x0 = 760.0f, y0 = 170.0f, x1 = 282.0f, y1 = 284.0f;
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  for (int32 y = 0; y < card.height; ++y) {
    for (int32 x = 0; x < card.width; ++x) {
      const float t = ((float(x) - x0) * dx + (float(y) - y0) * dy) / (length * length);
      if (t < 0.0f || t > 1.0f) {
        continue;
      }
      const float d = std::abs((float(x) - x0) * dy - (float(y) - y0) * dx) / length;
      card.Over(x, y, TRgba{1.0f, 0.15f, 0.1f, 1}, 0.55f * std::exp(-d * d / 120.0f));
      card.Over(x, y, TRgba{1.0f, 0.85f, 0.7f, 1}, Clamp01(3.0f - d));
    }
  }
  // Where it strikes, the ground glows.
  for (int32 y = int32(y1) - 60; y < int32(y1) + 60; ++y) {
    for (int32 x = int32(x1) - 60; x < int32(x1) + 60; ++x) {
      const float d2 = (float(x) - x1) * (float(x) - x1) + (float(y) - y1) * (float(y) - y1);
      card.Over(x, y, TRgba{1.0f, 0.6f, 0.2f, 1}, 0.9f * std::exp(-d2 / 500.0f));
    }
  }
  // The ship: a dark saucer with a violet dome and a row of lights.
  const float cx = 800.0f, cy = 130.0f;
  for (int32 y = 40; y < 200; ++y) {
    for (int32 x = 620; x < 980; ++x) {
      const float hx = (float(x) - cx) / 170.0f, hy = (float(y) - cy) / 38.0f;
      const float hull = hx * hx + hy * hy;
      if (hull < 1.0f) {
        const float shade = 0.18f + 0.25f * Clamp01(-hy + 0.3f);
        card.Over(x, y, TRgba{shade, shade * 0.9f, shade * 1.2f, 1}, Clamp01((1.0f - hull) * 30.0f));
      }
      const float ux = (float(x) - cx) / 80.0f, uy = (float(y) - (cy - 20.0f)) / 70.0f;
      if (uy < 0.0f && ux * ux + uy * uy < 1.0f) {
        card.Over(x, y, TRgba{0.45f, 0.25f, 0.7f, 1}, 0.85f);
      }
    }
  }
  for (int32 i = 0; i < 7; ++i) {
    const float lx = cx - 120.0f + 40.0f * float(i), ly = cy + 14.0f;
    for (int32 y = int32(ly) - 6; y <= int32(ly) + 6; ++y) {
      for (int32 x = int32(lx) - 6; x <= int32(lx) + 6; ++x) {
        const float d = std::sqrt((float(x) - lx) * (float(x) - lx) + (float(y) - ly) * (float(y) - ly));
        card.Over(x, y, TRgba{1.0f, 0.9f, 0.3f, 1}, Clamp01(5.0f - d));
      }
    }
  }
  // The bubble that holds the Professor, hanging under the ship.
  const float bx = 560.0f, by = 360.0f, br = 78.0f;
  for (int32 y = int32(by - br) - 2; y <= int32(by + br) + 2; ++y) {
    for (int32 x = int32(bx - br) - 2; x <= int32(bx + br) + 2; ++x) {
      const float d = std::sqrt((float(x) - bx) * (float(x) - bx) + (float(y) - by) * (float(y) - by));
      card.Over(x, y, TRgba{0.5f, 0.9f, 1.0f, 1}, d < br ? 0.18f + 0.5f * Smooth(br - 10.0f, br, d) : Clamp01(br + 1.5f - d));
    }
  }
}

// The recruit card: the title's sky and planet, with the ship and its beam.
TPicture PaintRecruitCard(const TPicture& sky, const TPicture& planet) {
  TPicture card = sky;
  for (int32 y = 0; y < planet.height; ++y) {
    for (int32 x = 0; x < planet.width; ++x) {
      const TRgba& p = planet.pixels[size_t(y * planet.width + x)];
      card.Over(x - 106, y + 64, TRgba{p.r, p.g, p.b, 1}, p.a);
    }
  }
  PaintShipAndBeam(card);
  return card;
}

// A portrait of the dialog's face atlas: one material a face, since the
// atlas cell is a material parameter.
int32 AddFaceMesh(TSceneFile& file, const char* name, int32 speaker, int32 column, float half) {
  TSceneFileMaterial& material = file.materials.AppendNew();
  material.name = (std::string("recruit-face-") + name).c_str();
  material.effect = "dialog-face.fx";
  material.AddTexture("Sampler_Faces", "DialogFaces.dds");
  material.AddParameter("FaceCell", 0.25f * float(column), 0.25f * float(speaker), 0.0f, 0.0f);
  return AddQuadMesh(file, name, file.materials.Count() - 1, half, half, 0.25f);
}

// "menuHero.sce": the card shown behind the recruit dialog, seen by its own
// camera as the 800 x 600 interface space; the dialog box covers the lower
// part, so the story sits in the upper two thirds.
bool WriteMenuHero(const fs::path& data, const TPicture& sky, const TPicture& planet) {
  if (!databuild::WriteDds(data / "RecruitCard.dds", 1024, 768, PaintRecruitCard(sky, planet).Argb())) {
    return false;
  }
  TSceneFile file;
  const int32 cardMaterial = AddMaterial(file, "recruit-card", "diffuse-quad.fx", "RecruitCard.dds");
  const int32 cardMesh = AddQuadMesh(file, "Card", cardMaterial, 400.0f, 300.0f);
  // Speakers: 1 the Professor, 3 the Bad Guy; column 1 has the eyes open
  // and the mouth open.
  const int32 professorMesh = AddFaceMesh(file, "Professor", 1, 1, 44.0f);
  const int32 badGuyMesh = AddFaceMesh(file, "BadGuy", 3, 0, 40.0f);
  const int32 root = AddNode(file, "ROOT", -1, -1);
  file.nodes[root].tracks.positionKeys.Append({0, TVec3{0, 0, 0}});
  AddCamera(file, root, "RecruitCamera", TVec3{0, 0, -1000}, TVec3{0, 0, 0});
  const int32 card = AddNode(file, "Card", root, cardMesh);
  Key(file, card, 0, TVec3{0, 0, 0}, 1.0f);
  // Card pixels (1024 x 768) to interface units: x * 800/1024 - 400,
  // 300 - y * 600/768. The bubble is at card (560, 360), the dome at
  // (800, 82).
  const int32 professor = AddNode(file, "Professor", root, professorMesh);
  Key(file, professor, 0, TVec3{560.0f * 0.78125f - 400.0f, 300.0f - 360.0f * 0.78125f, -1.0f}, 1.0f);
  const int32 badGuy = AddNode(file, "BadGuy", root, badGuyMesh);
  Key(file, badGuy, 0, TVec3{800.0f * 0.78125f - 400.0f, 300.0f - 82.0f * 0.78125f, -1.0f}, 1.0f);
  return WriteScene(data / "menuHero.sce", file);
}

bool WriteTitleScenes(const fs::path& data) {
  // The title and the recruit card share their sky and planet.
  const TPicture sky = PaintSky();
  const TPicture planet = PaintPlanet();
  bool ok = WriteTitle(data, sky, planet);
  ok &= WriteLevelEnd(data, "levelComplete.sce", "LevelCompleteBanner.dds", "WELL DONE!", TRgba{1.0f, 0.95f, 0.6f, 1},
                      TRgba{1.0f, 0.6f, 0.15f, 1}, 0.0f);
  ok &= WriteLevelEnd(data, "levelFailed.sce", "LevelFailedBanner.dds", "TRY AGAIN", TRgba{1.0f, 0.6f, 0.55f, 1},
                      TRgba{0.8f, 0.15f, 0.2f, 1}, 260.0f);
  ok &= WriteMenuHero(data, sky, planet);
  return ok;
}

const databuild::TGeneratorRegistration kRegistration("titleScenes", &WriteTitleScenes);

}  // namespace
