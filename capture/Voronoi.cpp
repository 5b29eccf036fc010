#include "capture/Voronoi.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "capture/Outline.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/Scalar.h"
#include "core/Segment.h"

// Debian builds Triangle as a library with double REAL and ANSI prototypes;
// its header sets REAL, VOID and ANSI_DECLARATORS to match.
#include <triangle.h>

namespace {

// Planar straight-line graph, zero-based indices, Voronoi output, conforming
// Delaunay, and no messages on standard output.
char kTriangleSwitches[] = "pzvDQ";

// Length of the rays followed from a Voronoi vertex towards the boundary,
// beyond any page.
constexpr float kRayLength = 1000.0f;
// Output points this close (squared) to an input point are that point.
constexpr float kSameSquared = 0.0001f;
// A pruning leaf stays when its parent is barely larger than it.
constexpr float kMinUphillRatio = 1.05f;
constexpr float kMinPruneScore = 0.6283185f;
constexpr int32 kMaxSegmentNeighbours = 4;
constexpr int32 kMaxMeshPoints = 0x10000;

TVec2 NodePos(const TVoronoi::TNode& node) { return {node.x, node.y}; }

bool SameSpot(const TVec2& a, const TVec2& b) {
  const TVec2 d = a - b;
  return Vec2LengthSq(d) < kSameSquared;
}

// Frees what Triangle allocated in a record; the hole and region lists are
// the caller's own arrays, copied through.
void FreeTriangleRecord(triangulateio& io) {
  void* owned[] = {io.pointlist,      io.pointattributelist, io.pointmarkerlist, io.trianglelist,
                   io.triangleattributelist, io.trianglearealist, io.neighborlist, io.segmentlist,
                   io.segmentmarkerlist, io.edgelist, io.edgemarkerlist, io.normlist};
  for (void* pointer : owned) {
    if (pointer != nullptr) {
      trifree(pointer);
    }
  }
  io = triangulateio{};
}

// Per segment while the axis is built: its midpoint and the nodes whose rays
// reached it, after and before pruning.
struct TSegmentOwner {
  TVec2 midpoint;
  TVoronoi::TNode* owner = nullptr;
  TVoronoi::TNode* firstOwner = nullptr;
};

}  // namespace

TVoronoi::TVoronoi(const TVoronoi& other) { CopyFrom(other); }

TVoronoi& TVoronoi::operator=(const TVoronoi& other) {
  if (this != &other) {
    CopyFrom(other);
  }
  return *this;
}

void TVoronoi::CopyFrom(const TVoronoi& other) {
  blockers = other.blockers;
  holePoints = other.holePoints;
  segments = other.segments;
  points = other.points;
  loopStarts = other.loopStarts;
  maxRadius = other.maxRadius;
  loops = other.loops;
  nodes = other.nodes;
  meshPoints = other.meshPoints;
  triangles = other.triangles;
  pointInfo = other.pointInfo;

  // The copied nodes still point into the other's list: move every pointer
  // to the same index in ours.
  const TNode* base = other.nodes.Data();
  TNode* mine = nodes.Data();
  auto remap = [&](TNode* pointer) -> TNode* { return pointer ? mine + (pointer - base) : nullptr; };
  for (TNode& node : nodes) {
    node.uphill = remap(node.uphill);
    node.mergedInto = remap(node.mergedInto);
    for (TNode*& neighbour : node.neighbours) {
      neighbour = remap(neighbour);
    }
  }
}

void TVoronoi::AddLoop(const TArray<TVec2>& polyline) {
  const int32 start = points.Count();
  const int32 n = polyline.Count();
  const bool isHole = start > 0;
  loopStarts.Append(start);
  points.SetCount(start + n);
  segments.SetCount(start + n);
  for (int32 i = 0; i < n; ++i) {
    points[start + i] = polyline[i];
    segments[start + i] = TSegment{start + i, start + (i + 1) % n};
  }
  if (isHole && n >= 3) {
    // One pixel to the right of the first corner: inside the hole for loops
    // that run counter-clockwise on the page image, as traced outlines do.
    const TVec2 ea = polyline[1] - polyline[0];
    const TVec2 eb = polyline[2] - polyline[1];
    const TVec2 na{ea.y, -ea.x};
    const TVec2 nb{eb.y, -eb.x};
    holePoints.Append(polyline[1] + Vec2Normalize((na + nb) * 0.5f));
  } else if (isHole) {
    // Too short to have an inside; Generate refuses such a loop.
    holePoints.Append(n > 0 ? polyline[0] : TVec2{});
  }
}

bool TVoronoi::LoopsAreFit() const {
  // Triangle ends the process, or crashes, on input it cannot mesh: loops
  // of fewer than three points, points that are not finite, and points
  // given twice (traced outlines of thin strokes pass a pixel twice). Every
  // loop is checked here first so such input fails with a log line instead.
  const int32 loopCount = loopStarts.Count();
  for (int32 j = 0; j < loopCount; ++j) {
    const int32 start = loopStarts[j];
    const int32 end = j + 1 < loopCount ? loopStarts[j + 1] : points.Count();
    const int32 n = end - start;
    if (n < 3) {
      LogPrintf("TVoronoi::Generate(): loop %i has %i points, at least 3 are needed", j, n);
      return false;
    }
    for (int32 i = 0; i < n; ++i) {
      const TVec2& p = points[start + i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        LogPrintf("TVoronoi::Generate(): loop %i has a point that is not finite", j);
        return false;
      }
      if (p == points[start + (i + 1) % n]) {
        LogPrintf("TVoronoi::Generate(): loop %i repeats point %i (%.2f, %.2f)", j, i, p.x, p.y);
        return false;
      }
    }
  }

  // No point twice anywhere, within a loop or across loops.
  std::vector<int32> order(size_t(points.Count()));
  for (int32 i = 0; i < points.Count(); ++i) {
    order[size_t(i)] = i;
  }
  auto before = [&](int32 a, int32 b) {
    const TVec2& p = points[a];
    const TVec2& q = points[b];
    return p.x < q.x || (p.x == q.x && p.y < q.y);
  };
  std::sort(order.begin(), order.end(), before);
  for (size_t k = 1; k < order.size(); ++k) {
    const TVec2& p = points[order[k]];
    if (p == points[order[k - 1]]) {
      LogPrintf("TVoronoi::Generate(): point (%.2f, %.2f) is given twice (points %i and %i)", p.x, p.y,
                order[k - 1] < order[k] ? order[k - 1] : order[k], order[k - 1] < order[k] ? order[k] : order[k - 1]);
      return false;
    }
  }
  return !SegmentsCrossOrTouch();
}

namespace {

double Orientation(const TVec2& a, const TVec2& b, const TVec2& c) {
  // Exact for page coordinates: float differences and their products fit a
  // double's mantissa.
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

bool WithinBox(const TVec2& a, const TVec2& b, const TVec2& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Closed segments pq and rs share at least one point.
bool SegmentsMeet(const TVec2& p, const TVec2& q, const TVec2& r, const TVec2& s) {
  const double d1 = Orientation(p, q, r);
  const double d2 = Orientation(p, q, s);
  const double d3 = Orientation(r, s, p);
  const double d4 = Orientation(r, s, q);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    return true;
  }
  return (d1 == 0 && WithinBox(p, q, r)) || (d2 == 0 && WithinBox(p, q, s)) || (d3 == 0 && WithinBox(r, s, p)) ||
         (d4 == 0 && WithinBox(r, s, q));
}

}  // namespace

bool TVoronoi::SegmentsCrossOrTouch() const {
  // Loops that run into themselves or each other (the outline of a
  // one-pixel stroke runs out and back along the same line) make Triangle's
  // conforming triangulation split segments below float precision, and it
  // ends the process. Sort and sweep over the segments' boxes along x.
  struct TBox {
    float minX, maxX, minY, maxY;
    int32 segment;
  };
  std::vector<TBox> boxes(size_t(segments.Count()));
  for (int32 i = 0; i < segments.Count(); ++i) {
    const TVec2& a = points[segments[i].a];
    const TVec2& b = points[segments[i].b];
    boxes[size_t(i)] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), i};
  }
  std::sort(boxes.begin(), boxes.end(), [](const TBox& l, const TBox& r) { return l.minX < r.minX; });
  for (size_t i = 0; i < boxes.size(); ++i) {
    const TBox& one = boxes[i];
    const TSegment& s = segments[one.segment];
    for (size_t j = i + 1; j < boxes.size() && boxes[j].minX <= one.maxX; ++j) {
      const TBox& other = boxes[j];
      if (other.minY > one.maxY || other.maxY < one.minY) {
        continue;
      }
      const TSegment& t = segments[other.segment];
      bool meet = false;
      if (s.a == t.a || s.a == t.b || s.b == t.a || s.b == t.b) {
        // Neighbours along a loop share a corner; they must not fold back
        // over each other.
        const int32 shared = (s.a == t.a || s.a == t.b) ? s.a : s.b;
        const int32 far1 = shared == s.a ? s.b : s.a;
        const int32 far2 = shared == t.a ? t.b : t.a;
        const TVec2& c = points[shared];
        const TVec2& p = points[far1];
        const TVec2& q = points[far2];
        meet = far1 == far2 ||
               (Orientation(c, p, q) == 0 && (double(p.x) - c.x) * (double(q.x) - c.x) + (double(p.y) - c.y) * (double(q.y) - c.y) > 0);
      } else {
        meet = SegmentsMeet(points[s.a], points[s.b], points[t.a], points[t.b]);
      }
      if (meet) {
        LogPrintf("TVoronoi::Generate(): segments %i and %i of the loops cross or touch", std::min(one.segment, other.segment),
                  std::max(one.segment, other.segment));
        return true;
      }
    }
  }
  return false;
}

bool TVoronoi::Generate() {
  loops.Clear();
  nodes.Clear();
  meshPoints.Clear();
  triangles.Clear();
  pointInfo.Clear();
  maxRadius = 0.0f;
  if (!Check(!points.IsEmpty() && !segments.IsEmpty())) {
    LogLine("TVoronoi::Generate(): no loops to mesh");
    return false;
  }
  if (!LoopsAreFit()) {
    return false;
  }
  if (points.Count() > kMaxMeshPoints) {
    LogPrintf("TVoronoi::Generate(): %i points do not fit 16-bit indices (at most %i)", points.Count(),
              kMaxMeshPoints);
    return false;
  }

  // Triangle works in doubles here: convert on the way in and out.
  TArray<double> inPoints;
  inPoints.SetCount(points.Count() * 2);
  for (int32 i = 0; i < points.Count(); ++i) {
    inPoints[2 * i] = points[i].x;
    inPoints[2 * i + 1] = points[i].y;
  }
  TArray<int32> inSegments;
  inSegments.SetCount(segments.Count() * 2);
  for (int32 i = 0; i < segments.Count(); ++i) {
    inSegments[2 * i] = segments[i].a;
    inSegments[2 * i + 1] = segments[i].b;
  }
  TArray<double> inHoles;
  inHoles.SetCount(holePoints.Count() * 2);
  for (int32 i = 0; i < holePoints.Count(); ++i) {
    inHoles[2 * i] = holePoints[i].x;
    inHoles[2 * i + 1] = holePoints[i].y;
  }

  triangulateio in{};
  in.pointlist = inPoints.Data();
  in.numberofpoints = points.Count();
  in.segmentlist = inSegments.Data();
  in.numberofsegments = segments.Count();
  in.holelist = holePoints.IsEmpty() ? nullptr : inHoles.Data();
  in.numberofholes = holePoints.Count();
  triangulateio out{};
  triangulateio vorout{};
  triangulate(kTriangleSwitches, &in, &out, &vorout);
  out.holelist = nullptr;
  out.regionlist = nullptr;

  ExtractMesh(out);
  LogPrintf("TVoronoi::Generate(): %i loops, %i points, %i triangles", loops.Count(), meshPoints.Count(),
            out.numberoftriangles);
  if (triangles.IsEmpty()) {
    FreeTriangleRecord(out);
    FreeTriangleRecord(vorout);
    return false;
  }

  // Every Voronoi vertex is an axis node.
  nodes.SetCount(vorout.numberofpoints);
  for (int32 i = 0; i < nodes.Count(); ++i) {
    nodes[i].x = float(vorout.pointlist[2 * i]);
    nodes[i].y = float(vorout.pointlist[2 * i + 1]);
  }
  pointInfo.SetCount(meshPoints.Count());
  TArray<TSegmentOwner> owners;
  owners.SetCount(segments.Count());
  for (int32 i = 0; i < segments.Count(); ++i) {
    owners[i].midpoint = (meshPoints[segments[i].a] + meshPoints[segments[i].b]) * 0.5f;
  }

  // Finite Voronoi edges link nodes; rays run from a node through the
  // boundary edge they bisect and give the node its radius.
  for (int32 e = 0; e < vorout.numberofedges; ++e) {
    const int32 first = vorout.edgelist[2 * e];
    const int32 second = vorout.edgelist[2 * e + 1];
    if (first < 0 || first >= nodes.Count() || second >= nodes.Count()) {
      Check(false);
      continue;
    }
    TNode& a = nodes[first];
    if (second >= 0) {
      TNode& b = nodes[second];
      a.neighbours.Append(&b);
      b.neighbours.Append(&a);
      continue;
    }
    const TVec2 direction{float(vorout.normlist[2 * e]), float(vorout.normlist[2 * e + 1])};
    const TVec2 from = NodePos(a);
    const int32 hit = FindRaySegment(from, from + Vec2Normalize(direction) * kRayLength);
    if (hit < 0) {
      continue;
    }
    owners[hit].owner = &a;
    owners[hit].firstOwner = &a;
    const float reach = Vec2Distance(from, owners[hit].midpoint);
    if (reach > a.radius) {
      a.radius = reach;
    }
    a.touches.Append(owners[hit].midpoint);
    if (a.radius > maxRadius) {
      maxRadius = a.radius;
    }
  }
  FreeTriangleRecord(out);
  FreeTriangleRecord(vorout);

  // Nodes no ray reached take a radius between their smallest and greatest
  // neighbour, by distance, until nothing changes any more.
  for (;;) {
    bool sawZero = false;
    int32 set = 0;
    for (TNode& node : nodes) {
      if (node.radius != 0.0f) {
        continue;
      }
      sawZero = true;
      const TNode* lo = nullptr;
      const TNode* hi = nullptr;
      for (const TNode* neighbour : node.neighbours) {
        if (neighbour->radius == 0.0f) {
          continue;
        }
        if (!lo || neighbour->radius < lo->radius) lo = neighbour;
        if (!hi || neighbour->radius > hi->radius) hi = neighbour;
      }
      if (!lo) {
        continue;
      }
      const float dlo = Vec2Distance(NodePos(node), NodePos(*lo));
      const float dhi = Vec2Distance(NodePos(node), NodePos(*hi));
      // Cocircular boundary points (common on a pixel grid) give Voronoi
      // vertices on the same spot; such a node takes its neighbour's radius.
      node.radius = dlo + dhi > 0.0f ? lo->radius + (hi->radius - lo->radius) * dlo / (dlo + dhi) : lo->radius;
      if (node.radius != 0.0f) {
        ++set;
      }
    }
    if (!sawZero || set == 0) {
      break;
    }
  }

  for (TNode& node : nodes) {
    node.uphill = nullptr;
    float best = node.radius;
    for (TNode* neighbour : node.neighbours) {
      if (neighbour->radius > best) {
        best = neighbour->radius;
        node.uphill = neighbour;
      }
    }
  }

  Prune();

  for (TSegmentOwner& record : owners) {
    while (record.owner && record.owner->mergedInto) {
      record.owner = record.owner->mergedInto;
    }
  }

  for (const TLoop& loop : loops) {
    float along = 0.0f;
    for (int32 k = 0; k < loop.count; ++k) {
      const int32 i = loop.start + k;
      if (k > 0) {
        along += Vec2Distance(meshPoints[i], meshPoints[i - 1]);
      }
      pointInfo[i].arcLength = along;
    }
  }

  for (const TLoop& loop : loops) {
    for (int32 k = 0; k < loop.count; ++k) {
      const int32 i = loop.start + k;
      const TSegmentOwner& next = owners[i];
      const TSegmentOwner& prev = owners[k == 0 ? loop.start + loop.count - 1 : i - 1];
      TPointInfo& info = pointInfo[i];
      const TVec2 point = meshPoints[i];
      if (prev.owner && next.owner) {
        info.axis = (NodePos(*prev.owner) + NodePos(*next.owner)) * 0.5f;
        info.radius = (prev.owner->radius + next.owner->radius) * 0.5f;
      } else if (prev.owner || next.owner) {
        const TNode* owner = prev.owner ? prev.owner : next.owner;
        info.axis = NodePos(*owner);
        info.radius = owner->radius;
      } else {
        info.axis = point;
        info.radius = 0.0f;
      }
      info.distance = Vec2Distance(point, info.axis);
      if (prev.firstOwner && next.firstOwner) {
        info.axisUnpruned = (NodePos(*prev.firstOwner) + NodePos(*next.firstOwner)) * 0.5f;
      } else if (prev.firstOwner) {
        info.axisUnpruned = NodePos(*prev.firstOwner);
      } else if (next.firstOwner) {
        info.axisUnpruned = NodePos(*next.firstOwner);
      } else {
        info.axisUnpruned = info.axis;
      }
    }
  }
  return true;
}

void TVoronoi::ExtractMesh(const triangulateio& out) {
  const int32 outCount = out.numberofpoints;
  // Indices are narrowed to 16 bits below: a mesh that does not fit stays
  // without triangles, which Generate reports as a failure.
  if (outCount > kMaxMeshPoints) {
    LogPrintf("TVoronoi::Generate(): %i mesh points do not fit 16-bit indices (at most %i)", outCount,
              kMaxMeshPoints);
    return;
  }
  TArray<int32> remap;

  if (outCount == points.Count()) {
    // Triangle added no points: the input is the mesh.
    meshPoints = std::move(points);
    points.Clear();
    for (int32 j = 0; j < loopStarts.Count(); ++j) {
      TLoop& loop = loops.AppendNew();
      loop.isHole = j > 0;
      loop.start = loopStarts[j];
      loop.count = (j + 1 < loopStarts.Count() ? loopStarts[j + 1] : meshPoints.Count()) - loop.start;
    }
    remap.SetCount(outCount);
    for (int32 i = 0; i < outCount; ++i) {
      remap[i] = i;
    }
  } else {
    // Conforming Delaunay split some boundary edges: walk each loop through
    // Triangle's output segments to put the new points in boundary order.
    TArray<TVec2> outPoints;
    outPoints.SetCount(outCount);
    for (int32 i = 0; i < outCount; ++i) {
      outPoints[i] = {float(out.pointlist[2 * i]), float(out.pointlist[2 * i + 1])};
    }
    TArray<int32> neighbours;
    TArray<int32> neighbourCount;
    neighbours.SetCount(outCount * kMaxSegmentNeighbours);
    neighbourCount.SetCount(outCount);
    for (int32& c : neighbourCount) {
      c = 0;
    }
    auto link = [&](int32 from, int32 to) {
      if (from < 0 || from >= outCount || to < 0 || to >= outCount) {
        Check(false);
        return;
      }
      if (!Check(neighbourCount[from] < kMaxSegmentNeighbours)) {
        return;
      }
      neighbours[from * kMaxSegmentNeighbours + neighbourCount[from]++] = to;
    };
    for (int32 s = 0; s < out.numberofsegments; ++s) {
      link(out.segmentlist[2 * s], out.segmentlist[2 * s + 1]);
      link(out.segmentlist[2 * s + 1], out.segmentlist[2 * s]);
    }

    remap.SetCount(outCount);
    TArray<uint8> visited;
    visited.SetCount(outCount);
    for (int32 i = 0; i < outCount; ++i) {
      remap[i] = -1;
      visited[i] = 0;
    }
    // An output point belongs to the first input point on its spot.
    auto matchesInput = [&](int32 o, int32 input) {
      if (!SameSpot(outPoints[o], points[input])) {
        return false;
      }
      for (int32 k = 0; k < input; ++k) {
        if (SameSpot(outPoints[o], points[k])) {
          return false;
        }
      }
      return true;
    };

    meshPoints.Clear();
    for (int32 j = 0; j < loopStarts.Count(); ++j) {
      int32 current = -1;
      for (int32 o = 0; o < outCount && current < 0; ++o) {
        if (matchesInput(o, loopStarts[j])) {
          current = o;
        }
      }
      if (!Check(current >= 0)) {
        continue;
      }
      const int32 start = meshPoints.Count();
      int32 came = -1;
      for (int32 step = 0; current >= 0 && !visited[current]; ++step) {
        visited[current] = 1;
        remap[current] = meshPoints.Count();
        meshPoints.Append(outPoints[current]);
        const int32* list = &neighbours[current * kMaxSegmentNeighbours];
        const int32 count = neighbourCount[current];
        int32 next = -1;
        if (step < 2 || count == 2) {
          for (int32 k = 0; k < count && next < 0; ++k) {
            if (!visited[list[k]]) {
              next = list[k];
            }
          }
        } else if (count == 4) {
          // A crossing: keep to the same side by taking the neighbour listed
          // just before the one we came from.
          for (int32 k = 0; k < count; ++k) {
            if (list[k] == came) {
              const int32 candidate = list[(k + count - 1) % count];
              next = visited[candidate] ? -1 : candidate;
              break;
            }
          }
        }
        came = current;
        current = next;
      }
      TLoop& loop = loops.AppendNew();
      loop.isHole = j > 0;
      loop.start = start;
      loop.count = meshPoints.Count() - start;
    }

    segments.Clear();
    for (const TLoop& loop : loops) {
      for (int32 k = 0; k < loop.count; ++k) {
        const int32 a = loop.start + k;
        const int32 b = loop.start + (k + 1) % loop.count;
        segments.Append(loop.isHole ? TSegment{b, a} : TSegment{a, b});
      }
    }
  }

  for (TLoop& loop : loops) {
    loop.perimeter = 0.0f;
    for (int32 k = 0; k < loop.count; ++k) {
      loop.perimeter += Vec2Distance(meshPoints[loop.start + k], meshPoints[loop.start + (k + 1) % loop.count]);
    }
  }

  triangles.SetCount(out.numberoftriangles);
  for (int32 t = 0; t < out.numberoftriangles; ++t) {
    for (int32 c = 0; c < 3; ++c) {
      const int32 source = out.trianglelist[3 * t + c];
      const int32 index = source >= 0 && source < outCount ? remap[source] : -1;
      if (index < 0 || index >= meshPoints.Count()) {
        triangles.Clear();
        return;
      }
      triangles[t].index[c] = uint16(index);
    }
  }
}

int32 TVoronoi::FindRaySegment(const TVec2& from, const TVec2& to) const {
  int32 best = -1;
  float bestDistance = 0.0f;
  // Every node casts rays against every segment; most segments lie wholly
  // on one side of the ray's line, which a cross product settles. Segments
  // within a thousandth of a pixel of the line get the full test (the margin
  // is far above the float error of the cross products on a page).
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float margin = 0.001f * std::sqrt(dx * dx + dy * dy);
  const TVec2* mesh = meshPoints.Data();
  const TSegment* segment = segments.Data();
  const int32 count = segments.Count();
  for (int32 i = 0; i < count; ++i) {
    const TVec2& a = mesh[segment[i].a];
    const TVec2& b = mesh[segment[i].b];
    const float sideA = dx * (a.y - from.y) - dy * (a.x - from.x);
    const float sideB = dx * (b.y - from.y) - dy * (b.x - from.x);
    if ((sideA > margin && sideB > margin) || (sideA < -margin && sideB < -margin)) {
      continue;
    }
    float s = 0.0f;
    float t = 0.0f;
    if (!IntersectSegments2D(a, b, from, to, s, t)) {
      continue;
    }
    const TVec2 hit = from + (to - from) * t;
    const float distance = Vec2LengthSq(hit - from);
    if (best < 0 || distance <= bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

bool TVoronoi::BlockedPath(const TNode& leaf, const TNode& into) const {
  if (blockers.IsEmpty()) {
    return false;
  }
  const TVec2 target = NodePos(into);
  for (const TVec2& touch : leaf.touches) {
    const TVec2 u = Vec2Normalize(target - touch);
    for (const TArray<TVec2>& blocker : blockers) {
      if (PolygonCrossesSegment(blocker, touch + u * 0.0001f, target - u * 0.0001f)) {
        return true;
      }
    }
  }
  return false;
}

void TVoronoi::Prune() {
  // Each pass merges the leaf branch whose boundary contacts spread the
  // widest around its parent; short side branches (noise on the outline)
  // fold into the main axis until the best candidate is too narrow.
  for (;;) {
    float best = 0.0f;
    TNode* candidate = nullptr;
    for (TNode& p : nodes) {
      TNode* r = p.uphill;
      if (!r || p.neighbours.Count() != 1 || r->radius == 0.0f) {
        continue;
      }
      if (!p.touches.IsEmpty() && r->uphill && r->uphill->radius / p.radius < kMinUphillRatio) {
        continue;
      }
      if (BlockedPath(p, *r)) {
        continue;
      }
      if (p.touches.IsEmpty()) {
        candidate = &p;
        best = kPi;
        break;
      }
      const TVec2 centre = NodePos(*r);
      const int32 own = p.touches.Count();
      const int32 total = own + r->touches.Count();
      auto touchAt = [&](int32 k) -> const TVec2& { return k < own ? p.touches[k] : r->touches[k - own]; };
      float score = 0.0f;
      for (int32 i = 0; i < total; ++i) {
        const TVec2 a = touchAt(i) - centre;
        for (int32 j = i + 1; j < total; ++j) {
          score += Vec2Angle(a, touchAt(j) - centre);
        }
      }
      if (score >= best) {
        candidate = &p;
        best = score;
      }
    }
    if (!candidate || best < kMinPruneScore) {
      return;
    }

    TNode& p = *candidate;
    TNode& r = *p.uphill;
    for (int32 k = 0; k < r.neighbours.Count(); ++k) {
      if (r.neighbours[k] == &p) {
        r.neighbours.RemoveIndex(k);
        break;
      }
    }
    for (const TVec2& touch : p.touches) {
      r.touches.Append(touch);
    }
    p.uphill = nullptr;
    p.neighbours.Clear();
    p.touches.Clear();
    p.mergedInto = &r;
  }
}
