#pragma once
// TSkeleton: a character's bones, taken from a scene's node tree below a root
// node at frame 0, and the automatic skin weights that tie a body mesh to
// them.
//
// Skinning gives every vertex the bone whose box is nearest, repairs that
// choice along the mesh's connectivity (a stray patch of one bone inside
// another's region joins the larger region; for a biped's own body, every
// connected vertex above the head bone goes to the head), spreads it over the
// neighbours, reinforces elbows and knees and keeps the four strongest bones
// of each vertex. The result is the mesh's skin data, which a scene instance
// then deforms every frame. Built, used once and thrown away, on the game
// thread.
#include "core/Array.h"
#include "core/Box.h"
#include "core/Matrix.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Scene.h"

class TSkeleton {
 public:
  // The four-strongest selection holds at most this many bones.
  static constexpr int32 kMaxBones = 127;
  // Distance between two bones of which neither is an ancestor of the other.
  static constexpr int32 kUnrelated = 1000;

  struct TBone {
    int32 index = 0;
    TMatrix toSkeleton = g_identityMatrix;  // bone to skeleton, frame 0
    TMatrix fromSkeleton = g_identityMatrix;
    TMatrix rotation = g_identityMatrix;  // toSkeleton without its translation
    TMatrix inverseRotation = g_identityMatrix;
    TBox box;  // in the bone's own space: its origin and its children's origins
    TSceneNode* node = nullptr;
    TBone* firstChild = nullptr;
    TBone* nextSibling = nullptr;
    TArray<int32> distances;  // steps to each bone along the tree, kUnrelated when none
  };

  // A flood fill asks its visitor about each vertex it reaches; true goes on
  // through that vertex's neighbours.
  class TVisitor {
   public:
    virtual ~TVisitor() = default;
    virtual bool Visit(int32 vertex) = 0;
  };

  // Rebuilds the skeleton from the bone nodes below (and including) the node
  // of that name. A missing root sets the check flag and leaves no bones; a
  // tree of more than kMaxBones bone nodes sets it and keeps the first ones.
  void Build(TResScene& scene, const char* rootName);

  // The first bone whose node has exactly that name; -1 when none, which sets
  // the check flag when mustExist.
  int32 FindBone(const char* name, bool mustExist) const;

  // The bone whose box lies nearest the point (skeleton space): 0 inside a
  // box, the later bone on a tie. -1 (and the check flag) without bones.
  int32 NearestBone(const TVec3& point) const;

  // Fills the mesh's skin data (bones, skin node, one skin vertex per vertex)
  // and its vertex colours. m maps the mesh's model space into skeleton
  // space; referencePoints, when not null, holds one model-space point per
  // vertex that decides the nearest bones instead of the positions (a drawn
  // body). A skeleton without bones leaves the mesh as it is (check flag).
  static void Skin(const TSkeleton& skeleton, TSceneMesh& mesh, const TMatrix& m, const TArray<TVec3>* referencePoints);

  const TArray<TBone>& GetBones() const { return m_bones; }
  const TSceneNode* GetRoot() const { return m_root; }

 private:
  TBone* AddBone(TSceneNode* node, const TMatrix& parentMatrix);
  void FillDistances(TBone& a, TBone& b, int32 steps);

  TArray<TBone> m_bones;
  TSceneNode* m_root = nullptr;
  int32 m_added = 0;
};

// Each vertex's neighbours over the edges of a triangle mesh, and a visited
// mark per vertex for flood fills.
class TVertexAdjacency {
 public:
  // edges: pairs of vertex indices (a, b), each edge once.
  void Build(int32 vertexCount, const TArray<int32>& edges);

  // Marks every vertex unvisited, then from the start vertex visits every
  // vertex the visitor lets it reach: a vertex is asked once; when the
  // visitor refuses it the fill does not go on through it. Works with a
  // list of its own rather than the call stack, so a long thin body costs no
  // stack depth.
  void FloodFill(int32 start, TSkeleton::TVisitor& visitor);

  int32 NeighbourCount(int32 vertex) const { return m_count[vertex]; }
  const int32* Neighbours(int32 vertex) const { return m_neighbours.Data() + m_offset[vertex]; }

 private:
  TArray<int32> m_count;
  TArray<int32> m_offset;
  TArray<int32> m_neighbours;
  TArray<uint8> m_visited;
  TArray<int32> m_stack;
};
