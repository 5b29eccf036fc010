#pragma once
// TBallooner: a drawn shape becomes a closed, two-sided 3D body.
//
// Every top-level ink shape of a page mask that overlaps the frame polygon is
// outlined, meshed with its medial axis and inflated like a balloon: thick
// where the shape is wide, thin at its rim. Front and back halves are mirror
// images that meet at the silhouette. Per shape of M boundary points, with B
// the vertices of the shapes before it:
//   front ring k (0 innermost .. 3 silhouette): vertices B + k·M + i,
//   back ring k:                                vertices B + 4M + k·M + i.
// Front vertices are opaque white, back vertices colour 0; both halves share
// texture coordinates (the page mask is the body's texture).
#include <span>

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Scene.h"

class TBallooner {
 public:
  // The body's budget: 16-bit indices, one index buffer of 24576 entries.
  static constexpr int32 kMaxVertices = 4096;
  static constexpr int32 kMaxTriangles = 8192;
  static constexpr int32 kMaxAttempts = 9;
  static constexpr int32 kRings = 4;

  // Inflates the shapes of a width × height mask (255 paper, 0 ink) that
  // overlap the frame polygon (page pixels). transform maps page positions,
  // given as ((x / width − 0.5) × 2, (y / height − 0.5) × −2, 0), into the
  // body's model space.
  //
  // On success the body mesh's vertices, its first sub-mesh's indices, its box
  // and sphere are replaced, and referencePoints holds one point per vertex
  // (the transformed unpruned axis point the skin weights use). On failure
  // neither is touched: the body is built aside and committed only whole, so
  // a failed build never leaves a half-written body for a later instance.
  static bool Balloon(TArray<TVec3>& referencePoints, int32 width, int32 height, std::span<const uint8> mask,
                      const TArray<TVec2>& framePolygon, const TMatrix& transform, TSceneMesh& bodyMesh);
};
