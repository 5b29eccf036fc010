// The printed page's generated data.
//
// "printPage.sce": the frame of every printed sheet, in page units (the page
// is 750 x 900 around the origin, y up, one unit one printed pixel):
//   - "Page": the drawing area between the dots, its texture (0, 0) at the
//     top-left dot and (1, 1) at the bottom-right one; the code puts white
//     or the task's page picture into it;
//   - "Dots": the five solid red registration dots the capture looks for;
//   - "Title": where the task's name is printed, above the top dots, where
//     the scan does not look;
//   - "JumpDistance" and "JetpackDistance": how far a jump carries (about
//     14 world units, 88 page units) drawn as an arc over a ruler, up in the
//     top band beside the title; the jetpack's arc climbs higher.
// Everything drawn inside the dot rectangle is light, or a scan of the
// printed page would read it as ink.
//
// "MarkerIcons.dds": 4 x 4 cells of 64 x 64 pixels, cells 0-9 used (star,
// elevator, enemy, platform, ramp up to the right, ramp up to the left,
// butterfly, player, goal, arrow), pointing to +x. Near-white (every channel
// at least 230) on transparent: the code tints them light when printing.
// Labels are printed over the middle of the platform, ramp and elevator
// icons in the icon's own tint, so those icons leave their middles open.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "media/SceneWriter.h"
#include "tools/DataFiles.h"
#include "tools/content/Generator.h"
#include "tools/content/PrintFrame.h"
#include "tools/content/SceneKit.h"

namespace {

namespace fs = std::filesystem;

using databuild::NewMesh;
using databuild::NewNode;
using databuild::WriteScene;

constexpr float kPi = std::numbers::pi_v<float>;

// --- icons ------------------------------------------------------------------

// Covers cells with shapes at 4 x 4 samples a pixel; later shapes cover
// earlier ones, and a shape may cut holes (transparent).
class TIconPainter {
 public:
  static constexpr int32 kSamples = 4;

  TIconPainter(int32 width, int32 height) : m_width(width), m_height(height), m_samples(size_t(width * height * 16), 0) {}

  void Fill(const std::function<bool(float, float)>& inside, uint32 argb, float ox, float oy) {
    for (int32 sy = 0; sy < 64 * kSamples; ++sy) {
      for (int32 sx = 0; sx < 64 * kSamples; ++sx) {
        const float x = (float(sx) + 0.5f) / kSamples;
        const float y = (float(sy) + 0.5f) / kSamples;
        if (inside(x, y)) {
          const size_t at = size_t(int32(oy) * kSamples + sy) * size_t(m_width * kSamples) + size_t(int32(ox) * kSamples + sx);
          m_samples[at] = argb;
        }
      }
    }
  }

  std::vector<uint32> Resolve() const {
    std::vector<uint32> out(size_t(m_width * m_height));
    for (int32 y = 0; y < m_height; ++y) {
      for (int32 x = 0; x < m_width; ++x) {
        float a = 0, c = 0;
        for (int32 j = 0; j < kSamples; ++j) {
          for (int32 i = 0; i < kSamples; ++i) {
            const uint32 s = m_samples[size_t(y * kSamples + j) * size_t(m_width * kSamples) + size_t(x * kSamples + i)];
            const float sa = float(s >> 24) / 255.0f;
            a += sa;
            c += sa * float(s & 0xff);
          }
        }
        const float alpha = a / (kSamples * kSamples);
        const uint32 grey = a > 0 ? uint32(std::lround(c / a)) : 255u;
        out[size_t(y * m_width + x)] = uint32(std::lround(alpha * 255.0f)) << 24 | grey << 16 | grey << 8 | grey;
      }
    }
    return out;
  }

 private:
  int32 m_width;
  int32 m_height;
  std::vector<uint32> m_samples;
};

float Sq(float v) { return v * v; }

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len = dx * dx + dy * dy;
  const float t = len > 0.0f ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0f, 1.0f) : 0.0f;
  return std::sqrt(Sq(px - ax - t * dx) + Sq(py - ay - t * dy));
}

bool InsidePolygon(const std::vector<float>& p, float x, float y) {
  bool inside = false;
  const size_t n = p.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
      inside = !inside;
    }
  }
  return inside;
}

// Distance from a point to a closed polygon's edges.
float PolygonEdgeDistance(const std::vector<float>& p, float x, float y) {
  float best = 1e9f;
  const size_t n = p.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    best = std::min(best, SegmentDistance(x, y, p[2 * j], p[2 * j + 1], p[2 * i], p[2 * i + 1]));
  }
  return best;
}

// Every icon is a filled body (white) with a slightly darker rim (still
// 240 in every channel), so the shape reads on the screen's white page
// without printing anything a scan could take for ink.
constexpr uint32 kBody = 0xffffffffu;
constexpr uint32 kRim = 0xfff0f0f0u;
constexpr float kRimWidth = 2.0f;

using TShape = std::function<float(float, float)>;  // signed distance: negative inside

void PaintShape(TIconPainter& p, int32 cell, const TShape& shape) {
  const float ox = float(cell % 4 * 64), oy = float(cell / 4 * 64);
  p.Fill([&](float x, float y) { return shape(x, y) <= 0.0f; }, kRim, ox, oy);
  p.Fill([&](float x, float y) { return shape(x, y) <= -kRimWidth; }, kBody, ox, oy);
}

TShape Polygon(std::vector<float> points) {
  return [points](float x, float y) {
    const float d = PolygonEdgeDistance(points, x, y);
    return InsidePolygon(points, x, y) ? -d : d;
  };
}

TShape Union(TShape a, TShape b) {
  return [a, b](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

TShape Ellipse(float cx, float cy, float rx, float ry) {
  return [=](float x, float y) {
    const float k = std::sqrt(Sq((x - cx) / rx) + Sq((y - cy) / ry));
    return (k - 1.0f) * std::min(rx, ry);
  };
}

TShape Ring(float cx, float cy, float inner, float outer) {
  return [=](float x, float y) {
    const float d = std::hypot(x - cx, y - cy);
    return std::max(d - outer, inner - d);
  };
}

TShape Stroke(float ax, float ay, float bx, float by, float halfWidth) {
  return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) - halfWidth; };
}

std::vector<float> StarPoints(float cx, float cy, float outer, float inner) {
  std::vector<float> points;
  for (int32 i = 0; i < 10; ++i) {
    const float r = i % 2 == 0 ? outer : inner;
    // One tip points right (+x), the way every icon points at angle 0.
    const float a = float(i) * kPi / 5.0f;
    points.push_back(cx + r * std::cos(a));
    points.push_back(cy - r * std::sin(a));
  }
  return points;
}

std::vector<uint32> DrawMarkerIcons() {
  TIconPainter p(256, 256);
  // 0 star: five points around the label's middle.
  PaintShape(p, 0, Polygon(StarPoints(32, 32, 30, 14)));
  // 1 elevator: a shaft open in the middle for the two heights, with
  // arrows up and down on its sides.
  PaintShape(p, 1, [](float x, float y) {
    const float outer = std::max(std::fabs(x - 32) - 22, std::fabs(y - 32) - 29);
    const float inner = std::max(std::fabs(x - 32) - 17, std::fabs(y - 32) - 24);
    return std::max(outer, -inner);
  });
  PaintShape(p, 1, Union(Polygon({3, 20, 9, 8, 15, 20}), Polygon({49, 44, 61, 44, 55, 56})));
  // 2 enemy: a spiky ball with eyes looking right.
  PaintShape(p, 2, Union(Ellipse(32, 34, 20, 18), Polygon(StarPoints(32, 34, 30, 16))));
  PaintShape(p, 2, [](float x, float y) { return std::min(std::hypot(x - 40, y - 29) - 3.0f, std::hypot(x - 47, y - 29) - 3.0f) + kRimWidth; });
  // 3 platform: a ring around the height label.
  PaintShape(p, 3, Ring(32, 32, 20, 30));
  // 4 ramp rising to the right, 5 rising to the left: a wedge outline with
  // the two heights at its low and high ends.
  const std::vector<float> wedge = {4, 52, 60, 52, 60, 12};
  PaintShape(p, 4, [wedge](float x, float y) {
    const float d = PolygonEdgeDistance(wedge, x, y);
    return d - 3.5f;
  });
  PaintShape(p, 5, [wedge](float x, float y) {
    const float d = PolygonEdgeDistance(wedge, 64 - x, y);
    return d - 3.5f;
  });
  // 6 butterfly: two pairs of wings, head to the right.
  PaintShape(p, 6, Union(Union(Ellipse(24, 18, 14, 12), Ellipse(24, 46, 14, 12)),
                         Union(Union(Ellipse(42, 22, 10, 9), Ellipse(42, 42, 10, 9)), Stroke(22, 32, 54, 32, 3))));
  // 7 player: a round body with a nose pointing the way it faces.
  PaintShape(p, 7, Union(Ellipse(28, 32, 20, 20), Polygon({40, 18, 62, 32, 40, 46})));
  // 8 goal: a round flag field for the height, on a pole.
  PaintShape(p, 8, Union(Ellipse(34, 28, 24, 20), Stroke(10, 10, 10, 60, 3)));
  // 9 arrow pointing right.
  PaintShape(p, 9, Polygon({4, 24, 36, 24, 36, 10, 62, 32, 36, 54, 36, 40, 4, 40}));
  return p.Resolve();
}

// --- the page frame ----------------------------------------------------------

using printframe::kHalfHeight;
using printframe::kHalfWidth;
constexpr uint32 kWhite = 0xffffffffu;

TVertWithNorm Vertex(float x, float y, uint32 color, float u, float v) {
  return TVertWithNorm{x, y, 0.0f, 0.0f, 0.0f, -1.0f, color, u, v};
}

void AddQuad(TSceneFileMesh& mesh, const TVertWithNorm (&v)[4]) {
  const uint16 base = uint16(mesh.vertices.Count());
  for (const TVertWithNorm& vertex : v) {
    mesh.vertices.Append(vertex);
  }
  for (const uint16 i : {0, 1, 2, 0, 2, 3}) {
    mesh.subMeshes[0].indices.Append(uint16(base + i));
  }
}

void AddDisc(TSceneFileMesh& mesh, float cx, float cy, float r, uint32 color) {
  constexpr int32 kSides = 32;
  const uint16 centre = uint16(mesh.vertices.Count());
  mesh.vertices.Append(Vertex(cx, cy, color, 0.5f, 0.5f));
  for (int32 i = 0; i < kSides; ++i) {
    const float a = float(i) * 2.0f * kPi / kSides;
    mesh.vertices.Append(Vertex(cx + r * std::cos(a), cy + r * std::sin(a), color, 0.5f, 0.5f));
  }
  for (int32 i = 0; i < kSides; ++i) {
    mesh.subMeshes[0].indices.Append(centre);
    mesh.subMeshes[0].indices.Append(uint16(centre + 1 + i));
    mesh.subMeshes[0].indices.Append(uint16(centre + 1 + (i + 1) % kSides));
  }
}

// A line of the given width as one quad.
void AddLine(TSceneFileMesh& mesh, float ax, float ay, float bx, float by, float width, uint32 color) {
  const float len = std::hypot(bx - ax, by - ay);
  const float nx = -(by - ay) / len * width * 0.5f, ny = (bx - ax) / len * width * 0.5f;
  AddQuad(mesh, {Vertex(ax + nx, ay + ny, color, 0, 0), Vertex(bx + nx, by + ny, color, 0, 0),
                 Vertex(bx - nx, by - ny, color, 0, 0), Vertex(ax - nx, ay - ny, color, 0, 0)});
}

// A guide of one jump's reach, the ruler's left end at (x, y), its arc
// `rise` page units high.
void AddJumpRuler(TSceneFileMesh& mesh, float x, float y, float rise) {
  printframe::ForEachGuideLine(x, y, rise, [&](float ax, float ay, float bx, float by) {
    AddLine(mesh, ax, ay, bx, by, printframe::kRulerWidth, printframe::kRulerColour);
  });
}

bool WritePrintPageScene(const fs::path& data) {
  TSceneFile file;
  // Both materials draw texture times vertex colour with no depth test, in
  // node order: the page first, then the marks on it.
  TSceneFileMaterial& paper = file.materials.AppendNew();
  paper.name = "printPage-paper";
  paper.effect = "diffuse-quad.fx";
  paper.AddTexture("Sampler_Texture", "White.dds");
  TSceneFileMaterial& marks = file.materials.AppendNew();
  marks.name = "printPage-marks";
  marks.effect = "diffuse-quad.fx";
  marks.AddTexture("Sampler_Texture", "White.dds");

  TSceneFileMesh& page = NewMesh(file, "Page", 0);
  AddQuad(page, {Vertex(-kHalfWidth, -kHalfHeight, kWhite, 0, 1), Vertex(-kHalfWidth, kHalfHeight, kWhite, 0, 0),
                 Vertex(kHalfWidth, kHalfHeight, kWhite, 1, 0), Vertex(kHalfWidth, -kHalfHeight, kWhite, 1, 1)});
  page.ComputeBounds();

  TSceneFileMesh& dots = NewMesh(file, "Dots", 1);
  for (const auto& c : printframe::kDotCentres) {
    AddDisc(dots, c[0], c[1], printframe::kDotRadius, printframe::kDotColour);
  }
  dots.ComputeBounds();

  TSceneFileMesh& jump = NewMesh(file, "JumpDistance", 1);
  AddJumpRuler(jump, printframe::kGuideX, printframe::kJumpGuideY, printframe::kJumpRise);
  jump.ComputeBounds();
  TSceneFileMesh& jetpack = NewMesh(file, "JetpackDistance", 1);
  AddJumpRuler(jetpack, printframe::kGuideX, printframe::kJetpackGuideY, printframe::kJetpackRise);
  jetpack.ComputeBounds();

  const int32 root = NewNode(file, "ROOT", -1, -1, TVec3{0, 0, 0});
  NewNode(file, "Page", root, 0, TVec3{0, 0, 0});
  NewNode(file, "Dots", root, 1, TVec3{0, 0, 0});
  NewNode(file, "JumpDistance", root, 2, TVec3{0, 0, 0});
  NewNode(file, "JetpackDistance", root, 3, TVec3{0, 0, 0});
  // The title's middle: centred across the page, halfway between the top
  // of the printed sheet and the top dots' edge.
  NewNode(file, "Title", root, -1, TVec3{0, printframe::kTitleY, 0});

  return WriteScene(data / "printPage.sce", file);
}

bool WritePrintPage(const fs::path& data) {
  bool ok = WritePrintPageScene(data);
  ok = databuild::WriteDds(data / "MarkerIcons.dds", 256, 256, DrawMarkerIcons()) && ok;
  return ok;
}

const databuild::TGeneratorRegistration kRegistration("printPage", &WritePrintPage);

}  // namespace
