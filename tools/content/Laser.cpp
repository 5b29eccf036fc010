// The laser intro and the HUD:
//
//   "laser.sce"        the beam that cuts the platforms out of the page: a
//                      white-hot core in a red glow rising from its origin
//                      (where it meets the page) 400 units into the sky, and
//                      a splash of light on the page around that point;
//   "spaceLaser.sce"   the view from space before the cut, 90 frames at 30 a
//                      second: a planet under the stars, the laser station
//                      above its pole charging and firing, and the camera
//                      closing in on the point the beam strikes;
//   "HudIcons.dds"     the HUD's 4 x 2 atlas: heart, star and butterfly,
//                      filled in the upper row and empty in the lower.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/Quaternion.h"
#include "media/SceneWriter.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"
#include "tools/content/SceneKit.h"

namespace databuild {

namespace {

namespace fs = std::filesystem;

constexpr float kPi = std::numbers::pi_v<float>;

uint32 Argb(int a, int r, int g, int b) { return uint32(a) << 24 | uint32(r) << 16 | uint32(g) << 8 | uint32(b); }


// An open tube around the y axis from y0 to y1, its colour changing along it.
void AddTube(TMeshBuilder& b, int32 sides, float y0, float y1, float radius, uint32 colour0, uint32 colour1) {
  std::vector<uint16> low;
  std::vector<uint16> high;
  for (int32 i = 0; i < sides; ++i) {
    const float a = 2.0f * kPi * float(i) / float(sides);
    const TVec3 n{std::cos(a), 0.0f, std::sin(a)};
    low.push_back(b.Vertex(TVec3{radius * n.x, y0, radius * n.z}, n, colour0));
    high.push_back(b.Vertex(TVec3{radius * n.x, y1, radius * n.z}, n, colour1));
  }
  for (int32 i = 0; i < sides; ++i) {
    const int32 j = (i + 1) % sides;
    const float a = 2.0f * kPi * (float(i) + 0.5f) / float(sides);
    b.Quad(low[i], low[j], high[j], high[i], TVec3{std::cos(a), 0.0f, std::sin(a)});
  }
}

// A UV sphere; colourAt gives each vertex's colour from its unit normal.
template <typename TColourAt>
void AddSphere(TMeshBuilder& b, const TVec3& centre, float radius, int32 rings, int32 segments, TColourAt colourAt) {
  std::vector<uint16> grid;
  for (int32 r = 0; r <= rings; ++r) {
    const float polar = kPi * float(r) / float(rings);
    for (int32 s = 0; s <= segments; ++s) {
      const float azimuth = 2.0f * kPi * float(s) / float(segments);
      const TVec3 n{std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth)};
      grid.push_back(b.Vertex(centre + n * radius, n, colourAt(n)));
    }
  }
  for (int32 r = 0; r < rings; ++r) {
    for (int32 s = 0; s < segments; ++s) {
      const int32 a = r * (segments + 1) + s;
      const int32 c = a + segments + 1;
      const float polar = kPi * (float(r) + 0.5f) / float(rings);
      const float azimuth = 2.0f * kPi * (float(s) + 0.5f) / float(segments);
      const TVec3 out{std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth)};
      if (r > 0) {
        b.Triangle(grid[a], grid[a + 1], grid[c + 1], out);
      }
      if (r < rings - 1) {
        b.Triangle(grid[a], grid[c + 1], grid[c], out);
      }
    }
  }
}

// A flat disc facing up, its colour fading from the centre to the rim.
void AddDisc(TMeshBuilder& b, float y, float radius, int32 sides, uint32 centreColour, uint32 rimColour) {
  const TVec3 up{0.0f, 1.0f, 0.0f};
  const uint16 centre = b.Vertex(TVec3{0.0f, y, 0.0f}, up, centreColour);
  std::vector<uint16> rim;
  for (int32 i = 0; i < sides; ++i) {
    const float a = 2.0f * kPi * float(i) / float(sides);
    rim.push_back(b.Vertex(TVec3{radius * std::cos(a), y, radius * std::sin(a)}, up, rimColour));
  }
  for (int32 i = 0; i < sides; ++i) {
    b.Triangle(centre, rim[i], rim[(i + 1) % sides], up);
  }
}

// A box between two corners, lit faces facing out.
void AddBox(TMeshBuilder& b, const TVec3& lo, const TVec3& hi, uint32 colour) {
  const TVec3 centre = (lo + hi) * 0.5f;
  const TVec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int32 axis = 0; axis < 3; ++axis) {
    for (int32 side = -1; side <= 1; side += 2) {
      const TVec3 n = axes[axis] * float(side);
      const TVec3 u = axes[(axis + 1) % 3];
      const TVec3 v = axes[(axis + 2) % 3];
      const TVec3 half = (hi - lo) * 0.5f;
      const float hn = axis == 0 ? half.x : (axis == 1 ? half.y : half.z);
      const float hu = axis == 0 ? half.y : (axis == 1 ? half.z : half.x);
      const float hv = axis == 0 ? half.z : (axis == 1 ? half.x : half.y);
      const TVec3 c = centre + n * hn;
      const uint16 p0 = b.Vertex(c - u * hu - v * hv, n, colour);
      const uint16 p1 = b.Vertex(c + u * hu - v * hv, n, colour);
      const uint16 p2 = b.Vertex(c + u * hu + v * hv, n, colour);
      const uint16 p3 = b.Vertex(c - u * hu + v * hv, n, colour);
      b.Quad(p0, p1, p2, p3, n);
    }
  }
}

TSceneFileNode& AddNode(TSceneFile& file, const char* name, int32 parent, int32 mesh, const TVec3& position = {}) {
  TSceneFileNode& node = file.nodes.AppendNew();
  node.name = name;
  node.parent = parent;
  node.mesh = mesh;
  if (position.x != 0.0f || position.y != 0.0f || position.z != 0.0f) {
    node.tracks.positionKeys.AppendNew().value = position;
  }
  return node;
}

void AddKey(TArray<TVectorKey>& keys, int32 frame, const TVec3& value) {
  TVectorKey& key = keys.AppendNew();
  key.time = uint32(frame) * 256u;
  key.value = value;
}

TSceneFileMaterial& AddGlowMaterial(TSceneFile& file, const char* name, float rim) {
  TSceneFileMaterial& m = file.materials.AppendNew();
  m.name = name;
  m.effect = "laser-glow.fx";
  m.AddParameter("Rim", rim, 0.0f, 0.0f, 0.0f);
  return m;
}

bool Save(const TSceneFile& file, const fs::path& path) {
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  return WriteBytes(path, bytes.Data(), size_t(bytes.Count()));
}

// The beam in world units at unit width; the intro scales x and z by the
// width (0.25..1.5) and places the origin where the beam meets the page.
bool WriteLaser(const fs::path& data) {
  TSceneFile file;
  AddGlowMaterial(file, "laser-beam", 0.0f);

  TMeshBuilder beam("Beam", 0);
  constexpr float kTop = 400.0f;
  // The hot core, the red glow around it and a wide faint halo; each fades
  // toward the sky so the beam seems to come from far away.
  AddTube(beam, 12, 0.0f, kTop, 0.35f, Argb(255, 255, 250, 235), Argb(90, 255, 220, 200));
  AddTube(beam, 16, 0.0f, kTop, 0.9f, Argb(255, 255, 60, 30), Argb(60, 255, 40, 30));
  AddTube(beam, 16, 0.0f, kTop * 0.5f, 1.8f, Argb(110, 255, 40, 10), Argb(0, 255, 40, 10));
  // Where it strikes: a splash of light on the page.
  AddDisc(beam, 0.08f, 3.5f, 24, Argb(255, 255, 230, 170), Argb(0, 255, 80, 20));
  file.meshes.Append(beam.Finish());

  AddNode(file, "ROOT", -1, -1);
  AddNode(file, "Beam", 0, 0);
  return Save(file, data / "laser.sce");
}

// Smooth value noise on the unit sphere, for the planet's continents.
float Noise3(const TVec3& p) {
  return std::sin(p.x * 3.1f + 1.3f) * std::sin(p.y * 2.7f + 0.4f) * std::sin(p.z * 3.3f + 2.1f) +
         0.5f * std::sin(p.x * 7.3f + p.z * 2.0f) * std::sin(p.y * 6.1f - p.x * 1.7f) +
         0.25f * std::sin(p.z * 13.0f + p.y * 4.0f) * std::sin(p.x * 11.0f);
}

uint32 PlanetColour(const TVec3& n) {
  const float land = Noise3(n);
  if (std::abs(n.y) > 0.86f + 0.05f * land) {
    return Argb(255, 236, 242, 248);  // ice caps
  }
  if (land > 0.12f) {
    const float t = std::clamp((land - 0.12f) * 2.0f, 0.0f, 1.0f);
    return Argb(255, int(80 + 70 * t), int(150 - 10 * t), int(70 + 20 * t));
  }
  const float deep = std::clamp(-land, 0.0f, 1.0f);
  return Argb(255, int(40 - 20 * deep), int(100 - 40 * deep), int(200 - 40 * deep));
}

// Space units: the planet has radius 60 at the origin; the station floats
// above its north pole and fires straight down. Frames 0..90 at 30 a second.
constexpr float kPlanetRadius = 60.0f;
constexpr float kMuzzleY = 126.0f;
constexpr int32 kLastFrame = 90;

bool WriteSpaceLaser(const fs::path& data) {
  TSceneFile file;
  // 0 lit hull, 1 glow (beam, charge, stars), 2 halo (atmosphere)
  TSceneFileMaterial& hull = file.materials.AppendNew();
  hull.name = "space-hull";
  hull.effect = "diffuse.fx";
  AddGlowMaterial(file, "space-glow", 0.0f);
  AddGlowMaterial(file, "space-halo", 1.0f);

  // 0: the planet.
  TMeshBuilder planet("Planet", 0);
  AddSphere(planet, TVec3{}, kPlanetRadius, 40, 64, PlanetColour);
  file.meshes.Append(planet.Finish());

  // 1: its atmosphere, a halo just above the surface.
  TMeshBuilder atmosphere("Atmosphere", 2);
  AddSphere(atmosphere, TVec3{}, kPlanetRadius * 1.04f, 24, 48,
            [](const TVec3&) { return Argb(255, 90, 160, 255); });
  file.meshes.Append(atmosphere.Finish());

  // 2: the stars, small glowing diamonds on a far shell, the same every build.
  TMeshBuilder stars("Stars", 1);
  uint32 seed = 12345u;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  for (int32 i = 0; i < 700; ++i) {
    const float z = next() * 2.0f - 1.0f;
    const float a = next() * 2.0f * kPi;
    const float r = std::sqrt(1.0f - z * z);
    const TVec3 n{r * std::cos(a), z, r * std::sin(a)};
    const TVec3 centre = n * 1400.0f;
    TVec3 u = Vec3Cross(n, std::abs(n.y) < 0.9f ? TVec3{0, 1, 0} : TVec3{1, 0, 0});
    Vec3Normalize(u);
    const TVec3 v = Vec3Cross(n, u);
    const float size = 1.5f + 3.0f * next() * next();
    const int bright = 150 + int(105.0f * next());
    const uint32 colour = Argb(255, bright, bright, std::min(255, bright + 30));
    const TVec3 inward = -n;
    const uint16 p0 = stars.Vertex(centre + u * size, inward, colour);
    const uint16 p1 = stars.Vertex(centre + v * size, inward, colour);
    const uint16 p2 = stars.Vertex(centre - u * size, inward, colour);
    const uint16 p3 = stars.Vertex(centre - v * size, inward, colour);
    stars.Quad(p0, p1, p2, p3, inward);
  }
  file.meshes.Append(stars.Finish());

  // 3: the station: a hull, two solar wings and the emitter cone pointing
  // down at the planet, around its own origin (the muzzle 14 below it).
  TMeshBuilder station("Station", 0);
  AddBox(station, TVec3{-4.0f, -4.0f, -4.0f}, TVec3{4.0f, 6.0f, 4.0f}, Argb(255, 170, 172, 180));
  AddBox(station, TVec3{-22.0f, 0.2f, -3.0f}, TVec3{-5.0f, 0.8f, 3.0f}, Argb(255, 40, 70, 160));
  AddBox(station, TVec3{5.0f, 0.2f, -3.0f}, TVec3{22.0f, 0.8f, 3.0f}, Argb(255, 40, 70, 160));
  AddBox(station, TVec3{-2.5f, -10.0f, -2.5f}, TVec3{2.5f, -4.0f, 2.5f}, Argb(255, 120, 120, 130));
  AddBox(station, TVec3{-1.2f, -14.0f, -1.2f}, TVec3{1.2f, -10.0f, 1.2f}, Argb(255, 200, 80, 50));
  file.meshes.Append(station.Finish());

  // 4: the charge gathering at the muzzle.
  TMeshBuilder charge("Charge", 1);
  AddSphere(charge, TVec3{}, 3.0f, 10, 16, [](const TVec3&) { return Argb(255, 255, 160, 90); });
  file.meshes.Append(charge.Finish());

  // 5: the beam from the muzzle down to the surface (unit length: the node's
  // y scale stretches it as it fires).
  const float beamLength = kMuzzleY - kPlanetRadius;
  TMeshBuilder beam("Beam", 1);
  AddTube(beam, 12, -beamLength, 0.0f, 0.5f, Argb(255, 255, 245, 230), Argb(255, 255, 245, 230));
  AddTube(beam, 16, -beamLength, 0.0f, 1.4f, Argb(255, 255, 60, 30), Argb(255, 255, 80, 40));
  file.meshes.Append(beam.Finish());

  // 6: the flash where the beam strikes.
  TMeshBuilder impact("Impact", 1);
  AddSphere(impact, TVec3{}, 4.0f, 10, 16, [](const TVec3&) { return Argb(255, 255, 200, 120); });
  AddDisc(impact, 0.3f, 14.0f, 32, Argb(255, 255, 150, 60), Argb(0, 255, 60, 20));
  file.meshes.Append(impact.Finish());

  const int32 root = 0;
  AddNode(file, "ROOT", -1, -1);
  TSceneFileNode& planetNode = AddNode(file, "Planet", root, 0);
  // The planet turns a little while we watch.
  for (int32 k = 0; k <= 1; ++k) {
    TRotationKey& key = planetNode.tracks.rotationKeys.AppendNew();
    key.time = uint32(k * kLastFrame) * 256u;
    key.value = QuaternionFromYawPitchRoll(0.25f * float(k), 0.0f, 0.0f);
  }
  AddNode(file, "Atmosphere", root, 1);
  AddNode(file, "Stars", root, 2);
  TSceneFileNode& stationNode = AddNode(file, "Station", root, 3);
  // The station drifts into place over the pole.
  AddKey(stationNode.tracks.positionKeys, 0, TVec3{-6.0f, kMuzzleY + 18.0f, 4.0f});
  AddKey(stationNode.tracks.positionKeys, 24, TVec3{0.0f, kMuzzleY + 14.0f, 0.0f});
  TSceneFileNode& chargeNode = AddNode(file, "Charge", root, 4, TVec3{0.0f, kMuzzleY, 0.0f});
  AddKey(chargeNode.tracks.scaleKeys, 0, TVec3{0.01f, 0.01f, 0.01f});
  AddKey(chargeNode.tracks.scaleKeys, 24, TVec3{0.05f, 0.05f, 0.05f});
  AddKey(chargeNode.tracks.scaleKeys, 34, TVec3{1.0f, 1.0f, 1.0f});
  AddKey(chargeNode.tracks.scaleKeys, 38, TVec3{1.8f, 1.8f, 1.8f});
  AddKey(chargeNode.tracks.scaleKeys, kLastFrame, TVec3{1.2f, 1.2f, 1.2f});
  TSceneFileNode& beamNode = AddNode(file, "Beam", root, 5, TVec3{0.0f, kMuzzleY, 0.0f});
  AddKey(beamNode.tracks.scaleKeys, 0, TVec3{0.2f, 0.001f, 0.2f});
  AddKey(beamNode.tracks.scaleKeys, 36, TVec3{0.2f, 0.001f, 0.2f});
  AddKey(beamNode.tracks.scaleKeys, 42, TVec3{1.0f, 1.0f, 1.0f});
  AddKey(beamNode.tracks.scaleKeys, 60, TVec3{1.3f, 1.0f, 1.3f});
  AddKey(beamNode.tracks.scaleKeys, kLastFrame, TVec3{1.0f, 1.0f, 1.0f});
  TSceneFileNode& impactNode = AddNode(file, "Impact", root, 6, TVec3{0.0f, kPlanetRadius, 0.0f});
  AddKey(impactNode.tracks.scaleKeys, 0, TVec3{0.001f, 0.001f, 0.001f});
  AddKey(impactNode.tracks.scaleKeys, 41, TVec3{0.001f, 0.001f, 0.001f});
  AddKey(impactNode.tracks.scaleKeys, 47, TVec3{1.4f, 1.4f, 1.4f});
  AddKey(impactNode.tracks.scaleKeys, 60, TVec3{1.0f, 1.0f, 1.0f});
  AddKey(impactNode.tracks.scaleKeys, kLastFrame, TVec3{1.2f, 1.2f, 1.2f});

  // The camera: from far out, where the planet and station fill the view,
  // it closes in on the strike point, ending above the page the level's
  // intro camera looks down on.
  TSceneFileNode& cameraNode = AddNode(file, "Camera", root, -1);
  AddKey(cameraNode.tracks.positionKeys, 0, TVec3{40.0f, 150.0f, -330.0f});
  AddKey(cameraNode.tracks.positionKeys, 40, TVec3{20.0f, 130.0f, -190.0f});
  AddKey(cameraNode.tracks.positionKeys, kLastFrame, TVec3{0.0f, 105.0f, -38.0f});
  TSceneFileNode& targetNode = AddNode(file, "CameraTarget", root, -1);
  AddKey(targetNode.tracks.positionKeys, 0, TVec3{0.0f, 60.0f, 0.0f});
  AddKey(targetNode.tracks.positionKeys, 40, TVec3{0.0f, 90.0f, 0.0f});
  // The station stays in view while it fires, then the camera drops to the
  // strike point.
  AddKey(targetNode.tracks.positionKeys, 60, TVec3{0.0f, 95.0f, 0.0f});
  AddKey(targetNode.tracks.positionKeys, kLastFrame, TVec3{0.0f, kPlanetRadius, 0.0f});
  TSceneFileCamera& camera = file.cameras.AppendNew();
  camera.name = "SpaceCamera";
  camera.node = file.nodes.Count() - 2;
  camera.target = file.nodes.Count() - 1;
  camera.nearPlane = 1.0f;
  camera.farPlane = 2000.0f;
  // Stored twice the vertical angle: 50 degrees.
  camera.fovKeys.AppendNew().value = 100.0f * kPi / 180.0f;
  return Save(file, data / "spaceLaser.sce");
}

// ---- HudIcons.dds ---------------------------------------------------------

constexpr int32 kCell = 64;
constexpr int32 kSuper = 4;  // samples per pixel side
constexpr int32 kHi = kCell * kSuper;

// The shapes in cell coordinates -1..1, y up.
bool InHeart(float x, float y) {
  // The classic heart curve, scaled to fill the cell.
  const float sx = x * 1.25f;
  const float sy = y * 1.3f + 0.2f;
  const float q = sx * sx + sy * sy - 1.0f;
  return q * q * q - sx * sx * sy * sy * sy <= 0.0f;
}

bool InStar(float x, float y) {
  // Five points, the top one up: inside when the point lies inside the
  // star's polygon (even-odd over its ten corners).
  float cx[10];
  float cy[10];
  for (int32 i = 0; i < 10; ++i) {
    const float a = kPi * 0.5f + float(i) * kPi / 5.0f;
    const float r = (i % 2 == 0) ? 0.95f : 0.42f;
    cx[i] = r * std::cos(a);
    cy[i] = r * std::sin(a) - 0.05f;
  }
  bool inside = false;
  for (int32 i = 0, j = 9; i < 10; j = i++) {
    if ((cy[i] > y) != (cy[j] > y) && x < (cx[j] - cx[i]) * (y - cy[i]) / (cy[j] - cy[i]) + cx[i]) {
      inside = !inside;
    }
  }
  return inside;
}

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float dx = x - cx;
  const float dy = y - cy;
  const float u = (dx * c + dy * s) / rx;
  const float v = (-dx * s + dy * c) / ry;
  return u * u + v * v <= 1.0f;
}

bool InButterfly(float x, float y) {
  const float ax = std::abs(x);  // symmetric
  // Upper and lower wings on each side, joined at the body.
  return InEllipse(ax, y, 0.45f, 0.3f, 0.42f, 0.5f, -0.5f) || InEllipse(ax, y, 0.38f, -0.42f, 0.3f, 0.36f, 0.6f) ||
         InEllipse(ax, y, 0.12f, -0.05f, 0.2f, 0.32f, 0.0f) || InEllipse(x, y, 0.0f, 0.0f, 0.09f, 0.7f, 0.0f);
}

using TShape = bool (*)(float, float);

// Coverage of a cell's shape at high resolution; 1 inside.
std::vector<uint8> ShapeMask(TShape shape) {
  std::vector<uint8> mask(kHi * kHi);
  for (int32 y = 0; y < kHi; ++y) {
    for (int32 x = 0; x < kHi; ++x) {
      const float fx = (float(x) + 0.5f) / float(kHi) * 2.0f - 1.0f;
      const float fy = 1.0f - (float(y) + 0.5f) / float(kHi) * 2.0f;
      mask[y * kHi + x] = shape(fx * 1.08f, fy * 1.08f) ? 1 : 0;
    }
  }
  return mask;
}

// 1 for samples inside the shape within `width` samples of its edge.
std::vector<uint8> EdgeBand(const std::vector<uint8>& mask, int32 width) {
  std::vector<uint8> band(mask.size());
  for (int32 y = 0; y < kHi; ++y) {
    for (int32 x = 0; x < kHi; ++x) {
      if (mask[y * kHi + x] == 0) {
        continue;
      }
      bool edge = false;
      for (int32 dy = -width; dy <= width && !edge; ++dy) {
        for (int32 dx = -width; dx <= width && !edge; ++dx) {
          if (dx * dx + dy * dy > width * width) {
            continue;
          }
          const int32 sx = x + dx;
          const int32 sy = y + dy;
          edge = sx < 0 || sy < 0 || sx >= kHi || sy >= kHi || mask[sy * kHi + sx] == 0;
        }
      }
      band[y * kHi + x] = edge ? 1 : 0;
    }
  }
  return band;
}

struct TIconColours {
  float light[3];  // the top of a filled icon
  float dark[3];   // its bottom
  float rim[3];    // its outline
};

// Writes one filled and one empty cell of a shape into the atlas.
void PaintIcon(std::vector<uint32>& atlas, int32 atlasWidth, int32 column, TShape shape, const TIconColours& c) {
  const std::vector<uint8> mask = ShapeMask(shape);
  const std::vector<uint8> band = EdgeBand(mask, 3 * kSuper);
  for (int32 row = 0; row < 2; ++row) {
    const bool empty = row == 1;
    for (int32 py = 0; py < kCell; ++py) {
      for (int32 px = 0; px < kCell; ++px) {
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        for (int32 sy = 0; sy < kSuper; ++sy) {
          for (int32 sx = 0; sx < kSuper; ++sx) {
            const int32 i = (py * kSuper + sy) * kHi + px * kSuper + sx;
            if (mask[i] == 0) {
              continue;
            }
            const float t = float(py * kSuper + sy) / float(kHi);  // 0 top, 1 bottom
            float col[3];
            float alpha = 1.0f;
            for (int32 k = 0; k < 3; ++k) {
              if (band[i] != 0) {
                col[k] = empty ? 0.25f : c.rim[k];
              } else if (empty) {
                col[k] = 0.55f;
              } else {
                // A shine toward the upper left.
                col[k] = c.light[k] + (c.dark[k] - c.light[k]) * t;
              }
            }
            if (empty && band[i] == 0) {
              alpha = 0.35f;
            } else if (empty) {
              alpha = 0.85f;
            }
            r += col[0] * alpha;
            g += col[1] * alpha;
            b += col[2] * alpha;
            a += alpha;
          }
        }
        const float n = float(kSuper * kSuper);
        // Colour un-premultiplied by the covered alpha, so edges keep their hue.
        const float inv = a > 0.0f ? 1.0f / a : 0.0f;
        const int32 ox = column * kCell + px;
        const int32 oy = row * kCell + py;
        atlas[oy * atlasWidth + ox] = Argb(int(std::lround(a / n * 255.0f)), int(std::lround(r * inv * 255.0f)),
                                           int(std::lround(g * inv * 255.0f)), int(std::lround(b * inv * 255.0f)));
      }
    }
  }
}

bool WriteHudIcons(const fs::path& data) {
  constexpr int32 kWidth = 4 * kCell;
  constexpr int32 kHeight = 2 * kCell;
  std::vector<uint32> atlas(kWidth * kHeight, 0u);
  PaintIcon(atlas, kWidth, 0, InHeart, {{1.0f, 0.45f, 0.45f}, {0.75f, 0.05f, 0.1f}, {0.35f, 0.0f, 0.05f}});
  PaintIcon(atlas, kWidth, 1, InStar, {{1.0f, 0.95f, 0.55f}, {0.95f, 0.65f, 0.05f}, {0.5f, 0.3f, 0.0f}});
  PaintIcon(atlas, kWidth, 2, InButterfly, {{0.75f, 0.6f, 1.0f}, {0.35f, 0.25f, 0.85f}, {0.15f, 0.05f, 0.35f}});
  return WriteDds(data / "HudIcons.dds", kWidth, kHeight, atlas);
}

bool WriteLaserContent(const fs::path& data) {
  const bool laser = WriteLaser(data);
  const bool space = WriteSpaceLaser(data);
  const bool hud = WriteHudIcons(data);
  return laser && space && hud;
}

const TGeneratorRegistration g_registration("laser", WriteLaserContent);

}  // namespace

}  // namespace databuild
