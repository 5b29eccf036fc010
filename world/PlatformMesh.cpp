// A platform's mesh: rings that follow the drawn outline, set into the region
// by a cross-section profile; the top is the medial-axis triangulation with
// the child platforms' outlines as holes. The same rings with a coarser
// profile go into the level's collision grid. SetRaise moves the drawn rings
// while the laser intro raises the platform.
#include <algorithm>
#include <cmath>

#include "capture/Voronoi.h"
#include "core/Color.h"
#include "core/Log.h"
#include "media/MeshVertex.h"
#include "world/Platforms.h"

namespace {

// The medial-axis mesh with every loop closed by a copy of its first point,
// so u can run from 0 to a whole number along the loop without wrapping.
struct TSeamedMesh {
  TArray<TVec2> points;
  TArray<TVoronoi::TPointInfo> info;
  TArray<TVoronoi::TLoop> loops;
  TArray<TVoronoi::TTriangle> triangles;
};

// Steps 4 and 5 of the mesh: u along each loop in whole repeats of about 100
// pixels, then the seam points.
void AddSeams(TVoronoi& voronoi, TSeamedMesh& out) {
  for (TVoronoi::TLoop& loop : voronoi.loops) {
    const float q = loop.perimeter * 0.01f;
    const float n = std::floor(q);
    const float scale = q > 0.0f ? (n / q) * 0.01f : 0.0f;
    for (int32 k = 0; k < loop.count; ++k) {
      voronoi.pointInfo[loop.start + k].arcLength *= scale;
    }
    loop.perimeter = n;
  }

  const int32 oldCount = voronoi.meshPoints.Count();
  TArray<int32> remap;
  remap.SetCount(oldCount);
  for (int32& r : remap) {
    r = -1;
  }
  for (const TVoronoi::TLoop& loop : voronoi.loops) {
    TVoronoi::TLoop& seamed = out.loops.AppendNew();
    seamed = loop;
    seamed.start = out.points.Count();
    for (int32 k = 0; k < loop.count; ++k) {
      remap[loop.start + k] = out.points.Count();
      out.points.Append(voronoi.meshPoints[loop.start + k]);
      out.info.Append(voronoi.pointInfo[loop.start + k]);
    }
    if (loop.count > 0) {
      out.points.Append(voronoi.meshPoints[loop.start]);
      TVoronoi::TPointInfo copy = voronoi.pointInfo[loop.start];
      copy.arcLength = loop.perimeter;
      out.info.Append(copy);
      ++seamed.count;
    }
  }
  // Points no loop holds (none are expected) keep their place after the loops.
  for (int32 i = 0; i < oldCount; ++i) {
    if (remap[i] < 0) {
      remap[i] = out.points.Count();
      out.points.Append(voronoi.meshPoints[i]);
      out.info.Append(voronoi.pointInfo[i]);
    }
  }
  out.triangles.SetCount(voronoi.triangles.Count());
  for (int32 t = 0; t < voronoi.triangles.Count(); ++t) {
    for (int32 c = 0; c < 3; ++c) {
      out.triangles[t].index[c] = uint16(remap[voronoi.triangles[t].index[c]]);
    }
  }
}

// The point a ring of the given inset takes for a boundary point: inset
// pixels toward its medial-axis point, but never past it.
TVec2 RingPoint(const TVec2& p, const TVoronoi::TPointInfo& info, float inset) {
  float f = inset / info.distance;
  f = std::isnan(f) ? 1.0f : std::min(f, 1.0f);
  return p + (info.axis - p) * f;
}

// The side bands of every row gap that `closed` admits, then the top and (with
// a bottom cap) the bottom, as vertex numbers from 0.
template <typename TEmit>
void EmitTriangles(const TPlatformProfile& profile, bool everyGap, bool bottomFacesDown, const TSeamedMesh& mesh,
                   TEmit&& emit) {
  const int32 m = mesh.points.Count();
  const int32 r = profile.rowCount;
  for (int32 j = 0; j + 1 < r; ++j) {
    if (!everyGap && (profile.rows[j].flags & TPlatformProfile::kClosedToNext) == 0) {
      continue;
    }
    for (int32 l = 0; l < mesh.loops.Count(); ++l) {
      const TVoronoi::TLoop& loop = mesh.loops[l];
      for (int32 a = 0; a + 1 < loop.count; ++a) {
        const int32 first = l == 0 ? a : a + 1;
        const int32 second = l == 0 ? a + 1 : a;
        const int32 p = loop.start + first;
        const int32 q = loop.start + second;
        emit(j * m + p, j * m + q, (j + 1) * m + q);
        emit(j * m + p, (j + 1) * m + q, (j + 1) * m + p);
      }
    }
  }
  for (const TVoronoi::TTriangle& t : mesh.triangles) {
    emit(t.index[0], t.index[1], t.index[2]);
  }
  if (profile.bottomCap) {
    const int32 b = (r - 1) * m;
    for (const TVoronoi::TTriangle& t : mesh.triangles) {
      if (bottomFacesDown) {
        emit(t.index[0] + b, t.index[2] + b, t.index[1] + b);
      } else {
        emit(t.index[0] + b, t.index[1] + b, t.index[2] + b);
      }
    }
  }
}

int32 SideTriangles(const TPlatformProfile& profile, bool everyGap, const TSeamedMesh& mesh) {
  int32 pairs = 0;
  for (const TVoronoi::TLoop& loop : mesh.loops) {
    pairs += std::max(loop.count - 1, 0);
  }
  int32 gaps = 0;
  for (int32 j = 0; j + 1 < profile.rowCount; ++j) {
    if (everyGap || (profile.rows[j].flags & TPlatformProfile::kClosedToNext) != 0) {
      ++gaps;
    }
  }
  return 2 * pairs * gaps;
}

}  // namespace

float RaiseWave(const TVec3& p) {
  return 0.5f * std::clamp((std::sin(p.x / 2.0f) + 1.0f) / 2.0f, 0.0f, 1.0f) +
         0.5f * std::clamp((std::cos(p.z / 2.0f) + 1.0f) / 2.0f, 0.0f, 1.0f);
}

float TPlatforms::TPlatform::RowHeight(const TPlatformProfile::TRow& row, const TVec2& q) const {
  if ((row.flags & TPlatformProfile::kAbsoluteHeight) != 0) {
    return row.heightOffset;
  }
  return GetHeightAt(q) + row.heightOffset;
}

void TPlatforms::TPlatform::FailGrid(TResSceneCollision& grid, const char* why) {
  failure = why;
  // The level must never run on a half-built grid: leave it empty and closed.
  grid.BeginBuild(0, 0);
  grid.EndBuild();
}

bool TPlatforms::TPlatform::CreateMesh(TResSceneCollision& grid, const TMaterial& material) {
  failure = "";
  const TVec2 pixel = MarkerPixel();
  attach = PageToWorld(pixel, GetHeightAt(pixel));
  restY = attach.y;
  raise = 0.0f;
  if (mesh.subMeshes.IsEmpty() || mesh.vertexBuffer == nullptr || region == nullptr) {
    FailGrid(grid, "the platform has no mesh buffers or no region");
    return false;
  }
  mesh.subMeshes[0].material = material;

  const float spacing = width * 10.0f / 512.0f;
  TVoronoi voronoi;
  TArray<TVec2> outline = OutlineToPolyline(*region);
  if (!outline.IsEmpty()) {
    ResamplePolyline(outline, spacing);
  }
  voronoi.AddLoop(outline);
  for (int32 i = 0; i < childCount; ++i) {
    if (children[i]->region == nullptr) {
      continue;
    }
    TArray<TVec2> hole = OutlineToPolyline(*children[i]->region);
    if (!hole.IsEmpty()) {
      ResamplePolyline(hole, spacing);
    }
    voronoi.AddLoop(hole);
  }
  if (!voronoi.Generate()) {
    FailGrid(grid, "its outline cannot be meshed");
    return false;
  }

  TSeamedMesh seamed;
  AddSeams(voronoi, seamed);

  profile = IsLow() ? &g_platformProfileLow : &g_platformProfileHigh;
  const TPlatformProfile& collisionProfile = IsLow() ? g_collisionProfileLow : g_collisionProfileHigh;
  const int32 r = profile->rowCount;
  const int32 m = seamed.points.Count();
  const int32 t = seamed.triangles.Count();
  ringSize = m;

  // Every budget is checked before anything is written: the drawn mesh's
  // room, and the grid's room for the collision triangles.
  if (!mesh.CheckCapacity(m * r, ((2 * r - 2) * (m + 1) + 2 * t) * 3, "TPlatform::CreateMesh()")) {
    FailGrid(grid, "its mesh does not fit 4096 vertices and 24576 indices");
    return false;
  }
  const int32 rc = collisionProfile.rowCount;
  const int32 collisionTriangles =
      SideTriangles(collisionProfile, true, seamed) + t + (collisionProfile.bottomCap ? t : 0);
  if (!grid.HasRoomFor(collisionTriangles)) {
    LogPrintf("TPlatform::CreateMesh(): %i collision triangles do not fit the level's grid", collisionTriangles);
    mesh.vertexBuffer->SetUsedCount(0);
    mesh.subMeshes[0].indices->SetUsedCount(0);
    FailGrid(grid, "its collision triangles do not fit the level's grid");
    return false;
  }

  // Vertices, ring by ring.
  TVertWithNorm* vertices = static_cast<TVertWithNorm*>(mesh.vertexBuffer->Lock().data);
  for (int32 j = 0; j < r; ++j) {
    const TPlatformProfile::TRow& row = profile->rows[j];
    for (int32 i = 0; i < m; ++i) {
      const TVec2& p = seamed.points[i];
      const TVoronoi::TPointInfo& info = seamed.info[i];
      const float top = RowHeight(profile->rows[0], p);
      const TVec2 p2 = RingPoint(p, info, row.inset);
      const float hj = RowHeight(row, p2);
      TVertWithNorm& v = vertices[j * m + i];
      SetVertPosition(v, PageToWorld(p2, hj));
      SetVertNormal(v, TVec3{});
      v.color = TColor(p2.x / width, p2.y / height, float((row.colour >> 16) & 0xffu) / 255.0f, 1.0f).ToARGB();
      v.u = info.arcLength;
      v.v = j == 0 ? 0.0f : std::max(0.12f * (top - hj), float(j) / float(r - 1));
    }
  }

  // Indices, with each triangle's normal added to its corners.
  uint16* indices = static_cast<uint16*>(mesh.subMeshes[0].indices->Lock().data);
  int32 used = 0;
  EmitTriangles(*profile, false, true, seamed, [&](int32 a, int32 b, int32 c) {
    indices[used++] = uint16(a);
    indices[used++] = uint16(b);
    indices[used++] = uint16(c);
    const TVec3 n = TriangleNormal(VertPosition(vertices[a]), VertPosition(vertices[b]), VertPosition(vertices[c]));
    for (int32 k : {a, b, c}) {
      SetVertNormal(vertices[k], VertNormal(vertices[k]) + n);
    }
  });
  for (int32 i = 0; i < m * r; ++i) {
    TVec3 n = VertNormal(vertices[i]);
    SetVertNormal(vertices[i], Vec3Normalize(n));
  }
  mesh.ComputeBounds(vertices, m * r);
  mesh.vertexBuffer->SetUsedCount(m * r);
  mesh.vertexBuffer->Unlock();
  TIndexBuffer* indexBuffer = mesh.subMeshes[0].indices;
  indexBuffer->SetUsedCount(used);
  indexBuffer->SetFirstVertex(0);
  indexBuffer->SetVertexCount(m * r);
  indexBuffer->Unlock();
  mesh.LogUsage("TPlatforms::TPlatform::Create()");

  // Collision: every row gap closed, the bottom facing up so bodies coming
  // from below pass through it.
  TArray<TVec3> points;
  points.SetCount(m * rc);
  for (int32 j = 0; j < rc; ++j) {
    const TPlatformProfile::TRow& row = collisionProfile.rows[j];
    for (int32 i = 0; i < m; ++i) {
      const TVec2 p2 = RingPoint(seamed.points[i], seamed.info[i], row.inset);
      points[j * m + i] = PageToWorld(p2, RowHeight(row, p2));
    }
  }
  TArray<int32> collisionIndices;
  collisionIndices.SetCount(3 * collisionTriangles);
  int32 written = 0;
  EmitTriangles(collisionProfile, true, false, seamed, [&](int32 a, int32 b, int32 c) {
    collisionIndices[written++] = a;
    collisionIndices[written++] = b;
    collisionIndices[written++] = c;
  });
  if (!grid.AddTriangles(points.Data(), points.Count(), collisionIndices.Data(), written / 3)) {
    FailGrid(grid, "its collision triangles were refused");
    return false;
  }
  return true;
}

void TPlatforms::TPlatform::SetRaise(float offset) {
  if (profile == nullptr || mesh.vertexBuffer == nullptr || ringSize <= 0) {
    return;
  }
  const int32 r = profile->rowCount;
  const int32 m = ringSize;
  if (m * r > mesh.vertexBuffer->GetUsedCount()) {
    return;  // the mesh was not built (or was emptied by a failed build)
  }
  TVertWithNorm* vertices = static_cast<TVertWithNorm*>(mesh.vertexBuffer->Lock().data);
  for (int32 j = 0; j < r; ++j) {
    const TPlatformProfile::TRow& row = profile->rows[j];
    const float w = std::min(1.8f * float(j) / float(r - 1) + 0.2f, 1.0f);
    for (int32 i = 0; i < m; ++i) {
      TVertWithNorm& v = vertices[j * m + i];
      const TVec3 position = VertPosition(v);
      const TVec3 local = Vec3TransformCoord(position, inversePageMatrix);
      const TVec2 q{width * (local.x + 1.0f) * 0.5f, height * (1.0f - local.z) * 0.5f};
      const float b = RowHeight(row, q);
      const float y = b + offset - w * 0.65f * heightUnit * RaiseWave(position);
      v.y = v.ny >= 0.0f ? std::max(y, 0.0f) : std::max(y, -2.0f);
    }
  }
  mesh.vertexBuffer->Unlock();
  attach.y = std::max(restY + offset, -1.0f);
  raise = offset;
}
