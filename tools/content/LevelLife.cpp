// The level's moving things that are not drawn by the player:
//
//   "enemy.sce"     the spinning guard: a crimson top standing on its point,
//                   a dark dome with two angry eyes, and three blades around
//                   its waist that the spin turns into a whirl; origin at its
//                   feet, about 2 units tall (its body sphere of radius 1
//                   sits above the origin);
//   "elevator.sce"  "Piston": the lift's 7 x 7 column, its striped top at
//                   local y +1, reaching down to -59; "Base": the housing the
//                   column slides through, standing on the ground.
//
// Both in world units at scale 1. Neither needs key frames: the game spins
// the enemy and moves the piston itself.
#include <cmath>
#include <numbers>

#include "media/SceneWriter.h"
#include "tools/content/Generator.h"
#include "tools/content/SceneKit.h"

namespace databuild {

namespace {

namespace fs = std::filesystem;

constexpr float kPi = std::numbers::pi_v<float>;

uint32 Argb(int r, int g, int b) { return 0xFF000000u | uint32(r) << 16 | uint32(g) << 8 | uint32(b); }

// The scene kit's mesh builder with the solid shapes the level's props are
// made of.
class TShapeBuilder : public TMeshBuilder {
 public:
  using TMeshBuilder::TMeshBuilder;

  // A flat quad a-b-c-d (in order around it) facing along its normal.
  void FlatQuad(const TVec3& a, const TVec3& b, const TVec3& c, const TVec3& d, const TVec3& normal, uint32 colour) {
    const uint16 ia = Vertex(a, normal, colour);
    const uint16 ib = Vertex(b, normal, colour);
    const uint16 ic = Vertex(c, normal, colour);
    const uint16 id = Vertex(d, normal, colour);
    Triangle(ia, ib, ic, normal);
    Triangle(ia, ic, id, normal);
  }

  void FlatTriangle(const TVec3& a, const TVec3& b, const TVec3& c, const TVec3& normal, uint32 colour) {
    Triangle(Vertex(a, normal, colour), Vertex(b, normal, colour), Vertex(c, normal, colour), normal);
  }

  // An axis-aligned box; the top and the sides may differ in colour.
  void Box(const TVec3& lo, const TVec3& hi, uint32 side, uint32 top) {
    const TVec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    FlatQuad({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, y, top);
    FlatQuad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, -y, side);
    FlatQuad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, x, side);
    FlatQuad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, -x, side);
    FlatQuad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, z, side);
    FlatQuad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, -z, side);
  }

  // A surface of revolution about the vertical axis through centre, from a
  // profile of (radius, height) points listed from bottom to top; smooth
  // shaded, each ring in its own colour.
  void Lathe(const TVec3& centre, const TVec2* profile, const uint32* colours, int32 rings, int32 sides) {
    TArray<uint16> previous;
    for (int32 r = 0; r < rings; ++r) {
      // The normal of the profile at this ring, from its neighbours.
      const TVec2 below = profile[r > 0 ? r - 1 : r];
      const TVec2 above = profile[r + 1 < rings ? r + 1 : r];
      const float dr = above.x - below.x;
      const float dy = above.y - below.y;
      TArray<uint16> ring;
      for (int32 i = 0; i < sides; ++i) {
        const float a = 2.0f * kPi * float(i) / float(sides);
        const float c = std::cos(a);
        const float s = std::sin(a);
        TVec3 n{dy * c, -dr, dy * s};
        Vec3Normalize(n);
        ring.Append(Vertex(centre + TVec3{profile[r].x * c, profile[r].y, profile[r].x * s}, n, colours[r]));
      }
      if (r > 0) {
        for (int32 i = 0; i < sides; ++i) {
          const int32 j = (i + 1) % sides;
          const float a = 2.0f * kPi * (float(i) + 0.5f) / float(sides);
          const TVec3 out{std::cos(a) * dy, -dr, std::sin(a) * dy};
          Triangle(previous[i], previous[j], ring[j], out);
          Triangle(previous[i], ring[j], ring[i], out);
        }
      }
      previous = ring;
    }
  }

  // A small sphere.
  void Ball(const TVec3& centre, float radius, uint32 colour) {
    constexpr int32 kRings = 7;
    TVec2 profile[kRings];
    uint32 colours[kRings];
    for (int32 r = 0; r < kRings; ++r) {
      const float a = -kPi / 2.0f + kPi * float(r) / float(kRings - 1);
      profile[r] = TVec2{radius * std::cos(a) + (r == 0 || r == kRings - 1 ? 0.0001f : 0.0f), radius * std::sin(a)};
      colours[r] = colour;
    }
    Lathe(centre, profile, colours, kRings, 10);
  }
};

TSceneFileNode& AddNode(TSceneFile& file, const char* name, int32 parent, int32 mesh) {
  TSceneFileNode& node = file.nodes.AppendNew();
  node.name = name;
  node.parent = parent;
  node.mesh = mesh;
  return node;
}

TSceneFileMaterial& AddDiffuse(TSceneFile& file, const char* name) {
  TSceneFileMaterial& m = file.materials.AppendNew();
  m.name = name;
  m.effect = "diffuse.fx";
  return m;
}

bool WriteEnemy(const fs::path& data) {
  TSceneFile file;
  AddDiffuse(file, "enemy");

  // The top: a point at the feet widening to the waist, then a dark dome.
  TShapeBuilder body("Enemy", 0);
  // A repeated point starts a new colour with a hard edge.
  const uint32 crimson = Argb(236, 44, 52);
  const uint32 band = Argb(250, 196, 40);
  const uint32 dome = Argb(92, 30, 84);
  const TVec2 profile[] = {{0.05f, 0.0f}, {0.35f, 0.2f},  {0.8f, 0.55f}, {1.1f, 0.82f},  {1.1f, 0.82f},
                           {1.17f, 0.95f}, {1.05f, 1.1f}, {1.05f, 1.1f}, {0.95f, 1.4f}, {0.75f, 1.72f},
                           {0.42f, 1.95f}, {0.02f, 2.05f}};
  const uint32 colours[] = {Argb(170, 28, 40), crimson, crimson, crimson, band, band,
                            band,              dome,    dome,    dome,    dome, dome};
  constexpr int32 kRings = int32(sizeof(profile) / sizeof(profile[0]));
  body.Lathe(TVec3{}, profile, colours, kRings, 18);

  // Three blades around the waist, swept so the spin reads as a whirl.
  for (int32 i = 0; i < 3; ++i) {
    const float a = 2.0f * kPi * float(i) / 3.0f;
    const TVec3 out{std::cos(a), 0.0f, std::sin(a)};
    const TVec3 side{-out.z, 0.0f, out.x};
    const TVec3 root = out * 1.0f + TVec3{0.0f, 0.9f, 0.0f};
    const TVec3 tip = out * 1.75f + side * 0.45f + TVec3{0.0f, 0.95f, 0.0f};
    const TVec3 lead = root + side * 0.3f;
    const TVec3 trail = root - side * 0.3f;
    const uint32 steel = Argb(214, 220, 232);
    body.FlatTriangle(trail, lead, tip, TVec3{0, 1, 0}, steel);
    body.FlatTriangle(trail, lead, tip, TVec3{0, -1, 0}, Argb(140, 146, 160));
  }

  // Two eyes on the dome's front (-z, where the spin starts facing).
  for (int32 side = -1; side <= 1; side += 2) {
    const TVec3 eye{0.32f * float(side), 1.45f, -0.82f};
    body.Ball(eye, 0.22f, Argb(255, 252, 236));
    body.Ball(eye + TVec3{0.0f, -0.02f, -0.16f}, 0.1f, Argb(16, 10, 14));
    // An angry brow above each eye, slanting down towards the middle.
    const TVec3 outer = eye + TVec3{0.22f * float(side), 0.3f, 0.02f};
    const TVec3 inner = eye + TVec3{-0.12f * float(side), 0.18f, -0.1f};
    body.FlatQuad(outer, inner, inner + TVec3{0, 0.09f, 0}, outer + TVec3{0, 0.09f, 0}, TVec3{0, 0, -1},
                  Argb(250, 196, 40));
  }
  file.meshes.Append(body.Finish());

  AddNode(file, "ROOT", -1, -1);
  AddNode(file, "Enemy", 0, 0);
  return WriteScene(data / "enemy.sce", file);
}

bool WriteElevator(const fs::path& data) {
  TSceneFile file;
  AddDiffuse(file, "elevator");

  // The column: steel sides banded every 4 units, a striped warning top.
  TShapeBuilder piston("Piston", 0);
  constexpr float kHalf = 3.5f;
  for (int32 i = 0; i < 15; ++i) {
    const float y0 = -59.0f + 4.0f * float(i);
    const uint32 side = i % 2 == 0 ? Argb(112, 128, 150) : Argb(128, 144, 166);
    piston.Box({-kHalf, y0, -kHalf}, {kHalf, y0 + 4.0f, kHalf}, side, side);
  }
  // The deck: a rim of warning stripes around a grey plate, its top at +1.
  piston.Box({-kHalf, 0.0f, -kHalf}, {kHalf, 0.99f, kHalf}, Argb(60, 60, 64), Argb(60, 60, 64));
  constexpr int32 kStripes = 7;
  for (int32 edge = 0; edge < 4; ++edge) {
    for (int32 i = 0; i < kStripes; ++i) {
      const float a = -kHalf + 7.0f * float(i) / float(kStripes);
      const float b = a + 7.0f / float(kStripes);
      const uint32 colour = (i + edge) % 2 == 0 ? Argb(250, 200, 30) : Argb(30, 30, 34);
      TVec3 lo, hi;
      switch (edge) {
        case 0: lo = {a, 0.99f, -kHalf}; hi = {b, 1.0f, -kHalf + 0.9f}; break;
        case 1: lo = {a, 0.99f, kHalf - 0.9f}; hi = {b, 1.0f, kHalf}; break;
        case 2: lo = {-kHalf, 0.99f, a}; hi = {-kHalf + 0.9f, 1.0f, b}; break;
        default: lo = {kHalf - 0.9f, 0.99f, a}; hi = {kHalf, 1.0f, b}; break;
      }
      piston.FlatQuad({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z},
                      TVec3{0, 1, 0}, colour);
    }
  }
  piston.FlatQuad({-2.6f, 1.0f, -2.6f}, {2.6f, 1.0f, -2.6f}, {2.6f, 1.0f, 2.6f}, {-2.6f, 1.0f, 2.6f},
                  TVec3{0, 1, 0}, Argb(150, 156, 164));
  file.meshes.Append(piston.Finish());

  // The housing: a concrete collar around the column with a yellow lip and
  // four corner posts, standing on the ground.
  TShapeBuilder base("Base", 0);
  const uint32 concrete = Argb(150, 146, 138);
  const uint32 lip = Argb(240, 190, 40);
  constexpr float kInner = 3.7f;
  constexpr float kOuter = 5.2f;
  base.Box({-kOuter, 0.0f, -kOuter}, {kOuter, 1.6f, -kInner}, concrete, lip);
  base.Box({-kOuter, 0.0f, kInner}, {kOuter, 1.6f, kOuter}, concrete, lip);
  base.Box({-kOuter, 0.0f, -kInner}, {-kInner, 1.6f, kInner}, concrete, lip);
  base.Box({kInner, 0.0f, -kInner}, {kOuter, 1.6f, kInner}, concrete, lip);
  for (int32 corner = 0; corner < 4; ++corner) {
    const float x = corner % 2 == 0 ? -kOuter : kOuter - 1.0f;
    const float z = corner / 2 == 0 ? -kOuter : kOuter - 1.0f;
    base.Box({x, 1.6f, z}, {x + 1.0f, 2.8f, z + 1.0f}, Argb(96, 100, 110), Argb(230, 60, 40));
  }
  file.meshes.Append(base.Finish());

  AddNode(file, "ROOT", -1, -1);
  AddNode(file, "Piston", 0, 0);
  AddNode(file, "Base", 0, 1);
  return WriteScene(data / "elevator.sce", file);
}

bool WriteLevelLife(const fs::path& data) {
  const bool enemy = WriteEnemy(data);
  const bool elevator = WriteElevator(data);
  return enemy && elevator;
}

const TGeneratorRegistration g_registration("levellife", WriteLevelLife);

}  // namespace

}  // namespace databuild
