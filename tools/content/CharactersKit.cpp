/*
 * Builds bodies from simple solids and turns a character description into a complete scene file.
 * The solid methods of TBodyMesh pass their points through Vertex, which ties each one to a
 * palette swatch, and their faces through Triangle, which settles the winding, so solids pile up
 * in one shared vertex and index list. BuildCharacterScene then copies those lists into meshes and
 * writes bones, attachments, props and the design sheet as nodes. Nodes refer to materials, meshes
 * and parents by index, so the order of the appends is part of the format it writes.
 */
#include "tools/content/CharactersKit.h"

#include <cmath>

#include <cstdio>

#include "core/Quaternion.h"
#include "core/Scalar.h"

namespace databuild {

namespace {

constexpr float kDegrees = kPi / 180.0f;

// Indexed by ESwatch, so entries must stay in the enum's order. A swatch added to the enum without
// a colour here would become zero, which is transparent black.
const uint32 kSwatchColours[SWATCH_COUNT] = {
    0xFFF2C49Bu,  // skin
    0xFF3A7BD5u,  // shirt
    0xFF2F3E66u,  // trousers
    0xFF5A3A22u,  // shoe
    0xFF6B3E1Eu,  // hair
    0xFF202020u,  // eye
    0xFFB8C0C8u,  // metal
    0xFFD23C2Eu,  // red
    0xFFFFB020u,  // flame
    0xFF3C9A3Cu,  // stem
    0xFF5CC24Au,  // leaf
    0xFFF06AA8u,  // petal
    0xFFFFD23Cu,  // pollen
    0xFF7A5230u,  // bark
    0xFF2E8B3Au,  // crown
    0xFF4DB04Cu,  // crown light
    0xFFC8322Du,  // attacking fairy
    0xFF5A1E3Cu,  // attacking fairy, dark
    0xFFDDF4FFu,  // wing
    0xFF64B4F0u,  // collecting fairy
    0xFFFFD85Au,  // collecting fairy, gold
    0xFFB4AFA5u,  // stone
    0xFF8C877Du,  // stone, dark
    0xFFFFFFFFu,  // white
};

// Aims at the middle of a cell, so texture filtering doesn't pick up neighbouring colours.
// SWATCH_LEAF is 10: column 2, row 1, giving u = 2.5 / 8 = 0.3125 and v = 1.5 / 8 = 0.1875.
float SwatchU(int32 swatch) { return (float(swatch % kPaletteCells) + 0.5f) / float(kPaletteCells); }
float SwatchV(int32 swatch) { return (float(swatch / kPaletteCells) + 0.5f) / float(kPaletteCells); }

TVec3 Normalised(TVec3 v) { return Vec3Normalize(v); }

// Two unit vectors perpendicular to d and to each other.
void Basis(const TVec3& d, TVec3& u, TVec3& w) {
  // The helper must not be near parallel to d, or the cross product shrinks to nothing and u has
  // no direction. An upright d, as in a standing leg, therefore switches to the x axis. d must be
  // a unit vector for the 0.9 limit to mean anything.
  const TVec3 helper = std::fabs(d.y) < 0.9f ? TVec3{0.0f, 1.0f, 0.0f} : TVec3{1.0f, 0.0f, 0.0f};
  u = Normalised(Vec3Cross(helper, d));
  w = Normalised(Vec3Cross(d, u));
}

TQuat PoseRotation(const TVec3& degrees) {
  return QuaternionFromYawPitchRoll(degrees.y * kDegrees, degrees.x * kDegrees, degrees.z * kDegrees);
}

TVectorKey VectorKey(int32 frame, const TVec3& value) {
  TVectorKey key;
  // Key times count 256 units to a frame, so frame 30 is 7680. Frames must not be negative, as the
  // unsigned conversion would wrap to a huge time.
  key.time = uint32(frame) * 256u;
  key.value = value;
  return key;
}

TRotationKey RotationKey(int32 frame, const TQuat& value) {
  TRotationKey key;
  key.time = uint32(frame) * 256u;
  key.value = value;
  return key;
}

// A straight stroke of the given width from a to b, both sides drawn.
void AddStroke(TSceneFileMesh& mesh, const TVec2& a, const TVec2& b, float width) {
  TSceneFileSubMesh& sub = mesh.subMeshes[0];
  const TVec2 d = Vec2Normalize(b - a);
  const TVec2 side{-d.y * width * 0.5f, d.x * width * 0.5f};
  // Lengthens the stroke by half its width at both ends, so strokes meeting at a corner overlap
  // instead of leaving a notch. From (0, 0) to (1, 0) at width 0.2, the corners span x -0.1..1.1
  // and y -0.1..0.1.
  const TVec2 along = d * (width * 0.5f);
  const TVec2 corners[4] = {a - along - side, a - along + side, b + along + side, b + along - side};
  const uint16 first = uint16(mesh.vertices.Count());
  for (const TVec2& c : corners) {
    mesh.vertices.Append(TVertWithNorm{c.x, c.y, 0.0f, 0.0f, 0.0f, -1.0f, 0xFFFFFFFFu, 0.0f, 0.0f});
  }
  // The last six indices are the same two triangles wound the other way, which makes the stroke
  // visible from behind. Both sides share four vertices and so the same normal.
  for (const uint16 k : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) {
    sub.indices.Append(uint16(first + k));
  }
}

TSceneFileMesh StrokeMesh(const char* name) {
  TSceneFileMesh mesh;
  mesh.name = name;
  // Material 1 is the frame material in BuildCharacterScene. AddStroke writes into this submesh,
  // so it has to exist before the first stroke.
  mesh.subMeshes.AppendNew().material = 1;
  return mesh;
}

// A ribbon of the given width along the closed polygon, both sides drawn.
TSceneFileMesh FrameRibbon(const std::vector<TVec2>& polygon, float width) {
  TSceneFileMesh mesh = StrokeMesh("Frame");
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    // The modulo joins the last point back to the first, so the polygon must not repeat its first
    // point at the end.
    AddStroke(mesh, polygon[i], polygon[(i + 1) % n], width);
  }
  mesh.ComputeBounds();
  return mesh;
}

// The ground the design stands on, drawn around its node (placed at the
// ground's middle): a line reaching past the frame on both sides, hatched
// underneath like the ground in a drawing, so a player sees where the feet
// (or the stem, or the trunk) must touch.
TSceneFileMesh GroundLine(float halfWidth) {
  constexpr float kWidth = 0.014f;
  constexpr float kHatchStep = 0.06f;
  constexpr float kHatchDrop = 0.035f;
  TSceneFileMesh mesh = StrokeMesh("Ground");
  AddStroke(mesh, TVec2{-halfWidth, 0.0f}, TVec2{halfWidth, 0.0f}, kWidth);
  // Sheet y is stretched 1.2 times on the page: 1 / 1.2 of the drop keeps
  // the hatches at 45 degrees.
  for (float x = -halfWidth + kHatchStep; x <= halfWidth + 0.001f; x += kHatchStep) {
    // Hatches start one step in from the left, so the foot of the first, 0.035 further left, still
    // lies under the line. The 0.001 in the loop's limit keeps a hatch at the right end when
    // repeated addition has drifted slightly past it.
    AddStroke(mesh, TVec2{x, 0.0f}, TVec2{x - kHatchDrop, -kHatchDrop / 1.2f}, kWidth * 0.6f);
  }
  mesh.ComputeBounds();
  return mesh;
}

}  // namespace

std::vector<uint32> PalettePixels() {
  const int32 size = kPaletteCells * kPaletteCellPixels;
  std::vector<uint32> pixels(size_t(size * size), 0xFFFFFFFFu);
  for (int32 y = 0; y < size; ++y) {
    for (int32 x = 0; x < size; ++x) {
      // Must match SwatchU and SwatchV: cells run left to right, then down. Pixel (20, 12) is in
      // column 2, row 1, so it belongs to swatch 10.
      const int32 swatch = (y / kPaletteCellPixels) * kPaletteCells + x / kPaletteCellPixels;
      // The grid has 64 cells but the table has only 24 colours. The test stops reads past the
      // table and leaves the spare cells white.
      if (swatch < SWATCH_COUNT) {
        pixels[size_t(y * size + x)] = kSwatchColours[swatch];
      }
    }
  }
  return pixels;
}

// ---------------------------------------------------------------------------

int32 TBodyMesh::Vertex(const TVec3& p, const TVec3& n, int32 swatch) {
  vertices.Append(TVertWithNorm{p.x, p.y, p.z, n.x, n.y, n.z, 0xFFFFFFFFu, SwatchU(swatch), SwatchV(swatch)});
  return vertices.Count() - 1;
}

void TBodyMesh::Triangle(int32 a, int32 b, int32 c, const TVec3& inside) {
  const TVec3 pa{vertices[a].x, vertices[a].y, vertices[a].z};
  const TVec3 pb{vertices[b].x, vertices[b].y, vertices[b].z};
  const TVec3 pc{vertices[c].x, vertices[c].y, vertices[c].z};
  const TVec3 normal = Vec3Cross(pb - pa, pc - pa);
  const TVec3 centre = (pa + pb + pc) * (1.0f / 3.0f);
  // With inside behind the face, a normal pointing back toward it means the corners run the wrong
  // way, and swapping two reverses them. Callers can thus pass corners in either order, provided
  // the solid is convex around that point. For corners (0, 0, 1), (1, 0, 1), (0, 1, 1) and inside
  // at the origin, the normal is (0, 0, 1), the product is positive and the order stays.
  if (Vec3Dot(normal, centre - inside) < 0.0f) {
    std::swap(b, c);
  }
  // Indices are 16 bits wide and count across all solids of the body, so the whole body must stay
  // within 65536 vertices. One ellipsoid takes 146, a default tube 50 and a box 24.
  indices.Append(uint16(a));
  indices.Append(uint16(b));
  indices.Append(uint16(c));
}

void TBodyMesh::TurnedEllipsoid(const TVec3& centre, const TVec3& radii, float yaw, float pitch, float roll,
                                int32 swatch) {
  TurnedEllipsoid(centre, radii, MatrixRotationYawPitchRoll(yaw, pitch, roll), swatch);
}

void TBodyMesh::TurnedEllipsoid(const TVec3& centre, const TVec3& radii, const TMatrix& turn, int32 swatch) {
  const int32 rings = 10, segments = 16;
  const int32 first = vertices.Count();
  // Poles and rings of a unit sphere, scaled and turned.
  for (int32 r = 0; r <= rings; ++r) {
    const float theta = kPi * float(r) / float(rings);
    for (int32 s = 0; s < segments; ++s) {
      const float phi = 2.0f * kPi * float(s) / float(segments);
      const TVec3 unit{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      const TVec3 local{unit.x * radii.x, unit.y * radii.y, unit.z * radii.z};
      // Normals divide by the radii where positions multiply, because a stretched surface faces
      // away from its long axis. With radii (1, 2, 1), the unit point (0.71, 0.71, 0) gets normal
      // direction (0.71, 0.35, 0). No radius may be zero.
      const TVec3 normalLocal{unit.x / radii.x, unit.y / radii.y, unit.z / radii.z};
      const TVec3 p = Vec3TransformCoord(local, turn) + centre;
      // Transforming the normal as a point works only because turn holds no translation; the
      // centre is added to positions separately.
      const TVec3 n = Vec3TransformCoord(normalLocal, turn);
      Vertex(p, Normalised(n), swatch);
      if (r == 0 || r == rings) {
        break;  // one vertex at each pole
      }
    }
  }
  const int32 top = first;
  const int32 bottom = vertices.Count() - 1;
  // Matches the order the vertices were added in: top pole, rings 1 to 9 of 16 vertices, bottom
  // pole. Ring 9, segment 15 is first + 144, just before the bottom pole at first + 145. Segment
  // 16 wraps to 0 and closes the seam.
  const auto ringVertex = [&](int32 r, int32 s) { return first + 1 + (r - 1) * segments + (s % segments); };
  for (int32 s = 0; s < segments; ++s) {
    Triangle(top, ringVertex(1, s), ringVertex(1, s + 1), centre);
    Triangle(bottom, ringVertex(rings - 1, s + 1), ringVertex(rings - 1, s), centre);
  }
  // Only the bands between neighbouring rings are left, as the fans above already cover both
  // poles.
  for (int32 r = 1; r < rings - 1; ++r) {
    for (int32 s = 0; s < segments; ++s) {
      Triangle(ringVertex(r, s), ringVertex(r + 1, s), ringVertex(r + 1, s + 1), centre);
      Triangle(ringVertex(r, s), ringVertex(r + 1, s + 1), ringVertex(r, s + 1), centre);
    }
  }
}

void TBodyMesh::Ellipsoid(const TVec3& centre, const TVec3& radii, int32 swatch) {
  TurnedEllipsoid(centre, radii, g_identityMatrix, swatch);
}

void TBodyMesh::Limb(const TVec3& a, const TVec3& b, float radius, int32 swatch) {
  // An ellipsoid whose long axis (its y) runs from a to b: rows x, y, z of
  // the turn are the ellipsoid's axes.
  const TVec3 d = b - a;
  // The ends must differ: a zero length would be divided by on the next line.
  const float length = Vec3Length(d);
  const TVec3 dir = d * (1.0f / length);
  TVec3 u, w;
  Basis(dir, u, w);
  TMatrix turn = g_identityMatrix;
  // Basis gives u, dir and w in an order that makes this matrix a mirroring one. That does no
  // harm, since an ellipsoid is symmetric and Triangle works out the winding from the final
  // positions.
  turn.SetRow(0, u);
  turn.SetRow(1, dir);
  turn.SetRow(2, w);
  // The half length reaches past each end by half the radius, so limbs sharing a joint overlap
  // there. For ends 1 apart and radius 0.2 it is 0.6, which is 0.1 beyond each end.
  TurnedEllipsoid((a + b) * 0.5f, TVec3{radius, length * 0.5f + radius * 0.5f, radius}, turn, swatch);
}

void TBodyMesh::Tube(const TVec3& a, const TVec3& b, float ra, float rb, int32 swatch, int32 segments) {
  const TVec3 d = Normalised(b - a);
  TVec3 u, w;
  Basis(d, u, w);
  const TVec3 inside = (a + b) * 0.5f;
  const int32 first = vertices.Count();
  for (int32 s = 0; s < segments; ++s) {
    const float phi = 2.0f * kPi * float(s) / float(segments);
    const TVec3 radial = u * std::cos(phi) + w * std::sin(phi);
    // Side vertices alternate between the a end and the b end, which the even and odd indices
    // below rely on. The normals ignore any taper and point straight out from the axis.
    Vertex(a + radial * ra, radial, swatch);
    Vertex(b + radial * rb, radial, swatch);
  }
  for (int32 s = 0; s < segments; ++s) {
    const int32 a0 = first + 2 * s, b0 = a0 + 1;
    const int32 a1 = first + 2 * ((s + 1) % segments), b1 = a1 + 1;
    Triangle(a0, b0, b1, inside);
    Triangle(a0, b1, a1, inside);
  }
  // Caps with their own flat normals.
  const int32 capA = Vertex(a, -d, swatch);
  const int32 capB = Vertex(b, d, swatch);
  // The rims are added a second time because a vertex holds one normal: the sides need radial ones
  // and the caps flat ones. Sharing them would round off the edge in the lighting.
  const int32 ringA = vertices.Count();
  for (int32 s = 0; s < segments; ++s) {
    const float phi = 2.0f * kPi * float(s) / float(segments);
    const TVec3 radial = u * std::cos(phi) + w * std::sin(phi);
    Vertex(a + radial * ra, -d, swatch);
    Vertex(b + radial * rb, d, swatch);
  }
  for (int32 s = 0; s < segments; ++s) {
    const int32 next = (s + 1) % segments;
    Triangle(capA, ringA + 2 * s, ringA + 2 * next, inside);
    Triangle(capB, ringA + 2 * s + 1, ringA + 2 * next + 1, inside);
  }
}

void TBodyMesh::Box(const TVec3& centre, const TVec3& half, int32 swatch) {
  const TVec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float halves[3] = {half.x, half.y, half.z};
  for (int32 k = 0; k < 3; ++k) {
    const TVec3 n = axes[k];
    // The other two axes in cyclic order span the face: for k = 0 the normal is x, a runs along y
    // and b along z. Each face gets its own four corners, so edges stay sharp.
    const TVec3 a = axes[(k + 1) % 3] * halves[(k + 1) % 3];
    const TVec3 b = axes[(k + 2) % 3] * halves[(k + 2) % 3];
    for (const float sign : {-1.0f, 1.0f}) {
      const TVec3 faceCentre = centre + n * (sign * halves[k]);
      const int32 first = vertices.Count();
      Vertex(faceCentre - a - b, n * sign, swatch);
      Vertex(faceCentre - a + b, n * sign, swatch);
      Vertex(faceCentre + a + b, n * sign, swatch);
      Vertex(faceCentre + a - b, n * sign, swatch);
      Triangle(first, first + 1, first + 2, centre);
      Triangle(first, first + 2, first + 3, centre);
    }
  }
}

// ---------------------------------------------------------------------------

TSceneFile BuildCharacterScene(const TCharacterSpec& sheet) {
  // Materials are referred to by position: 0 for the body and props, 1 for the frame and the
  // ground line.
  TSceneFile file;
  TSceneFileMaterial& body = file.materials.AppendNew();
  body.name = "Body";
  body.effect = "character.fx";
  body.AddTexture("Sampler_Texture", kPaletteFile);
  TSceneFileMaterial& frame = file.materials.AppendNew();
  frame.name = "Frame";
  frame.effect = "character-frame.fx";
  frame.AddParameter("FrameColour", 0.75f, 1.0f, 1.0f, 1.0f);

  // Mesh order is fixed as well: 0 is the body, 1 the frame, props start at 2 and the ground line
  // comes last if there is one. The node code below uses these numbers directly.
  TSceneFileMesh& bodyMesh = file.meshes.AppendNew();
  bodyMesh.name = "Body";
  bodyMesh.vertices = sheet.body.vertices;
  TSceneFileSubMesh& bodySub = bodyMesh.subMeshes.AppendNew();
  bodySub.material = 0;
  bodySub.indices = sheet.body.indices;
  bodyMesh.ComputeBounds();
  // Skinned, the body is culled in Bip01's space while its limbs move: a
  // generous sphere keeps a raised arm from being culled away.
  bodyMesh.sphereRadius *= 1.5f;
  file.meshes.Append(FrameRibbon(sheet.frame, 0.012f));
  for (const auto& [name, shape] : sheet.props) {
    TSceneFileMesh& prop = file.meshes.AppendNew();
    prop.name = name.c_str();
    prop.vertices = shape.vertices;
    TSceneFileSubMesh& sub = prop.subMeshes.AppendNew();
    sub.material = 0;
    sub.indices = shape.indices;
    prop.ComputeBounds();
  }

  // Finds a parent's index by name, so names must be unique and parents must be added before their
  // children. Looking up a name not yet added would give 0, the index of "BipedRoot".
  std::map<std::string, int32> nodeIndex;
  const auto addNode = [&](const std::string& name, int32 parent, int32 mesh) -> TSceneFileNode& {
    // The count before the append is the index the new node will get.
    nodeIndex[name] = file.nodes.Count();
    TSceneFileNode& node = file.nodes.AppendNew();
    node.name = name.c_str();
    node.parent = parent;
    node.mesh = mesh;
    return node;
  };

  addNode("BipedRoot", -1, -1);
  for (const TBoneSpec& bone : sheet.bones) {
    const int32 parent = bone.parent.empty() ? nodeIndex["BipedRoot"] : nodeIndex[bone.parent];
    TSceneFileNode& node = addNode(bone.name, parent, -1);
    const bool isRoot = bone.parent.empty();
    node.tracks.positionKeys.Append(VectorKey(0, bone.offset));
    bool animated = false;
    // A bone gets rotation keys if even one pose mentions it; other bones below the root keep only
    // their bind offset.
    for (const TPoseKey& key : sheet.keys) {
      animated = animated || key.pose.angles.count(bone.name) > 0;
    }
    if (isRoot && !sheet.keys.empty()) {
      // Repeating the bind offset at frame 1 holds the root still over the bind frames; otherwise
      // it would already be drifting toward the first pose. The pose offsets are added to the bind
      // offset and don't replace it.
      node.tracks.positionKeys.Append(VectorKey(1, bone.offset));
      for (const TPoseKey& key : sheet.keys) {
        node.tracks.positionKeys.Append(VectorKey(key.frame, bone.offset + key.pose.rootOffset));
      }
    }
    if (animated || (isRoot && !sheet.keys.empty())) {
      node.tracks.rotationKeys.Append(RotationKey(0, TQuat{}));
      node.tracks.rotationKeys.Append(RotationKey(1, TQuat{}));
      for (const TPoseKey& key : sheet.keys) {
        const auto found = key.pose.angles.find(bone.name);
        // A pose that leaves out a bone sets it back to zero angles and doesn't hold the previous
        // ones. With 30 degrees at frame 10 and no entry at frame 20, the bone swings back to its
        // bind rotation by frame 20.
        const TVec3 angles = found != key.pose.angles.end() ? found->second : TVec3{};
        node.tracks.rotationKeys.Append(RotationKey(key.frame, PoseRotation(angles)));
      }
    }
  }
  for (const TBoneSpec& extra : sheet.attachments) {
    // Runs after the bones so that their indices are known. An attachment can also hang from one
    // listed before it.
    TSceneFileNode& node = addNode(extra.name, nodeIndex[extra.parent], -1);
    node.tracks.positionKeys.Append(VectorKey(0, extra.offset));
  }
  TSceneFileNode& bodyNode = addNode("BodyShape", nodeIndex["BipedRoot"], 0);
  bodyNode.tracks.positionKeys.Append(VectorKey(0, sheet.bodyOffset));
  for (size_t i = 0; i < sheet.props.size(); ++i) {
    // Props were appended right after the body and frame meshes, so prop i is mesh 2 + i. Both
    // loops must walk the list in the same order.
    addNode(sheet.props[i].first, nodeIndex["BipedRoot"], 2 + int32(i));
  }

  // Frame 0 places the sheet in the scene, and frame 1 resets it to no offset and unit scale,
  // where its children have plain sheet coordinates. The y scale is 1.2 times that of x, matching
  // the page's stretch.
  TSceneFileNode& bind = addNode("BindTransformer", -1, -1);
  bind.tracks.positionKeys.Append(VectorKey(0, sheet.bindOffset));
  bind.tracks.positionKeys.Append(VectorKey(1, TVec3{}));
  bind.tracks.scaleKeys.Append(VectorKey(0, TVec3{sheet.bindScale, sheet.bindScale * 1.2f, 1.0f}));
  bind.tracks.scaleKeys.Append(VectorKey(1, TVec3{1.0f, 1.0f, 1.0f}));
  const int32 bindIndex = nodeIndex["BindTransformer"];
  addNode("Frame", bindIndex, 1);
  // The frame polygon must not be empty here, because its first point starts the search for the
  // left and right limits.
  if (sheet.grounded) {
    // The scene's ground (y = 0) as the sheet shows it, the frame's width
    // and a little more.
    float left = sheet.frame.front().x, right = left;
    for (const TVec2& p : sheet.frame) {
      left = std::fmin(left, p.x);
      right = std::fmax(right, p.x);
    }
    // Solves bindOffset.y + 1.2 * bindScale * y = 0 for y, undoing the frame-0 placement. With
    // bindScale 2 and an offset of 1.2, the ground lies at -1.2 / 2.4 = -0.5 on the sheet.
    // bindScale must not be zero.
    const float groundY = -sheet.bindOffset.y / (1.2f * sheet.bindScale);
    const float overhang = 0.08f;
    file.meshes.Append(GroundLine((right - left) * 0.5f + overhang));
    // The ground mesh was appended just before, so it is the last one however many props there
    // are.
    TSceneFileNode& ground = addNode("Ground", bindIndex, file.meshes.Count() - 1);
    ground.tracks.positionKeys.Append(VectorKey(0, TVec3{(left + right) * 0.5f, groundY, 0.0f}));
  }
  for (size_t i = 0; i < sheet.frame.size(); ++i) {
    char name[16];
    // Numbers start at 00 and follow the polygon's order, so the outline can be read back from the
    // node names. From point 100 on, the number simply takes three digits.
    std::snprintf(name, sizeof(name), "FramePoint%02i", int(i));
    TSceneFileNode& point = addNode(name, bindIndex, -1);
    point.tracks.positionKeys.Append(VectorKey(0, TVec3{sheet.frame[i].x, sheet.frame[i].y, 0.0f}));
  }
  return file;
}

}  // namespace databuild
