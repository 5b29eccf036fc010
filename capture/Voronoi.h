#pragma once
// TVoronoi: meshes a closed polygon with holes (page pixels) through Triangle
// and derives a pruned medial axis from Triangle's Voronoi diagram.
//
// Each Voronoi vertex becomes a node with a radius (its distance from the
// boundary); minor branches are pruned into the main axis; then every
// boundary point learns which axis point it belongs to, how far that is and
// how thick the shape is there. Use: AddLoop for the outer boundary, AddLoop
// for each hole, Generate once, then read meshPoints, triangles, loops and
// pointInfo.
#include "core/Array.h"
#include "core/Types.h"
#include "core/Vector.h"

// Triangle's in-and-out record; only the meshing source includes its header.
struct triangulateio;

class TVoronoi {
 public:
  struct TSegment {
    int32 a = 0;
    int32 b = 0;
  };

  struct TTriangle {
    uint16 index[3] = {0, 0, 0};
  };

  struct TLoop {
    bool isHole = false;
    float perimeter = 0.0f;
    int32 count = 0;
    int32 start = 0;
  };

  // A Voronoi vertex. Its pointers point into the nodes list of the same
  // TVoronoi, which is never resized after Generate built it.
  struct TNode {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    TNode* uphill = nullptr;
    TArray<TNode*> neighbours;
    // Midpoints of the boundary edges this node's rays reached, plus those
    // taken over from pruned branches.
    TArray<TVec2> touches;
    TNode* mergedInto = nullptr;
  };

  struct TPointInfo {
    TVec2 axis;
    TVec2 axisUnpruned;
    float radius = 0.0f;
    float distance = 0.0f;
    float arcLength = 0.0f;
  };

  TVoronoi() = default;
  // Copies rebuild the node pointers so they point into the copy's own nodes.
  TVoronoi(const TVoronoi& other);
  TVoronoi(TVoronoi&& other) noexcept = default;
  TVoronoi& operator=(const TVoronoi& other);
  TVoronoi& operator=(TVoronoi&& other) noexcept = default;
  ~TVoronoi() = default;

  // Appends a closed polygon: the first call gives the outer boundary, every
  // later one a hole.
  void AddLoop(const TArray<TVec2>& polyline);

  // Meshes the loops and derives the medial axis. False (with a log line)
  // when a loop is unfit for Triangle (fewer than 3 points, a point that is
  // not finite, a point given twice, loops that cross or touch), when no
  // triangles came out or when the mesh does not fit 16-bit indices.
  bool Generate();

  // Blocking polygons for pruning; no user fills them.
  TArray<TArray<TVec2>> blockers;
  TArray<TVec2> holePoints;
  TArray<TSegment> segments;
  TArray<TVec2> points;
  TArray<int32> loopStarts;
  float maxRadius = 0.0f;
  TArray<TLoop> loops;
  TArray<TNode> nodes;
  TArray<TVec2> meshPoints;
  TArray<TTriangle> triangles;
  TArray<TPointInfo> pointInfo;

 private:
  bool LoopsAreFit() const;
  bool SegmentsCrossOrTouch() const;
  // Takes Triangle's mesh into meshPoints, triangles, loops and segments.
  void ExtractMesh(const triangulateio& out);
  void Prune();
  // Index of the segment a ray from `from` to `to` hits first, or -1.
  int32 FindRaySegment(const TVec2& from, const TVec2& to) const;
  bool BlockedPath(const TNode& leaf, const TNode& into) const;
  void CopyFrom(const TVoronoi& other);
};
