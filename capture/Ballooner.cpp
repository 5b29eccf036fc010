/*
 * Turns the shapes found in a page mask into one closed, double-sided, inflated mesh. Outlines are
 * traced, resampled, repaired and triangulated, at a coarser spacing for each further attempt,
 * until the estimated vertex and triangle totals fit the budget. Each accepted piece then becomes
 * concentric rings of vertices between its rim and its medial axis, with a cap, a mirrored back
 * half and smoothed normals. The pieces share one build buffer, whose running counts give each
 * piece its place, and the caller's mesh is written only once everything has succeeded.
 */
#include "capture/Ballooner.h"

#include <cmath>

#include "capture/LoopRepair.h"
#include "capture/Outline.h"
#include "capture/Outliner.h"
#include "capture/Voronoi.h"
#include "core/Box.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "media/MeshVertex.h"

namespace {

constexpr uint32 kFrontColour = 0xFFFFFFFFu;
// The halves share texture coordinates, so among the written attributes the vertex colour marks a
// vertex as front or back even at the rim, where both lie at z = 0.
constexpr uint32 kBackColour = 0u;
constexpr float kRingInset = 0.75f;   // ring 0 lies this far from the rim toward the axis
constexpr float kTexelInset = 5.0f;   // texture coordinates look this many pixels further in
// WriteRings divides this by the page width, so height follows the shape's size relative to the
// page: 0.02 units per pixel of radius on a page 1024 wide, 0.04 on one 512 wide.
constexpr float kHeightScale = 0.02f * 1024.0f;
constexpr int32 kSmoothingPasses = 3;

// The body as it is being built, aside from the mesh it will replace.
struct TBodyBuild {
  // The arrays are sized to the full budget before any shape is written; the two counts below tell
  // how much is in use, and CommitBody trims to them.
  TArray<TVertWithNorm> vertices;
  TArray<uint16> indices;
  TArray<TVec3> referencePoints;
  int32 vertexCount = 0;
  int32 indexCount = 0;

  // Writes without a bounds check, relying on the budget test in Balloon. Indices are stored in 16
  // bits, so no vertex number may exceed 65535.
  void AddTriangle(int32 a, int32 b, int32 c) {
    uint16* out = indices.Data() + indexCount;
    out[0] = uint16(a);
    out[1] = uint16(b);
    out[2] = uint16(c);
    indexCount += 3;
  }
};

// Maps pixels to a square from -1 to 1 with y pointing up, then applies the transform. On a 1024 x
// 1024 page, pixel (768, 256) becomes (0.5, 0.5).
TVec3 PageToModel(const TVec2& p, int32 width, int32 height, const TMatrix& transform) {
  const TVec3 page{(p.x / float(width) - 0.5f) * 2.0f, (p.y / float(height) - 0.5f) * -2.0f, 0.0f};
  return Vec3TransformCoord(page, transform);
}

// The budget counts the side walls as 12 triangles per mesh point: the loops
// must cover the mesh points exactly once, as meshing builds them.
bool HasOneRingOfPoints(const TVoronoi& voronoi) {
  const int32 m = voronoi.meshPoints.Count();
  int32 looped = 0;
  bool inside = true;
  for (const TVoronoi::TLoop& loop : voronoi.loops) {
    inside = inside && loop.start >= 0 && loop.count >= 0 && loop.start + loop.count <= m;
    looped += loop.count;
  }
  // WriteRings reads pointInfo with the mesh point's index, so the two arrays must match in length
  // as well.
  return Check(inside && looped == m && voronoi.pointInfo.Count() == m);
}

// Meshes the top-level shapes that overlap the frame at one outline spacing.
// The totals count what the shapes would take of the body's budget.
void MeshShapes(const TOutline& root, const TArray<TVec2>& frame, float density, TArray<TVoronoi>& voronois,
                int32& vertexTotal, int32& triangleTotal) {
  // Each attempt starts over from the traced outlines, so a coarser spacing never resamples an
  // already resampled line.
  voronois.Clear();
  vertexTotal = 0;
  triangleTotal = 0;
  for (const TOutline& shape : root.children) {
    TArray<TVec2> polyline = OutlineToPolyline(shape);
    if (!PolygonsOverlap(polyline, frame)) {
      continue;
    }
    ResamplePolyline(polyline, density);
    // Thin strokes and pinches are repaired rather than refused; only a
    // piece that still cannot be meshed is left out.
    TArray<TArray<TVec2>> pieces;
    TLoopRepair::Repair(polyline, pieces);
    for (const TArray<TVec2>& piece : pieces) {
      TVoronoi& voronoi = voronois.AppendNew();
      voronoi.AddLoop(piece);
      if (!voronoi.Generate() || !HasOneRingOfPoints(voronoi)) {
        // The entry was appended before meshing so that it could be built in place; a failed one
        // is dropped again and adds nothing to the totals.
        voronois.SetCount(voronois.Count() - 1);
        continue;
      }
      // Four rings on each of two sides make 8 vertices per mesh point. The three bands between
      // rings take 2 triangles per point and side, hence 12, and the cap is used twice. These
      // factors must change together with kRings.
      vertexTotal += 8 * voronoi.meshPoints.Count();
      triangleTotal += 12 * voronoi.meshPoints.Count() + 2 * voronoi.triangles.Count();
    }
  }
}

// Three passes of a cyclic three-point mean over the heights of one ring;
// each pass reads only the previous pass's values.
void SmoothRing(TVertWithNorm* ring, int32 count, TArray<float>& heights, TArray<float>& next) {
  heights.SetCount(count);
  next.SetCount(count);
  for (int32 i = 0; i < count; ++i) {
    heights[i] = ring[i].z;
  }
  for (int32 pass = 0; pass < kSmoothingPasses; ++pass) {
    // The neighbours wrap around, so the first and last points are smoothed together. A lone
    // height of 3 among zeros becomes 1, 1, 1 after one pass.
    for (int32 i = 0; i < count; ++i) {
      const float before = heights[(i + count - 1) % count];
      const float after = heights[(i + 1) % count];
      next[i] = (before + heights[i] + after) / 3.0f;
    }
    std::swap(heights, next);
  }
  for (int32 i = 0; i < count; ++i) {
    ring[i].z = heights[i];
  }
}

// Lays out vertices as base + ring * m + point, front rings first and then the back ones in the
// same order. The other steps find their vertices by this layout.
void WriteRings(const TVoronoi& voronoi, int32 base, int32 width, int32 height, const TMatrix& transform,
                TBodyBuild& body) {
  const int32 m = voronoi.meshPoints.Count();
  TVertWithNorm* vertices = body.vertices.Data() + base;
  for (int32 i = 0; i < m; ++i) {
    const TVec2 p = voronoi.meshPoints[i];
    const TVoronoi::TPointInfo& info = voronoi.pointInfo[i];
    const TVec3 reference = PageToModel(info.axisUnpruned, width, height, transform);
    // Both halves are filled here, as WriteBackHalf copies vertices only; all copies of a mesh
    // point share one reference point on the unpruned axis.
    for (int32 v = 0; v < 2 * TBallooner::kRings; ++v) {
      body.referencePoints[base + v * m + i] = reference;
    }
    for (int32 k = 0; k < TBallooner::kRings; ++k) {
      const float t = float(k) / 3.0f;
      TVec2 q = p;
      TVec2 s = p;
      // A point with no distance to its axis stays on the outline in every ring, which also avoids
      // dividing by zero below.
      if (info.distance > 0.0f) {
        const float f = kRingInset * (1.0f - t);
        // With a distance of 40 pixels, ring 0 lies 30 pixels in and samples the page at 35, while
        // the rim samples at 5. The limit of 1 stops the sample at the axis.
        const float g = std::min(f + kTexelInset / info.distance, 1.0f);
        q = p + (info.axis - p) * f;
        s = p + (info.axis - p) * g;
      }
      // The profile is a parabola: rings 0 to 3 get 1, 8/9, 5/9 and 0 of the full height, so the
      // rim lies flat at z = 0.
      const float h = (1.0f - t * t) * info.radius * kHeightScale / float(width);
      const TVec3 position = PageToModel(q, width, height, transform);
      TVertWithNorm& vertex = vertices[k * m + i];
      SetVertPosition(vertex, TVec3{position.x, position.y, -h});
      // ComputeNormals adds onto these, so they must start at zero; the back half copies the zeros
      // too.
      SetVertNormal(vertex, TVec3{});
      vertex.color = kFrontColour;
      vertex.u = s.x / float(width);
      vertex.v = s.y / float(height);
    }
  }
  TArray<float> heights;
  TArray<float> next;
  // The rim is left out because its heights are all zero and must stay so for the halves to meet.
  for (int32 k = 0; k < TBallooner::kRings - 1; ++k) {
    SmoothRing(vertices + k * m, m, heights, next);
  }
}

// Side walls between the rings, then the cap on ring 0: the front half.
void WriteFrontTriangles(const TVoronoi& voronoi, int32 base, TBodyBuild& body) {
  const int32 m = voronoi.meshPoints.Count();
  for (const TVoronoi::TLoop& loop : voronoi.loops) {
    for (int32 j = 0; j < loop.count; ++j) {
      int32 a = loop.start + j;
      int32 b = loop.start + (j + 1) % loop.count;
      // A hole's edges are taken in the opposite direction, which reverses the winding of its
      // walls.
      if (loop.isHole) {
        std::swap(a, b);
      }
      for (int32 k = 0; k < TBallooner::kRings - 1; ++k) {
        const int32 r = base + k * m;
        body.AddTriangle(r + a, r + b, r + m + b);
        body.AddTriangle(r + a, r + m + b, r + m + a);
      }
    }
  }
  for (const TVoronoi::TTriangle& triangle : voronoi.triangles) {
    body.AddTriangle(base + triangle.index[0], base + triangle.index[1], base + triangle.index[2]);
  }
}

// The back half mirrors the front through z = 0 with the winding reversed.
void WriteBackHalf(int32 base, int32 m, int32 firstIndex, TBodyBuild& body) {
  const int32 half = TBallooner::kRings * m;
  TVertWithNorm* vertices = body.vertices.Data();
  for (int32 n = 0; n < half; ++n) {
    TVertWithNorm back = vertices[base + n];
    back.z = -back.z;
    back.color = kBackColour;
    vertices[base + half + n] = back;
  }
  // AddTriangle moves indexCount on, so the end of the front half is fixed first; otherwise the
  // loop would go on to mirror its own output.
  const int32 frontEnd = body.indexCount;
  for (int32 i = firstIndex; i < frontEnd; i += 3) {
    const uint16* t = body.indices.Data() + i;
    body.AddTriangle(t[0] + half, t[2] + half, t[1] + half);
  }
}

// Needs both halves in place, since it covers all of the shape's triangles from firstIndex on.
// Normals stay unnormalised until the last loop, so sums and averages keep their weights.
void ComputeNormals(int32 base, int32 m, int32 firstIndex, TBodyBuild& body) {
  TVertWithNorm* vertices = body.vertices.Data();
  const uint16* indices = body.indices.Data();
  for (int32 i = firstIndex; i < body.indexCount; i += 3) {
    TVertWithNorm& a = vertices[indices[i]];
    TVertWithNorm& b = vertices[indices[i + 1]];
    TVertWithNorm& c = vertices[indices[i + 2]];
    const TVec3 normal = TriangleNormal(VertPosition(a), VertPosition(b), VertPosition(c));
    SetVertNormal(a, VertNormal(a) + normal);
    SetVertNormal(b, VertNormal(b) + normal);
    SetVertNormal(c, VertNormal(c) + normal);
  }
  // Two sweeps that spread each triangle's normals over its corners soften
  // the creases between the rings.
  for (int32 sweep = 0; sweep < 2; ++sweep) {
    for (int32 i = firstIndex; i < body.indexCount; i += 3) {
      TVertWithNorm& a = vertices[indices[i]];
      TVertWithNorm& b = vertices[indices[i + 1]];
      TVertWithNorm& c = vertices[indices[i + 2]];
      // Each corner gains half the mean of the three normals. The update is in place, so later
      // triangles already see the values spread by earlier ones.
      const TVec3 share = (VertNormal(a) + VertNormal(b) + VertNormal(c)) * (1.0f / 6.0f);
      SetVertNormal(a, VertNormal(a) + share);
      SetVertNormal(b, VertNormal(b) + share);
      SetVertNormal(c, VertNormal(c) + share);
    }
  }
  // Front and back meet at the silhouette; one normal there keeps the seam
  // invisible.
  const int32 half = TBallooner::kRings * m;
  for (int32 i = 0; i < m; ++i) {
    // Ring 3 is the rim, stored once per half; 3 here matches the divisor of t in WriteRings.
    TVertWithNorm& front = vertices[base + 3 * m + i];
    TVertWithNorm& back = vertices[base + half + 3 * m + i];
    const TVec3 mean = (VertNormal(front) + VertNormal(back)) * 0.5f;
    SetVertNormal(front, mean);
    SetVertNormal(back, mean);
  }
  for (int32 n = 0; n < 2 * half; ++n) {
    TVec3 normal = VertNormal(vertices[base + n]);
    SetVertNormal(vertices[base + n], Vec3Normalize(normal));
  }
}

void InflateShape(const TVoronoi& voronoi, int32 width, int32 height, const TMatrix& transform, TBodyBuild& body) {
  const int32 m = voronoi.meshPoints.Count();
  const int32 base = body.vertexCount;
  const int32 firstIndex = body.indexCount;
  WriteRings(voronoi, base, width, height, transform, body);
  WriteFrontTriangles(voronoi, base, body);
  WriteBackHalf(base, m, firstIndex, body);
  ComputeNormals(base, m, firstIndex, body);
  // Advanced only at the end, because base must stay the shape's first vertex throughout;
  // indexCount has already moved with each triangle.
  body.vertexCount += 2 * TBallooner::kRings * m;
}

void CommitBody(TBodyBuild& body, TArray<TVec3>& referencePoints, TSceneMesh& mesh) {
  body.vertices.SetCount(body.vertexCount);
  body.indices.SetCount(body.indexCount);
  body.referencePoints.SetCount(body.vertexCount);

  // The bounds are taken before the vertices are moved out of the build.
  TBox box;
  for (const TVertWithNorm& vertex : body.vertices) {
    ExtendBounds(box, VertPosition(vertex));
  }
  ComputeBoundingSphere(body.vertices.Data(), body.vertices.Count(), mesh.sphereCentre, mesh.sphereRadius);

  mesh.vertices = std::move(body.vertices);
  mesh.subMeshes[0].indices = std::move(body.indices);
  mesh.boxMin = box.min;
  mesh.boxMax = box.max;
  referencePoints = std::move(body.referencePoints);
}

}  // namespace

// Returns false with the mesh and reference points untouched if the input does not fit, nothing is
// outlined, no piece can be meshed or the budget is never met. On success referencePoints runs
// parallel to the mesh's vertices.
bool TBallooner::Balloon(TArray<TVec3>& referencePoints, int32 width, int32 height, std::span<const uint8> mask,
                         const TArray<TVec2>& framePolygon, const TMatrix& transform, TSceneMesh& bodyMesh) {
  if (width <= 0 || height <= 0 || mask.size() != size_t(width) * size_t(height)) {
    LogPrintf("TBallooner::Balloon(): Mask of %i bytes does not match %i x %i pixels.", int32(mask.size()), width,
              height);
    return false;
  }
  if (bodyMesh.subMeshes.IsEmpty()) {
    LogPrintf("TBallooner::Balloon(): Body mesh \"%s\" has no sub-mesh to hold the triangles.",
              bodyMesh.name.CStr());
    return false;
  }

  // The outliner's megabyte images are kept for the thread's next body:
  // fresh ones cost more in page faults than outlining a design does.
  thread_local TOutliner outliner;
  outliner.InitFromPage(mask.data(), width, height, 1);
  TOutline root;
  outliner.FindOutlines(root);
  if (root.children.IsEmpty()) {
    return false;
  }

  TArray<TVoronoi> voronois;
  // The spacing grows with the page: 20 pixels at a width of 1024, then 25, 30 and so on, each
  // step giving fewer points.
  float density = float(width) * 10.0f / 512.0f;
  bool fits = false;
  for (int32 attempt = 1; attempt <= kMaxAttempts && !fits; ++attempt) {
    LogPrintf("TBallooner::Balloon(): Generating voronoi at density %4.2f", density);
    int32 vertexTotal = 0;
    int32 triangleTotal = 0;
    MeshShapes(root, framePolygon, density, voronois, vertexTotal, triangleTotal);
    // Having no piece at all ends the search at once, even with attempts left.
    if (voronois.IsEmpty()) {
      LogLine("TBallooner::Balloon(): Failed to generate any voronoi at this density");
      LogLine("TBallooner::Balloon(): Failed to balloon shape.");
      return false;
    }
    fits = vertexTotal < kMaxVertices && triangleTotal < kMaxTriangles;
    if (!fits) {
      LogPrintf("TBallooner::Balloon(): Too many verts (%i/%i) or indices (%i/%i) at this density", vertexTotal,
                kMaxVertices, triangleTotal, kMaxTriangles);
      density += 5.0f;
    }
  }
  if (!fits) {
    LogLine("TBallooner::Balloon(): Failed to balloon shape.");
    return false;
  }

  TBodyBuild body;
  // Sizing to the budget up front also keeps the raw pointers into these arrays valid while
  // triangles are added.
  body.vertices.SetCount(kMaxVertices);
  body.indices.SetCount(kMaxTriangles * 3);
  body.referencePoints.SetCount(kMaxVertices);
  for (const TVoronoi& voronoi : voronois) {
    InflateShape(voronoi, width, height, transform, body);
  }
  CommitBody(body, referencePoints, bodyMesh);
  LogPrintf("TBallooner::Balloon(): %i of %i verts, %i of %i tris", bodyMesh.vertices.Count(), kMaxVertices,
            bodyMesh.subMeshes[0].indices.Count() / 3, kMaxTriangles);
  return true;
}
