/*
 * Turns a region tree into JSON text or into pictures for checking by eye. RegionsJson and
 * DrawOutlines walk the whole tree below the root, while DrawMedialAxes works on the root's direct
 * children and builds a mesh for each. The root itself is never written or drawn. Both pictures go
 * through TCanvas, which writes straight into the caller's array, and later strokes overwrite
 * earlier ones without blending.
 */
#include "tools/regions/RegionReport.h"

#include <cstdio>
#include <string>

#include "capture/Outliner.h"
#include "capture/Voronoi.h"

namespace regions {

namespace {

struct TRgb {
  uint8 r, g, b;
};

// Outline colours by depth: top-level regions red, then blue, green, orange.
constexpr TRgb kDepthColours[] = {{220, 30, 30}, {30, 80, 230}, {20, 160, 60}, {230, 140, 20}};
constexpr TRgb kMeshColour = {150, 190, 230};
constexpr TRgb kAxisColour = {220, 30, 30};
constexpr TRgb kBoundaryColour = {20, 20, 20};

class TCanvas {
 public:
  // Holds a reference to the caller's array, which must outlive the canvas. Page has to run before
  // any drawing, because it gives the array its size.
  TCanvas(TArray<uint8>& rgb, int32 width, int32 height) : m_rgb(rgb), m_width(width), m_height(height) {}

  // The page as a faint background: ink grey, paper white.
  void Page(const uint8* pageMask, uint8 inkGrey) {
    m_rgb.SetCount(m_width * m_height * 3);
    for (int32 i = 0; i < m_width * m_height; ++i) {
      const uint8 v = pageMask[i] < 128 ? inkGrey : 255;
      m_rgb[3 * i] = m_rgb[3 * i + 1] = m_rgb[3 * i + 2] = v;
    }
  }

  void Plot(int32 x, int32 y, TRgb colour) {
    // Points off the picture are dropped here, so Line and Dot need no clipping of their own.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
      return;
    }
    uint8* p = m_rgb.Data() + 3 * (y * m_width + x);
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
  }

  void Line(TVec2 a, TVec2 b, TRgb colour) {
    const float length = Vec2Distance(a, b);
    // One step more than the whole length keeps neighbouring points less than a pixel apart, so
    // the line has no gaps: length 5 gives 6 steps and 7 points. Two equal ends still give one
    // step, which avoids dividing by zero.
    const int32 steps = int32(length) + 1;
    for (int32 i = 0; i <= steps; ++i) {
      const TVec2 p = Vec2Lerp(a, b, float(i) / float(steps));
      Plot(int32(p.x + 0.5f), int32(p.y + 0.5f), colour);
    }
  }

  // The dot is a square of 2 * radius + 1 pixels a side, so radius 1 paints 3 x 3.
  void Dot(TVec2 p, int32 radius, TRgb colour) {
    for (int32 dy = -radius; dy <= radius; ++dy) {
      for (int32 dx = -radius; dx <= radius; ++dx) {
        Plot(int32(p.x) + dx, int32(p.y) + dy, colour);
      }
    }
  }

 private:
  TArray<uint8>& m_rgb;
  int32 m_width;
  int32 m_height;
};

TVec2 ToVec2(uint32 packed) { return {float(PointX(packed)), float(PointY(packed))}; }

void DrawTree(TCanvas& canvas, const TOutline& node, int32 depth) {
  // The colours repeat after four levels, so depth 4 is red again.
  const TRgb colour = kDepthColours[depth % 4];
  const int32 count = node.points.Count();
  for (int32 i = 0; i < count; ++i) {
    // The remainder closes the loop: with 4 points, the last edge runs from point 3 back to point
    // 0. An outline without points never enters the loop.
    canvas.Line(ToVec2(node.points[i]), ToVec2(node.points[(i + 1) % count]), colour);
  }
  for (const TOutline& child : node.children) {
    // Children are drawn after their parent, so an inner outline stays visible where the two
    // touch.
    DrawTree(canvas, child, depth + 1);
  }
}

// Appends one region and, by calling itself, everything nested in it. The number buffer is reused
// for each short piece and the string does the growing, so neither the point count nor the depth
// is bound by its 64 characters.
void AppendRegion(std::string& json, const TOutline& node) {
  char number[64];
  std::snprintf(number, sizeof(number), "{\"area\":%.1f,\"points\":[", double(node.Area()));
  json += number;
  for (int32 i = 0; i < node.points.Count(); ++i) {
    std::snprintf(number, sizeof(number), "%s[%u,%u]", i ? "," : "", unsigned(PointX(node.points[i])),
                  unsigned(PointY(node.points[i])));
    json += number;
  }
  json += "],\"children\":[";
  for (int32 i = 0; i < node.children.Count(); ++i) {
    if (i) {
      json += ",";
    }
    AppendRegion(json, node.children[i]);
  }
  json += "]}";
}

}  // namespace

TString RegionsJson(const TOutline& root) {
  // A root without children gives "[]", which is still valid JSON.
  std::string json = "[";
  for (int32 i = 0; i < root.children.Count(); ++i) {
    if (i) {
      json += ",";
    }
    AppendRegion(json, root.children[i]);
  }
  json += "]";
  return TString(json.c_str());
}

void DrawOutlines(const uint8* pageMask, int32 width, int32 height, const TOutline& root, TArray<uint8>& rgb) {
  TCanvas canvas(rgb, width, height);
  canvas.Page(pageMask, 170);
  for (const TOutline& child : root.children) {
    DrawTree(canvas, child, 0);
  }
}

void DrawMedialAxes(const uint8* pageMask, int32 width, int32 height, const TOutline& root, TArray<uint8>& rgb) {
  TCanvas canvas(rgb, width, height);
  canvas.Page(pageMask, 220);
  // The spacing grows with the page: 10 pixels at a width of 512, 20 at 1024.
  const float spacing = float(width) * 10.0f / 512.0f;
  for (const TOutline& region : root.children) {
    TArray<TVec2> outline = OutlineToPolyline(region);
    ResamplePolyline(outline, spacing);
    TVoronoi voronoi;
    voronoi.AddLoop(outline);
    // A region that cannot be meshed is left out of the picture, and the others are still drawn.
    if (!voronoi.Generate()) {
      continue;
    }
    // Drawing order matters within a region: the mesh first, the axis over it, and the mesh points
    // last so that neither hides them.
    for (const TVoronoi::TTriangle& t : voronoi.triangles) {
      for (int32 c = 0; c < 3; ++c) {
        canvas.Line(voronoi.meshPoints[t.index[c]], voronoi.meshPoints[t.index[(c + 1) % 3]], kMeshColour);
      }
    }
    for (const TVoronoi::TNode& node : voronoi.nodes) {
      // A node merged into another no longer stands for itself on the axis, so its links are not
      // drawn from it.
      if (node.mergedInto) {
        continue;
      }
      for (const TVoronoi::TNode* neighbour : node.neighbours) {
        canvas.Line({node.x, node.y}, {neighbour->x, neighbour->y}, kAxisColour);
      }
    }
    for (const TVec2& p : voronoi.meshPoints) {
      canvas.Dot(p, 1, kBoundaryColour);
    }
  }
}

}  // namespace regions
