/*
 * Turns a tree of scene nodes into bones and binds a mesh's vertices to them. Building walks the
 * nodes depth first and gives each bone its matrices, a box around its joint and its children's
 * joints, and its step counts to ancestors and descendants. Skinning then gives each vertex one
 * nearest bone, repairs those choices over the mesh's edges where the skeleton is a biped, spreads
 * them into weights and writes up to four influences per vertex. The steps share one work record
 * and depend on their order: the repairs change the nearest bones, so they must precede the
 * weights made from them. The skeleton has to be built before a mesh is skinned.
 */
#include "capture/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "core/Memory.h"

namespace {

constexpr uint32 kWhite = 0xFFFFFFFFu;
constexpr uint32 kBlack = 0xFF000000u;
constexpr int32 kSmoothingPasses = 4;
// Bones further apart than this along the tree are unrelated.
constexpr int32 kRelatedLimit = 99;

// Meshes, unnamed nodes and names starting with an underscore are no bones. A node refused here
// also cuts off everything below it, since both the counting and the building walk descend only
// through accepted nodes. The two must share this test or the count would not match the bones
// added.
bool IsBoneNode(const TSceneNode& node) {
  return node.mesh == nullptr && !node.name.IsEmpty() && node.name.CStr()[0] != '_';
}

// The bone nodes below and including node, depth first, up to limit.
int32 CountBoneNodes(const TSceneNode* node, int32 limit) {
  int32 count = 0;
  TArray<const TSceneNode*> pending;
  pending.Append(node);
  // Stops once the count passes the limit, so a tree that is too large yields limit + 1 and the
  // caller can tell it from one that just fits.
  while (!pending.IsEmpty() && count <= limit) {
    const TSceneNode* next = pending.Last();
    pending.SetCount(pending.Count() - 1);
    ++count;
    for (const TSceneNode* child = next->firstChild; child != nullptr; child = child->nextSibling) {
      if (IsBoneNode(*child)) {
        pending.Append(child);
      }
    }
  }
  return count;
}

// v × m without the translation row: a direction.
TVec3 TransformDirection(const TVec3& v, const TMatrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// Row 3 holds the translation because vectors are rows multiplied from the left.
TMatrix WithoutTranslation(TMatrix m) {
  m.SetRow(3, TVec3{});
  return m;
}

// Spreads one bone over the connected vertices at or above a height, whatever bone they had
// before. Returning false at a lower vertex stops the flood there.
class TFillHeadVisitor : public TSkeleton::TVisitor {
 public:
  TFillHeadVisitor(float threshold, int32 bone, TArray<int32>& nearest, const TArray<TVec3>& positions)
      : m_threshold(threshold), m_bone(bone), m_nearest(nearest), m_positions(positions) {}
  bool Visit(int32 v) override {
    if (m_positions[v].y >= m_threshold) {
      m_nearest[v] = m_bone;
      return true;
    }
    return false;
  }

 private:
  float m_threshold;
  int32 m_bone;
  TArray<int32>& m_nearest;
  const TArray<TVec3>& m_positions;
};

// Counts the vertices of two bones in the connected region that they form together. A vertex of a
// third bone ends the flood, so patches beyond it are not counted.
class TFindStrongerBoneVisitor : public TSkeleton::TVisitor {
 public:
  TFindStrongerBoneVisitor(int32 a, int32 b, const TArray<int32>& nearest) : m_a(a), m_b(b), m_nearest(nearest) {}
  bool Visit(int32 v) override {
    if (m_nearest[v] == m_a) {
      countA += 1.0f;
      return true;
    }
    if (m_nearest[v] == m_b) {
      countB += 1.0f;
      return true;
    }
    return false;
  }
  float countA = 0.0f;
  float countB = 0.0f;

 private:
  int32 m_a;
  int32 m_b;
  const TArray<int32>& m_nearest;
};

// Changes a single connected patch from one bone to another. Other patches of the same bone, not
// joined to it through that bone's vertices, keep theirs.
class TReplaceBoneVisitor : public TSkeleton::TVisitor {
 public:
  TReplaceBoneVisitor(int32 from, int32 to, TArray<int32>& nearest) : m_from(from), m_to(to), m_nearest(nearest) {}
  bool Visit(int32 v) override {
    if (m_nearest[v] == m_from) {
      m_nearest[v] = m_to;
      return true;
    }
    return false;
  }

 private:
  int32 m_from;
  int32 m_to;
  TArray<int32>& m_nearest;
};

// Every edge of every triangle list once, as (smaller, larger), in order of
// first occurrence. Indices past the vertex list are skipped (check flag).
TArray<int32> CollectEdges(const TSceneMesh& mesh, int32 vertexCount) {
  TArray<int32> edges;
  std::unordered_set<uint64> seen;
  const auto add = [&](int32 a, int32 b) {
    // A degenerate triangle would otherwise make a vertex its own neighbour and count its weight
    // twice in smoothing.
    if (a == b) {
      return;
    }
    if (a > b) {
      std::swap(a, b);
    }
    // With the smaller index first, an edge shared by two triangles gives the same key from both:
    // (5, 2) and (2, 5) both become 2 in the high half and 5 in the low. A repeated edge would
    // double the neighbour's share in smoothing.
    if (seen.insert(uint64(uint32(a)) << 32 | uint32(b)).second) {
      edges.Append(a);
      edges.Append(b);
    }
  };
  for (const TSceneSubMesh& sub : mesh.subMeshes) {
    const uint16* index = sub.indices.Data();
    for (int32 i = 0; i + 2 < sub.indices.Count(); i += 3) {
      const int32 i0 = index[i], i1 = index[i + 1], i2 = index[i + 2];
      if (!Check(i0 < vertexCount && i1 < vertexCount && i2 < vertexCount)) {
        continue;
      }
      add(i0, i1);
      add(i0, i2);
      add(i1, i2);
    }
  }
  return edges;
}

}  // namespace

// ---------------------------------------------------------------------------

void TVertexAdjacency::Build(int32 vertexCount, const TArray<int32>& edges) {
  // Neighbour lists are packed into one array, with a start and a length per vertex. For edges
  // (0,1) and (0,2) the counts are 2, 1, 1, the offsets 0, 2, 3 and the neighbours 1, 2, 0, 0.
  m_count.SetCount(vertexCount);
  m_offset.SetCount(vertexCount);
  m_visited.SetCount(vertexCount);
  std::fill(m_count.begin(), m_count.end(), 0);
  for (int32 i = 0; i < edges.Count(); ++i) {
    ++m_count[edges[i]];
  }
  int32 offset = 0;
  for (int32 v = 0; v < vertexCount; ++v) {
    m_offset[v] = offset;
    offset += m_count[v];
  }
  m_neighbours.SetCount(offset);
  // The counts are cleared to serve as write positions while the lists are filled, and end at the
  // same lengths again.
  std::fill(m_count.begin(), m_count.end(), 0);
  for (int32 i = 0; i + 1 < edges.Count(); i += 2) {
    const int32 a = edges[i], b = edges[i + 1];
    m_neighbours[m_offset[a] + m_count[a]++] = b;
    m_neighbours[m_offset[b] + m_count[b]++] = a;
  }
}

// Visits the vertices reachable from start, going on only through those the visitor accepts. The
// visited marks and the stack belong to the object, so a visitor must not start another flood on
// the same adjacency.
void TVertexAdjacency::FloodFill(int32 start, TSkeleton::TVisitor& visitor) {
  if (!Check(start >= 0 && start < m_visited.Count())) {
    return;
  }
  std::memset(m_visited.Data(), 0, size_t(m_visited.Count()));
  m_stack.SetCount(0);
  m_stack.Append(start);
  while (!m_stack.IsEmpty()) {
    const int32 v = m_stack.Last();
    m_stack.SetCount(m_stack.Count() - 1);
    // A vertex can be pushed by several neighbours before it is taken, so the mark is tested again
    // here.
    if (m_visited[v] != 0) {
      continue;
    }
    // Marked before the visit, so a refused vertex is not offered again from another side.
    m_visited[v] = 1;
    if (!visitor.Visit(v)) {
      continue;
    }
    // Pushed last-first, so the neighbours are taken in list order.
    const int32* neighbours = Neighbours(v);
    for (int32 i = m_count[v] - 1; i >= 0; --i) {
      if (m_visited[neighbours[i]] == 0) {
        m_stack.Append(neighbours[i]);
      }
    }
  }
}

// ---------------------------------------------------------------------------

void TSkeleton::Build(TResScene& scene, const char* rootName) {
  m_bones.Clear();
  m_added = 0;
  m_root = scene.FindNode(rootName);
  if (!Check(m_root != nullptr)) {
    return;
  }
  // The array gets its final size before any bone is added: the bones point at each other, and
  // growing it during the recursion could move them.
  int32 count = CountBoneNodes(m_root, kMaxBones);
  if (!Check(count <= kMaxBones)) {
    count = kMaxBones;
  }
  m_bones.SetCount(count);
  AddBone(m_root, g_identityMatrix);
  // Runs after all bones exist, because adding a bone resets its whole distance row to kUnrelated.
  for (TBone& bone : m_bones) {
    FillDistances(bone, bone, 0);
  }
}

// Adds the node and its subtree, parent before children, so a parent's index is lower than its
// children's. Returns null when the array is full, which ends the child loops on the way back up.
TSkeleton::TBone* TSkeleton::AddBone(TSceneNode* node, const TMatrix& parentMatrix) {
  if (m_added >= m_bones.Count()) {
    return nullptr;
  }
  TBone& bone = m_bones[m_added];
  bone.index = m_added++;
  bone.node = node;
  bone.toSkeleton = node->GetLocalMatrix(0) * parentMatrix;
  MatrixInverse(bone.fromSkeleton, bone.toSkeleton);
  bone.rotation = WithoutTranslation(bone.toSkeleton);
  MatrixInverse(bone.inverseRotation, bone.rotation);
  bone.box = TBox{};
  // The box is in the bone's own space, where its joint is the origin. A bone without children
  // keeps a box of just that point.
  ExtendBounds(bone.box, TVec3{});
  bone.firstChild = nullptr;
  bone.nextSibling = nullptr;
  bone.distances.SetCount(m_bones.Count());
  std::fill(bone.distances.begin(), bone.distances.end(), kUnrelated);

  TBone* previous = nullptr;
  for (TSceneNode* childNode = node->firstChild; childNode != nullptr; childNode = childNode->nextSibling) {
    if (!IsBoneNode(*childNode)) {
      continue;
    }
    TBone* child = AddBone(childNode, bone.toSkeleton);
    if (child == nullptr) {
      break;
    }
    (previous == nullptr ? bone.firstChild : previous->nextSibling) = child;
    previous = child;
    // Row 3 of the child's matrix is its joint in skeleton space; it is brought into this bone's
    // space so the box reaches from joint to joint.
    ExtendBounds(bone.box, Vec3TransformCoord(child->toSkeleton.GetRow(3), bone.fromSkeleton));
  }
  return &bone;
}

// Walks down from b, so with a as the start it covers a and its descendants, and writes both
// directions. In a chain 0-1-2 bones 0 and 2 are 2 steps apart, while two children of one parent
// stay kUnrelated.
void TSkeleton::FillDistances(TBone& a, TBone& b, int32 steps) {
  a.distances[b.index] = steps;
  b.distances[a.index] = steps;
  for (TBone* child = b.firstChild; child != nullptr; child = child->nextSibling) {
    FillDistances(a, *child, steps + 1);
  }
}

int32 TSkeleton::FindBone(const char* name, bool mustExist) const {
  for (const TBone& bone : m_bones) {
    if (std::strcmp(bone.node->name.CStr(), name) == 0) {
      return bone.index;
    }
  }
  // A missing required bone is reported, but -1 is still returned, so callers must handle it.
  if (mustExist) {
    Check(false);
  }
  return -1;
}

// Measures the distance to each bone's box in that bone's space, with zero inside it.
int32 TSkeleton::NearestBone(const TVec3& point) const {
  if (!Check(!m_bones.IsEmpty())) {
    return -1;
  }
  int32 best = -1;
  float bestDistance = 0.0f;
  for (const TBone& bone : m_bones) {
    const TVec3 q = Vec3TransformCoord(point, bone.fromSkeleton);
    const TBox& box = bone.box;
    float distance = 0.0f;
    const bool inside = q.x > box.min.x && q.x < box.max.x && q.y > box.min.y && q.y < box.max.y &&
                        q.z > box.min.z && q.z < box.max.z;
    if (!inside) {
      distance = Vec3Distance(q, ClosestPointInBox(box, q));
    }
    // On equal distance the later bone wins. A point exactly on a child's joint is at distance 0
    // from both the parent's box and the child's, and goes to the child, which comes later in the
    // array.
    if (best < 0 || distance <= bestDistance) {
      best = bone.index;
      bestDistance = distance;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------

namespace {

// Working data for skinning one mesh. The distances are a copy, so the head rule can change them
// without touching the skeleton. Pointers from Row last only until the weights are swapped or
// resized.
struct TSkinWork {
  const TSkeleton& skeleton;
  int32 vertexCount;
  int32 boneCount;
  TArray<TVec3> positions;  // skeleton space
  TArray<TVec3> normals;
  TArray<int32> nearest;
  TArray<int32> edges;
  TArray<int32> distances;  // boneCount × boneCount, changed by the head rule
  TArray<float> weights;    // vertexCount × boneCount
  TVertexAdjacency adjacency;

  float* Row(int32 v) { return weights.Data() + size_t(v) * size_t(boneCount); }
  int32& Distance(int32 a, int32 b) { return distances[a * boneCount + b]; }
};

void ApplyHeadRule(TSkinWork& work) {
  const int32 head = work.skeleton.FindBone("Bip01_Head", true);
  if (head < 0) {
    return;
  }
  // The height of the head's joint, with y pointing up in skeleton space.
  const float h = work.skeleton.GetBones()[head].toSkeleton.GetRow(3).y;
  for (int32 v = 0; v < work.vertexCount; ++v) {
    if (work.nearest[v] == head && work.positions[v].y >= h) {
      // Only the first matching vertex starts a flood, which claims its connected patch above the
      // joint for the head.
      TFillHeadVisitor visitor(h, head, work.nearest, work.positions);
      work.adjacency.FloodFill(v, visitor);
      for (int32 b = 0; b < work.boneCount; ++b) {
        // Zero distance makes the head related to every bone, so the stray patch step leaves its
        // borders alone. Without a matching vertex the distances stay as they were.
        work.Distance(head, b) = 0;
        work.Distance(b, head) = 0;
      }
      return;
    }
  }
}

// A stray patch of one bone inside the region of an unrelated bone joins the
// larger of the two connected regions.
void AbsorbStrayPatches(TSkinWork& work) {
  for (int32 e = 0; e + 1 < work.edges.Count(); e += 2) {
    const int32 a = work.edges[e], b = work.edges[e + 1];
    // Read afresh for each edge, as earlier edges may have changed these bones. Two ends with the
    // same bone have distance 0 and are skipped below.
    const int32 boneA = work.nearest[a], boneB = work.nearest[b];
    if (work.Distance(boneA, boneB) <= kRelatedLimit) {
      continue;
    }
    TFindStrongerBoneVisitor counter(boneA, boneB, work.nearest);
    work.adjacency.FloodFill(a, counter);
    // A tie goes to the bone of the edge's first vertex. With 40 vertices of A and 3 of B, the
    // patch of B around b becomes A.
    if (counter.countB <= counter.countA) {
      TReplaceBoneVisitor replace(boneB, boneA, work.nearest);
      work.adjacency.FloodFill(b, replace);
    } else {
      TReplaceBoneVisitor replace(boneA, boneB, work.nearest);
      work.adjacency.FloodFill(a, replace);
    }
  }
}

void SmoothWeights(TSkinWork& work) {
  const int32 nb = work.boneCount;
  TArray<float> next;
  for (int32 pass = 0; pass < kSmoothingPasses; ++pass) {
    // Each pass adds the neighbours' old weights to a vertex's own. Reading one array and writing
    // another keeps the result independent of edge order, and a weight travels one edge per pass.
    next = work.weights;
    for (int32 e = 0; e + 1 < work.edges.Count(); e += 2) {
      const float* rowA = work.Row(work.edges[e]);
      const float* rowB = work.Row(work.edges[e + 1]);
      float* outA = next.Data() + size_t(work.edges[e]) * size_t(nb);
      float* outB = next.Data() + size_t(work.edges[e + 1]) * size_t(nb);
      for (int32 k = 0; k < nb; ++k) {
        outA[k] += rowB[k];
        outB[k] += rowA[k];
      }
    }
    std::swap(work.weights, next);
  }
  // Sums grow during the passes and are scaled to 1 only here. Two vertices joined by one edge,
  // starting at (1, 0) and (0, 1), both reach (8, 8) after four passes and end at (0.5, 0.5).
  for (int32 v = 0; v < work.vertexCount; ++v) {
    float* row = work.Row(v);
    float sum = 0.0f;
    for (int32 k = 0; k < nb; ++k) {
      sum += row[k];
    }
    if (sum > 0.0f) {
      for (int32 k = 0; k < nb; ++k) {
        row[k] /= sum;
      }
    }
  }
}

// Adds equal weight to both bones around elbows and knees, so the bend is shared. Rows no longer
// sum to 1 afterwards; writing the influences normalises them again.
void BlendJoints(TSkinWork& work) {
  struct TJoint {
    const char* upper;
    const char* lower;
    float radius;
  };
  static const TJoint kJoints[] = {
      {"Bip01_L_UpperArm", "Bip01_L_Forearm", 6.0f},
      {"Bip01_R_UpperArm", "Bip01_R_Forearm", 6.0f},
      {"Bip01_L_Thigh", "Bip01_L_Calf", 4.0f},
      {"Bip01_R_Thigh", "Bip01_R_Calf", 4.0f},
  };
  for (const TJoint& joint : kJoints) {
    const int32 upper = work.skeleton.FindBone(joint.upper, true);
    const int32 lower = work.skeleton.FindBone(joint.lower, true);
    if (upper < 0 || lower < 0) {
      continue;
    }
    // The lower bone's origin is the joint between the two.
    const TVec3 j = work.skeleton.GetBones()[lower].toSkeleton.GetRow(3);
    for (int32 v = 0; v < work.vertexCount; ++v) {
      float* row = work.Row(v);
      // Vertices that neither bone moves are left out, so a body part that merely lies near the
      // joint is not tied to the limb.
      if (row[upper] == 0.0f && row[lower] == 0.0f) {
        continue;
      }
      // Falls from 1 at the joint to 0 at the radius. At distance 3 with radius 6, f is 0.5 and
      // both bones gain 0.25, so weights (1, 0) become (1.25, 0.25), or about 0.83 and 0.17 once
      // normalised.
      const float f = std::clamp(1.0f - Vec3Distance(work.positions[v], j) / joint.radius, 0.0f, 1.0f);
      row[upper] += f * f;
      row[lower] += f * f;
    }
  }
}

// The four strongest bones of a vertex, largest first, equal weights in bone
// order, normalised over those taken.
void WriteSkinVertex(TSkinWork& work, int32 v, TSkinVertex& out) {
  const TArray<TSkeleton::TBone>& bones = work.skeleton.GetBones();
  const float* row = work.Row(v);
  int32 taken[4];
  int32 count = 0;
  float sum = 0.0f;
  while (count < 4) {
    int32 best = -1;
    for (int32 k = 0; k < work.boneCount; ++k) {
      const bool used = std::find(taken, taken + count, k) != taken + count;
      // Bones with zero weight are never taken, so fewer than four may be found. The strict
      // comparison keeps the lower index on a tie.
      if (!used && row[k] != 0.0f && (best < 0 || row[k] > row[best])) {
        best = k;
      }
    }
    if (best < 0) {
      break;
    }
    taken[count++] = best;
    sum += row[best];
  }
  out = TSkinVertex{};
  for (int32 i = 0; i < count; ++i) {
    const TSkeleton::TBone& bone = bones[taken[i]];
    TSkinInfluence& influence = out.influences[i];
    influence.bone = taken[i];
    // Dividing by the sum of the taken weights makes up for dropped bones: 0.5, 0.2, 0.2 and 0.06
    // sum to 0.96, so the first becomes about 0.52.
    influence.weight = row[taken[i]] / sum;
    // Position and normal are stored in the bone's own space, once per influence.
    influence.position = Vec3TransformCoord(work.positions[v], bone.fromSkeleton);
    influence.normal = TransformDirection(work.normals[v], bone.inverseRotation);
  }
}

void ColourVertices(const TSkeleton& skeleton, TSceneMesh& mesh, bool drawnBiped) {
  if (!drawnBiped) {
    for (TVertWithNorm& vertex : mesh.vertices) {
      vertex.color = kWhite;
    }
    return;
  }
  const int32 head = skeleton.FindBone("Bip01_Head", true);
  const int32 neck = skeleton.FindBone("Bip01_Neck", true);
  for (int32 v = 0; v < mesh.vertices.Count(); ++v) {
    TVertWithNorm& vertex = mesh.vertices[v];
    // For a drawn biped a colour other than zero is kept; zero means not yet coloured.
    if (vertex.color != 0) {
      continue;
    }
    bool headOrNeck = false;
    for (const TSkinInfluence& influence : mesh.skinVertices[v].influences) {
      // A negative bone ends the list. Testing it first also keeps an unused entry from matching a
      // head or neck that was not found and is -1.
      if (influence.bone < 0) {
        break;
      }
      headOrNeck = headOrNeck || influence.bone == head || influence.bone == neck;
    }
    // The back of a drawn head: the camera follows the hero from behind.
    vertex.color = headOrNeck ? kBlack : kWhite;
  }
}

}  // namespace

// Binds the mesh to the skeleton; m takes the mesh's vertices into skeleton space. Reference
// points, one per vertex and in the same space as the vertices, choose the nearest bone in their
// place, while the stored positions still come from the vertices.
void TSkeleton::Skin(const TSkeleton& skeleton, TSceneMesh& mesh, const TMatrix& m,
                     const TArray<TVec3>* referencePoints) {
  const int32 nv = mesh.vertices.Count();
  const int32 nb = skeleton.m_bones.Count();
  if (!Check(nb > 0 && skeleton.m_root != nullptr)) {
    return;
  }
  if (referencePoints != nullptr && !Check(referencePoints->Count() == nv)) {
    // With a wrong count the points are dropped, and the mesh is treated from here on as if none
    // were given, in the repairs and the colouring too.
    referencePoints = nullptr;
  }
  const bool biped = skeleton.FindBone("Bip01_L_UpperArm", false) >= 0;

  TSkinWork work{skeleton, nv, nb, {}, {}, {}, {}, {}, {}, {}};
  const TMatrix rotation = WithoutTranslation(m);
  work.positions.SetCount(nv);
  work.normals.SetCount(nv);
  work.nearest.SetCount(nv);
  for (int32 v = 0; v < nv; ++v) {
    const TVertWithNorm& vertex = mesh.vertices[v];
    work.positions[v] = Vec3TransformCoord(TVec3{vertex.x, vertex.y, vertex.z}, m);
    work.normals[v] = TransformDirection(TVec3{vertex.nx, vertex.ny, vertex.nz}, rotation);
    const TVec3 decider =
        referencePoints != nullptr ? Vec3TransformCoord((*referencePoints)[v], m) : work.positions[v];
    work.nearest[v] = skeleton.NearestBone(decider);
  }

  work.edges = CollectEdges(mesh, nv);
  work.adjacency.Build(nv, work.edges);
  work.distances.SetCount(nb * nb);
  for (int32 a = 0; a < nb; ++a) {
    for (int32 b = 0; b < nb; ++b) {
      work.Distance(a, b) = skeleton.m_bones[a].distances[b];
    }
  }

  // The repairs judge by the vertices' own positions and patches, so they run only when those also
  // chose the bones.
  if (biped && referencePoints == nullptr) {
    ApplyHeadRule(work);
    AbsorbStrayPatches(work);
  }

  work.weights.SetCount(nv * nb);
  std::fill(work.weights.begin(), work.weights.end(), 0.0f);
  for (int32 v = 0; v < nv; ++v) {
    // Each vertex starts wholly on its nearest bone. The bone check at the top ensures that the
    // index is not -1.
    work.Row(v)[work.nearest[v]] = 1.0f;
  }
  SmoothWeights(work);
  if (biped) {
    BlendJoints(work);
  }

  mesh.bones.SetCount(nb);
  for (int32 k = 0; k < nb; ++k) {
    // Same order as the skeleton's bones, so an influence's bone number indexes this list
    // directly.
    mesh.bones[k] = skeleton.m_bones[k].node;
  }
  mesh.skinNode = skeleton.m_root;
  mesh.skinVertices.SetCount(nv);
  for (int32 v = 0; v < nv; ++v) {
    WriteSkinVertex(work, v, mesh.skinVertices[v]);
  }
  // Must follow the writing of the influences, which decide the colour of a drawn biped's
  // vertices.
  ColourVertices(skeleton, mesh, biped && referencePoints != nullptr);
}
