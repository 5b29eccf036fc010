// The level's surroundings:
//
//   "planet.sce"           the planet the page lies on: the platform, ground
//                          and underground materials, a paper-coloured border
//                          around the page that takes the ground shadow,
//                          rolling terrain beyond it, an invisible floor and
//                          fence that keep bodies in the world, and the camera
//                          of the laser intro framing the page;
//   "column.sce"           the column under every platform: a long steel
//                          "Pole" hanging down from its origin and a "Base"
//                          pedestal;
//   "groundShadowPost.sce" the four pass materials of the ground shadow.
//
// Planet units: the level places the scene with diag(2.4, 1, 2.4) raised by
// 0.1, so the page covers planet x -25..25 and z -30..30 at planet y -0.1.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "media/SceneWriter.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"
#include "tools/content/SceneKit.h"

namespace databuild {

namespace {

namespace fs = std::filesystem;

constexpr float kPi = std::numbers::pi_v<float>;
// Planet y of world y 0.
constexpr float kGroundY = -0.1f;
constexpr float kPageHalfX = 25.0f;
constexpr float kPageHalfZ = 30.0f;
// The paper border around the page, then terrain.
constexpr float kBorderHalfX = 40.0f;
constexpr float kBorderHalfZ = 50.0f;
constexpr float kTerrainHalf = 320.0f;
// The sky dome: beyond the terrain's corners (planet units across, world
// units up), inside the level camera's far plane of 1000 world units from
// anywhere on the page.
constexpr float kSkyRadius = 380.0f;
constexpr float kSkyHeight = 420.0f;

uint32 Argb(int r, int g, int b) { return 0xFF000000u | uint32(r) << 16 | uint32(g) << 8 | uint32(b); }

// The night sky of the game's space setting, as on the title card: deep blue
// overhead, violet toward the horizon, with a few hundred stars. Vertex
// colours only, so it costs the rasterizer no texture look-ups.
TSceneFileMesh SkyDome(int32 material) {
  TMeshBuilder sky("Sky", material);
  const int32 rings = 12;
  const int32 sides = 48;
  auto point = [](float elevation, float azimuth) {
    return TVec3{kSkyRadius * std::cos(elevation) * std::cos(azimuth), kSkyHeight * std::sin(elevation) - 40.0f,
                 kSkyRadius * std::cos(elevation) * std::sin(azimuth)};
  };
  auto colour = [](float elevation) {
    const float t = std::pow(std::clamp(elevation / (0.5f * kPi), 0.0f, 1.0f), 0.6f);
    auto mix = [t](float low, float high) { return int(255.0f * (low + (high - low) * t) + 0.5f); };
    return Argb(mix(0.27f, 0.02f), mix(0.14f, 0.03f), mix(0.42f, 0.12f));
  };
  TArray<uint16> ring;
  // From just below the horizon (the terrain's far edge hides it) to the top.
  for (int32 r = 0; r <= rings; ++r) {
    const float elevation = -0.1f + (0.5f * kPi + 0.1f) * float(r) / float(rings);
    for (int32 i = 0; i < sides; ++i) {
      const float azimuth = 2.0f * kPi * float(i) / float(sides);
      const TVec3 p = point(elevation, azimuth);
      ring.Append(sky.Vertex(p, TVec3{-p.x, -p.y, -p.z}, colour(elevation)));
    }
  }
  const TVec3 centre{0.0f, 0.0f, 0.0f};
  for (int32 r = 0; r < rings; ++r) {
    for (int32 i = 0; i < sides; ++i) {
      const int32 j = (i + 1) % sides;
      const TVec3 p = point(-0.1f + (0.5f * kPi + 0.1f) * (float(r) + 0.5f) / float(rings), 2.0f * kPi * (float(i) + 0.5f) / float(sides));
      const TVec3 inward = centre - p;
      sky.Quad(ring[r * sides + i], ring[r * sides + j], ring[(r + 1) * sides + j], ring[(r + 1) * sides + i], inward);
    }
  }
  // Stars: small triangles just inside the dome, more of them overhead.
  uint32 seed = 1217u;
  auto unit = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
  };
  for (int32 k = 0; k < 320; ++k) {
    const float elevation = 0.08f + std::asin(unit()) * 0.95f;
    const float azimuth = 2.0f * kPi * unit();
    const float bright = 0.45f + 0.55f * unit() * unit();
    const float size = 1.2f + 2.2f * bright;
    const TVec3 c = point(elevation, azimuth) * 0.99f;
    const TVec3 inward = centre - c;
    const int lightness = int(255.0f * bright);
    const uint32 tint = unit() < 0.3f ? Argb(lightness, lightness * 9 / 10, lightness * 3 / 4) : Argb(lightness * 9 / 10, lightness * 9 / 10, lightness);
    // A triangle across the dome's tangent plane, sized in world units: the
    // level stretches planet x and z by 2.4.
    const TVec3 east{-std::sin(azimuth), 0.0f, std::cos(azimuth)};
    TVec3 up = Vec3Cross(inward, east);
    Vec3Normalize(up);
    auto corner = [&](float alongUp, float alongEast) {
      const TVec3 offset = up * alongUp + east * alongEast;
      return sky.Vertex(c + TVec3{offset.x / 2.4f, offset.y, offset.z / 2.4f}, inward, tint);
    };
    const uint16 a = corner(size, 0.0f);
    const uint16 b = corner(-0.5f * size, 0.87f * size);
    const uint16 d = corner(-0.5f * size, -0.87f * size);
    sky.Triangle(a, b, d, inward);
  }
  return sky.Finish();
}


// A closed prism around the y axis between two heights, radius r0 at y0 and
// r1 at y1, with caps; smooth-shaded sides.
void AddPrism(TMeshBuilder& b, int32 sides, float y0, float r0, float y1, float r1, uint32 sideColour,
              uint32 capColour) {
  TArray<uint16> low;
  TArray<uint16> high;
  const float slope = (r0 - r1) / (y1 - y0);
  for (int32 i = 0; i < sides; ++i) {
    const float a = 2.0f * kPi * float(i) / float(sides);
    const float c = std::cos(a);
    const float s = std::sin(a);
    TVec3 n{c, slope, s};
    Vec3Normalize(n);
    low.Append(b.Vertex(TVec3{r0 * c, y0, r0 * s}, n, sideColour));
    high.Append(b.Vertex(TVec3{r1 * c, y1, r1 * s}, n, sideColour));
  }
  for (int32 i = 0; i < sides; ++i) {
    const int32 j = (i + 1) % sides;
    const float a = 2.0f * kPi * (float(i) + 0.5f) / float(sides);
    b.Quad(low[i], low[j], high[j], high[i], TVec3{std::cos(a), 0.0f, std::sin(a)});
  }
  for (int32 cap = 0; cap < 2; ++cap) {
    const float y = cap == 0 ? y0 : y1;
    const float r = cap == 0 ? r0 : r1;
    const TVec3 n{0.0f, cap == 0 ? -1.0f : 1.0f, 0.0f};
    const uint16 centre = b.Vertex(TVec3{0.0f, y, 0.0f}, n, capColour);
    TArray<uint16> rim;
    for (int32 i = 0; i < sides; ++i) {
      const float a = 2.0f * kPi * float(i) / float(sides);
      rim.Append(b.Vertex(TVec3{r * std::cos(a), y, r * std::sin(a)}, n, capColour));
    }
    for (int32 i = 0; i < sides; ++i) {
      b.Triangle(centre, rim[i], rim[(i + 1) % sides], n);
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

bool Save(const TSceneFile& file, const fs::path& path) {
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  return WriteBytes(path, bytes.Data(), size_t(bytes.Count()));
}

// The column: a steel pole hanging from its origin (it shows 0.5 above a
// platform's top) far enough down for the highest platform, with a collar at
// the top, and a squat concrete pedestal standing on a pit floor.
bool WriteColumn(const fs::path& data) {
  TSceneFile file;
  TSceneFileMaterial& steel = file.materials.AppendNew();
  steel.name = "column";
  steel.effect = "diffuse.fx";

  TMeshBuilder pole("Pole", 0);
  AddPrism(pole, 10, -130.0f, 0.55f, -0.15f, 0.55f, Argb(150, 160, 178), Argb(150, 160, 178));
  AddPrism(pole, 10, -0.15f, 0.85f, 0.0f, 0.7f, Argb(214, 120, 60), Argb(232, 150, 80));
  file.meshes.Append(pole.Finish());

  TMeshBuilder base("Base", 0);
  AddPrism(base, 10, 0.0f, 1.9f, 0.8f, 1.6f, Argb(128, 124, 118), Argb(150, 146, 140));
  AddPrism(base, 10, 0.8f, 1.1f, 2.2f, 0.85f, Argb(120, 118, 114), Argb(140, 138, 134));
  file.meshes.Append(base.Finish());

  const int32 root = 0;
  AddNode(file, "ROOT", -1, -1);
  AddNode(file, "Pole", root, 0);
  AddNode(file, "Base", root, 1);
  return Save(file, data / "column.sce");
}

// Terrain height beyond the border: flat at the border, rising into gentle
// hills further out.
float TerrainHeight(float x, float z) {
  const float outside = std::max(std::abs(x) - kBorderHalfX, std::abs(z) - kBorderHalfZ);
  const float rise = std::clamp(outside / 60.0f, 0.0f, 1.0f);
  const float hills = 3.0f * std::sin(x * 0.045f) * std::cos(z * 0.05f) + 2.0f * std::sin((x + z) * 0.09f) + 4.0f;
  return kGroundY + rise * rise * hills * std::clamp(outside / 20.0f, 0.0f, 1.0f) * 1.6f;
}

uint32 TerrainColour(float x, float z) {
  const float h = TerrainHeight(x, z);
  const float t = std::clamp(h / 10.0f, 0.0f, 1.0f);
  const float n = 0.5f + 0.5f * std::sin(x * 0.3f) * std::sin(z * 0.27f);
  return Argb(int(92 + 40 * t + 10 * n), int(150 + 20 * t + 12 * n), int(84 + 30 * t));
}

bool WritePlanet(const fs::path& data) {
  TSceneFile file;
  // 0: platform, 1: ground, 2: underground, 3: border, 4: terrain, 5: norender
  // Entries named "Sampler_Unused" hold placeholders only so that the slots
  // the code writes keep their numbers; the effects read none of them.
  TSceneFileMaterial& platform = file.materials.AppendNew();
  platform.name = "platform";
  platform.effect = "platform.fx";
  platform.AddTexture("Sampler_Unused", "White.dds");
  platform.AddTexture("Sampler_Page", "White.dds");
  platform.AddTexture("Sampler_Unused", "White.dds");
  platform.AddTexture("Sampler_PlatformShadow", "White.dds");
  platform.AddParameter("Glow", 0.0f, 0.0f, 0.0f, 0.0f);
  for (const char* name : {"ground", "underground"}) {
    TSceneFileMaterial& m = file.materials.AppendNew();
    m.name = name;
    m.effect = TString::Formatted("%s.fx", name);
    m.AddTexture("Sampler_Unused", "White.dds");
    m.AddTexture("Sampler_Page", "White.dds");
    m.AddTexture("Sampler_GroundShadow", "White.dds");
  }
  TSceneFileMaterial& border = file.materials.AppendNew();
  border.name = "ground-border";
  border.effect = "ground-border.fx";
  border.AddTexture("Sampler_Unused", "White.dds");
  border.AddTexture("Sampler_Unused", "White.dds");
  border.AddTexture("Sampler_GroundShadow", "White.dds");
  TSceneFileMaterial& terrain = file.materials.AppendNew();
  terrain.name = "terrain";
  terrain.effect = "terrain.fx";
  TSceneFileMaterial& hidden = file.materials.AppendNew();
  hidden.name = "norender";
  hidden.effect = "diffuse.fx";

  // The border: a paper-coloured frame around the page at ground height.
  TMeshBuilder frame("GroundBorder", 3);
  const TVec3 up{0.0f, 1.0f, 0.0f};
  const float inner[4][2] = {{-kPageHalfX, -kPageHalfZ}, {kPageHalfX, -kPageHalfZ}, {kPageHalfX, kPageHalfZ},
                             {-kPageHalfX, kPageHalfZ}};
  const float outer[4][2] = {{-kBorderHalfX, -kBorderHalfZ}, {kBorderHalfX, -kBorderHalfZ},
                             {kBorderHalfX, kBorderHalfZ}, {-kBorderHalfX, kBorderHalfZ}};
  uint16 in[4];
  uint16 out[4];
  for (int32 i = 0; i < 4; ++i) {
    // Colour red is 0 at the page's edge and 1 at the border's: the effect
    // fades the paper into grass.
    in[i] = frame.Vertex(TVec3{inner[i][0], kGroundY, inner[i][1]}, up, Argb(0, 0, 0));
    out[i] = frame.Vertex(TVec3{outer[i][0], kGroundY, outer[i][1]}, up, Argb(255, 0, 0));
  }
  for (int32 i = 0; i < 4; ++i) {
    const int32 j = (i + 1) % 4;
    frame.Quad(in[i], in[j], out[j], out[i], up);
  }
  file.meshes.Append(frame.Finish());

  // Terrain: a grid over the whole world without the page and the border.
  TMeshBuilder land("Terrain", 4);
  const int32 cells = 64;
  const float step = 2.0f * kTerrainHalf / float(cells);
  TArray<uint16> grid;
  for (int32 j = 0; j <= cells; ++j) {
    for (int32 i = 0; i <= cells; ++i) {
      const float x = -kTerrainHalf + step * float(i);
      const float z = -kTerrainHalf + step * float(j);
      // The border's edges lie on grid lines (multiples of the step).
      const float e = 0.5f;
      TVec3 n = Vec3Cross(TVec3{0.0f, TerrainHeight(x, z + e) - TerrainHeight(x, z - e), 2.0f * e},
                          TVec3{2.0f * e, TerrainHeight(x + e, z) - TerrainHeight(x - e, z), 0.0f});
      Vec3Normalize(n);
      grid.Append(land.Vertex(TVec3{x, TerrainHeight(x, z), z}, n, TerrainColour(x, z)));
    }
  }
  // The cells nearest the page first: the camera stands on the page, and a
  // software renderer skips shading what its depth test already hides only
  // when the nearer hills come first.
  struct TCell {
    float distance;
    int32 corner;
  };
  TArray<TCell> order;
  for (int32 j = 0; j < cells; ++j) {
    for (int32 i = 0; i < cells; ++i) {
      const float cx = -kTerrainHalf + step * (float(i) + 0.5f);
      const float cz = -kTerrainHalf + step * (float(j) + 0.5f);
      if (std::abs(cx) < kBorderHalfX && std::abs(cz) < kBorderHalfZ) {
        continue;
      }
      order.Append(TCell{cx * cx + cz * cz, j * (cells + 1) + i});
    }
  }
  std::stable_sort(order.begin(), order.end(), [](const TCell& p, const TCell& q) { return p.distance < q.distance; });
  for (const TCell& cell : order) {
    const int32 a = cell.corner;
    land.Quad(grid[a], grid[a + 1], grid[a + cells + 2], grid[a + cells + 1], up);
  }
  file.meshes.Append(land.Finish());

  // The floor and fence of the playable area: a floor ring from the page's
  // edge (the page has its own ground, with pits) out to a fence 40 world
  // units high just beyond the border, all facing inward and up.
  TMeshBuilder fence("GroundCollision", 5);
  const float fx = kBorderHalfX + 10.0f;
  const float fz = kBorderHalfZ + 10.0f;
  const float corners[4][2] = {{-fx, -fz}, {fx, -fz}, {fx, fz}, {-fx, fz}};
  uint16 pageCorner[4];
  uint16 floorCorner[4];
  uint16 topCorner[4];
  for (int32 i = 0; i < 4; ++i) {
    pageCorner[i] = fence.Vertex(TVec3{inner[i][0], kGroundY, inner[i][1]}, up, Argb(255, 255, 255));
    floorCorner[i] = fence.Vertex(TVec3{corners[i][0], kGroundY, corners[i][1]}, up, Argb(255, 255, 255));
    topCorner[i] = fence.Vertex(TVec3{corners[i][0], 40.0f, corners[i][1]}, up, Argb(255, 255, 255));
  }
  for (int32 i = 0; i < 4; ++i) {
    const int32 j = (i + 1) % 4;
    fence.Quad(pageCorner[i], pageCorner[j], floorCorner[j], floorCorner[i], up);
    const TVec3 inward{-(corners[i][0] + corners[j][0]), 0.0f, -(corners[i][1] + corners[j][1])};
    fence.Quad(floorCorner[i], floorCorner[j], topCorner[j], topCorner[i], inward);
  }
  file.meshes.Append(fence.Finish());

  TSceneFileMaterial& skyMaterial = file.materials.AppendNew();
  skyMaterial.name = "sky";
  skyMaterial.effect = "sky.fx";
  file.meshes.Append(SkyDome(file.materials.Count() - 1));

  AddNode(file, "ROOT", -1, -1);
  AddNode(file, "GroundBorder", 0, 0);
  AddNode(file, "Terrain", 0, 1);
  AddNode(file, "GroundCollision", 0, 2);
  // The intro camera: behind the page's bottom edge, high up, looking at the
  // page's centre. Planet units: 2.4 world units across, 1 up.
  AddNode(file, "IntroCamera", 0, -1, TVec3{0.0f, 95.0f, -46.0f});
  AddNode(file, "IntroTarget", 0, -1, TVec3{0.0f, 0.0f, -2.0f});
  TSceneFileCamera& camera = file.cameras.AppendNew();
  camera.name = "IntroCamera";
  camera.node = 4;
  camera.target = 5;
  camera.nearPlane = 1.0f;
  camera.farPlane = 2000.0f;
  // Stored twice the vertical angle: 60 degrees.
  camera.fovKeys.AppendNew().value = 2.0f * kPi / 3.0f;
  // Last, so the terrain is in the depth buffer before the sky is drawn.
  AddNode(file, "Sky", 0, 3);
  return Save(file, data / "planet.sce");
}

bool WriteGroundShadowPost(const fs::path& data) {
  TSceneFile file;
  const struct {
    const char* name;
    const char* effect;
    bool blur;
  } passes[] = {{"post-blur-x", "post-blur-x.fx", true},
                {"post-blur-y", "post-blur-y.fx", true},
                {"ground-shadow-combine", "post-shadow-combine.fx", false},
                {"ground-shadow-strengthen", "post-shadow-strengthen.fx", false}};
  for (const auto& pass : passes) {
    TSceneFileMaterial& m = file.materials.AppendNew();
    m.name = pass.name;
    m.effect = pass.effect;
    m.AddTexture("Sampler_First", "White.dds");
    if (pass.blur) {
      m.AddParameter("BlurStep", 1.0f, 0.0f, 0.0f, 0.0f);
    } else {
      m.AddTexture("Sampler_Second", "White.dds");
    }
  }
  // The ground's page: the paper of the page mask beside the ground shadow
  // at the same place, so the ground looks both up at once.
  TSceneFileMaterial& page = file.materials.AppendNew();
  page.name = "ground-page";
  page.effect = "post-ground-page.fx";
  page.AddTexture("Sampler_First", "White.dds");
  page.AddTexture("Sampler_Second", "White.dds");
  page.AddParameter("PageToShadowU", 0.0f, 0.0f, 0.0f, 0.0f);
  page.AddParameter("PageToShadowV", 0.0f, 0.0f, 0.0f, 0.0f);
  return Save(file, data / "groundShadowPost.sce");
}

bool WriteLevelSurroundings(const fs::path& data) {
  const bool column = WriteColumn(data);
  const bool planet = WritePlanet(data);
  const bool post = WriteGroundShadowPost(data);
  return column && planet && post;
}

const TGeneratorRegistration g_registration("planet", WriteLevelSurroundings);

}  // namespace

}  // namespace databuild
