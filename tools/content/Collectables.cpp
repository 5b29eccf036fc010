// The collectables' scenes.
//
// "object-star.sce": a plump golden five-pointed star, 3.4 units across and
// faceted like a cut gem, in world units around its centre. Node "ROOT" ->
// "Star" (the mesh) and "Emitter" (where the star's energy glints come from,
// at the centre). Frames 0..30 loop once a second: the star swells a little
// and rocks about its upright axis; frame 30 equals frame 0.
//
// "butterfly.sce": a butterfly about two units across facing its +z axis,
// its origin at its centre. "ROOT" -> "Body" -> "WingLeft", "WingRight".
// Frames 0..30 are one wing beat (the game plays it at 200 frames a second):
// the wings fold up over the back and sweep down again; frame 30 equals 0.
#include <cmath>
#include <numbers>
#include <vector>

#include "core/Quaternion.h"
#include "core/Vector.h"
#include "media/SceneWriter.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"

namespace {

namespace fs = std::filesystem;

constexpr float kPi = std::numbers::pi_v<float>;

uint32 Frame(int32 f) { return uint32(f) * 256u; }

TSceneFileMesh& NewMesh(TSceneFile& file, const char* name) {
  TSceneFileMesh& mesh = file.meshes.AppendNew();
  mesh.name = name;
  mesh.subMeshes.AppendNew().material = 0;
  return mesh;
}

int32 NewNode(TSceneFile& file, const char* name, int32 parent, int32 mesh, const TVec3& position) {
  TSceneFileNode& node = file.nodes.AppendNew();
  node.name = name;
  node.parent = parent;
  node.mesh = mesh;
  node.tracks.positionKeys.Append({0, position});
  return file.nodes.Count() - 1;
}

// One flat-shaded triangle, turned so that its front (clockwise as seen)
// faces away from `inside`.
void AddFacet(TSceneFileMesh& mesh, TVec3 a, TVec3 b, TVec3 c, uint32 ca, uint32 cb, uint32 cc,
              const TVec3& inside) {
  TVec3 n = TriangleNormal(a, b, c);
  const TVec3 centroid = (a + b + c) * (1.0f / 3.0f);
  if (Vec3Dot(n, centroid - inside) < 0.0f) {
    std::swap(b, c);
    std::swap(cb, cc);
    n = -n;
  }
  const uint16 base = uint16(mesh.vertices.Count());
  for (int32 i = 0; i < 3; ++i) {
    const TVec3& p = i == 0 ? a : i == 1 ? b : c;
    const uint32 colour = i == 0 ? ca : i == 1 ? cb : cc;
    mesh.vertices.Append(TVertWithNorm{p.x, p.y, p.z, n.x, n.y, n.z, colour, 0.0f, 0.0f});
    mesh.subMeshes[0].indices.Append(uint16(base + i));
  }
}

// Both sides of a thin surface, each lit from its own side.
void AddTwoSided(TSceneFileMesh& mesh, const TVec3& a, const TVec3& b, const TVec3& c, uint32 ca, uint32 cb,
                 uint32 cc) {
  const TVec3 n = TriangleNormal(a, b, c);
  const TVec3 centroid = (a + b + c) * (1.0f / 3.0f);
  AddFacet(mesh, a, b, c, ca, cb, cc, centroid - n);
  AddFacet(mesh, a, b, c, ca, cb, cc, centroid + n);
}

TSceneFileMaterial& AddLitMaterial(TSceneFile& file) {
  TSceneFileMaterial& material = file.materials.AppendNew();
  material.name = "collectable";
  material.effect = "diffuse.fx";
  return material;
}

bool Write(const TSceneFile& file, const fs::path& path) {
  TArray<uint8> bytes;
  file.WriteBytes(bytes);
  return databuild::WriteBytes(path, bytes.Data(), size_t(bytes.Count()));
}

// ---- star -------------------------------------------------------------------------

bool WriteStar(const fs::path& data) {
  TSceneFile file;
  AddLitMaterial(file);
  TSceneFileMesh& star = NewMesh(file, "Star");
  constexpr int32 kPoints = 5;
  constexpr float kOuter = 1.7f;
  constexpr float kInner = 0.78f;
  constexpr float kDepth = 0.6f;  // the centre stands this far out of the rim on each side
  const uint32 tip = 0xffffa800u;
  const uint32 notch = 0xffffc830u;
  const uint32 heart = 0xfffff2a0u;
  std::vector<TVec3> rim;
  for (int32 i = 0; i < 2 * kPoints; ++i) {
    const float a = kPi * 0.5f + float(i) * kPi / kPoints;  // the first point straight up
    const float r = i % 2 == 0 ? kOuter : kInner;
    rim.push_back(TVec3{r * std::cos(a), r * std::sin(a), 0.0f});
  }
  const TVec3 origin = {0.0f, 0.0f, 0.0f};
  for (const float side : {-1.0f, 1.0f}) {
    const TVec3 centre = {0.0f, 0.0f, side * kDepth};
    for (size_t i = 0; i < rim.size(); ++i) {
      const size_t j = (i + 1) % rim.size();
      AddFacet(star, centre, rim[i], rim[j], heart, i % 2 == 0 ? tip : notch, j % 2 == 0 ? tip : notch, origin);
    }
  }
  star.ComputeBounds();

  const int32 root = NewNode(file, "ROOT", -1, -1, TVec3{});
  const int32 body = NewNode(file, "Star", root, 0, TVec3{});
  TTransformTracks& tracks = file.nodes[body].tracks;
  for (const int32 f : {0, 15, 30}) {
    const float s = f == 15 ? 1.12f : 1.0f;
    tracks.scaleKeys.Append({Frame(f), TVec3{s, s, s}});
  }
  for (const int32 f : {0, 8, 15, 23, 30}) {
    const float rock = 0.35f * std::sin(float(f) / 30.0f * 2.0f * kPi);
    tracks.rotationKeys.Append({Frame(f), QuaternionFromYawPitchRoll(rock, 0.0f, 0.0f)});
  }
  NewNode(file, "Emitter", root, -1, TVec3{});
  return Write(file, data / "object-star.sce");
}

// ---- butterfly --------------------------------------------------------------------

// One wing on the +x side in the x-z plane, hinged on the z axis: a rounded
// forewing reaching forward and a smaller hindwing behind, as fans from the
// hinge.
void AddWing(TSceneFileMesh& mesh, float mirror) {
  const uint32 root = 0xff3b2a9eu;   // deep violet at the body
  const uint32 band = 0xff8fa8ffu;   // a light band across the middle
  const uint32 edge = 0xff1a1240u;   // dark rim
  auto outline = [mirror](float angle, float length) {
    return TVec3{mirror * length * std::sin(angle), 0.0f, length * std::cos(angle)};
  };
  const TVec3 hinge = {0.0f, 0.0f, 0.05f};
  // Forewing: from pointing forward to straight out.
  constexpr int32 kSteps = 6;
  for (int32 i = 0; i < kSteps; ++i) {
    const float a0 = 0.25f + 1.3f * float(i) / kSteps;
    const float a1 = 0.25f + 1.3f * float(i + 1) / kSteps;
    const float l0 = 1.05f - 0.15f * std::abs(float(i) / kSteps - 0.6f);
    const float l1 = 1.05f - 0.15f * std::abs(float(i + 1) / kSteps - 0.6f);
    const TVec3 m0 = outline(a0, l0 * 0.55f);
    const TVec3 m1 = outline(a1, l1 * 0.55f);
    AddTwoSided(mesh, hinge, m0, m1, root, band, band);
    AddTwoSided(mesh, m0, outline(a0, l0), outline(a1, l1), band, edge, edge);
    AddTwoSided(mesh, m0, outline(a1, l1), m1, band, edge, band);
  }
  // Hindwing: from straight out to trailing behind.
  const TVec3 hingeBack = {0.0f, 0.0f, -0.1f};
  for (int32 i = 0; i < kSteps; ++i) {
    const float a0 = 1.7f + 1.1f * float(i) / kSteps;
    const float a1 = 1.7f + 1.1f * float(i + 1) / kSteps;
    AddTwoSided(mesh, hingeBack, outline(a0, 0.75f), outline(a1, 0.75f), root, edge, edge);
  }
}

bool WriteButterfly(const fs::path& data) {
  TSceneFile file;
  AddLitMaterial(file);

  TSceneFileMesh& body = NewMesh(file, "Body");
  {
    // A slim spindle along z with a round head at the front.
    const uint32 dark = 0xff2a1a10u;
    const uint32 light = 0xff5a3a20u;
    const TVec3 nose = {0.0f, 0.0f, 0.6f};
    const TVec3 tail = {0.0f, 0.0f, -0.55f};
    constexpr int32 kSides = 6;
    const TVec3 centre = {0.0f, 0.0f, 0.0f};
    for (int32 i = 0; i < kSides; ++i) {
      const float a0 = 2.0f * kPi * float(i) / kSides;
      const float a1 = 2.0f * kPi * float(i + 1) / kSides;
      const TVec3 r0 = {0.09f * std::cos(a0), 0.09f * std::sin(a0), 0.15f};
      const TVec3 r1 = {0.09f * std::cos(a1), 0.09f * std::sin(a1), 0.15f};
      AddFacet(body, nose, r0, r1, light, dark, dark, centre);
      AddFacet(body, tail, r0, r1, dark, dark, dark, centre);
    }
    // Two feelers.
    for (const float side : {-1.0f, 1.0f}) {
      const TVec3 a = {0.02f * side, 0.05f, 0.55f};
      const TVec3 b = {0.25f * side, 0.2f, 0.95f};
      AddTwoSided(body, a, b, a + TVec3{0.0f, 0.03f, -0.03f}, dark, dark, dark);
    }
  }
  body.ComputeBounds();
  TSceneFileMesh& right = NewMesh(file, "WingRight");
  AddWing(right, 1.0f);
  right.ComputeBounds();
  TSceneFileMesh& left = NewMesh(file, "WingLeft");
  AddWing(left, -1.0f);
  left.ComputeBounds();

  const int32 root = NewNode(file, "ROOT", -1, -1, TVec3{});
  const int32 bodyNode = NewNode(file, "Body", root, 0, TVec3{});
  // The body bobs a little against each down stroke.
  TTransformTracks& bodyTracks = file.nodes[bodyNode].tracks;
  bodyTracks.positionKeys.Clear();
  bodyTracks.positionKeys.Append({Frame(0), TVec3{0.0f, -0.05f, 0.0f}});
  bodyTracks.positionKeys.Append({Frame(15), TVec3{0.0f, 0.08f, 0.0f}});
  bodyTracks.positionKeys.Append({Frame(30), TVec3{0.0f, -0.05f, 0.0f}});
  const int32 wingRight = NewNode(file, "WingRight", bodyNode, 1, TVec3{0.06f, 0.0f, 0.0f});
  const int32 wingLeft = NewNode(file, "WingLeft", bodyNode, 2, TVec3{-0.06f, 0.0f, 0.0f});
  // Raised high over the back at 0 and 30, swept down at 15. The roll turns
  // about z: positive lifts the right wing's tip (+x) and lowers the left's.
  const int32 frames[] = {0, 8, 15, 23, 30};
  const float lift[] = {1.25f, 0.35f, -0.45f, 0.35f, 1.25f};
  for (int32 k = 0; k < 5; ++k) {
    file.nodes[wingRight].tracks.rotationKeys.Append(
        {Frame(frames[k]), QuaternionFromYawPitchRoll(0.0f, 0.0f, lift[k])});
    file.nodes[wingLeft].tracks.rotationKeys.Append(
        {Frame(frames[k]), QuaternionFromYawPitchRoll(0.0f, 0.0f, -lift[k])});
  }
  return Write(file, data / "butterfly.sce");
}

bool WriteCollectables(const fs::path& data) {
  bool ok = WriteStar(data);
  ok = WriteButterfly(data) && ok;
  return ok;
}

const databuild::TGeneratorRegistration kRegistration("Collectables", WriteCollectables);

}  // namespace
