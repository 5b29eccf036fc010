/*
 * Turns the bytes of a scene file into linked records, then answers look-ups by name and computes
 * node matrices at a given time. LoadFromMemory reads materials, meshes, nodes, cameras and
 * collision grids in that order, because a record may point only into sections already read, or,
 * for a node's parent, into its own. The sections share one reader whose failure stops the later
 * ones, and a single check at the end decides between keeping the scene and clearing it. The
 * look-up tables and the links between records are plain pointers into the scene's arrays, so they
 * hold only until the next load or Clear.
 */
#include "media/Scene.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Quaternion.h"
#include "media/ByteReader.h"

namespace {

// The least bytes each record can take, by which counts are checked against
// the bytes left: a count no file of that size could hold is damage.
constexpr int32 kMinMaterialBytes = 4 + 4 + 4 + 4;           // two empty texts, two counts
// Adds up to 52 bytes: an empty name, no vertices and no sub-meshes still leave 28 bytes of fixed
// fields and 24 of box.
constexpr int32 kMinMeshBytes = 4 + 4 + 4 + 16 + 24;         // text, two counts, sphere, box
constexpr int32 kMinNodeBytes = 4 + 4 + 4 + 3 * 4;           // text, parent, mesh, three counts
constexpr int32 kMinCameraBytes = 4 + 4 + 4 + 4 + 4 + 4;     // text, node, target, near, far, count
constexpr int32 kMinGridBytes = 3 * 12 + 3 * 4 + 4 * 4;      // bounds, cell size, cells, four counts
constexpr int32 kMinSubMeshBytes = 4 + 4;                    // material, index count
constexpr int32 kMinTextureEntryBytes = 4 + 4;
// A parameter takes at least 20 bytes, an empty name and four floats, so with 100 bytes left a
// count of 5 can be true and 6 cannot.
constexpr int32 kMinParameterEntryBytes = 4 + 16;

// Finds a node whose parent chain runs into a loop: every walk up either
// reaches a root, a node already known to reach one, or a node on its own
// path. Linear in the node count, and no recursion however deep the tree.
int32 FindParentCycle(const TArray<int32>& parents) {
  // kOnPath marks nodes of the walk in progress only; each walk that ends well turns its own marks
  // into kReachesRoot before the next start, so meeting kOnPath again can only mean a loop.
  enum : uint8 { kUnseen = 0, kOnPath = 1, kReachesRoot = 2 };
  const int32 count = parents.Count();
  TArray<uint8> state;
  state.SetCount(count);
  for (int32 start = 0; start < count; ++start) {
    int32 at = start;
    while (at >= 0 && state[at] == kUnseen) {
      state[at] = kOnPath;
      at = parents[at];
    }
    // The node returned lies on the loop itself, not merely below it. With parents {1, 2, 1} the
    // walk from 0 marks 0, 1 and 2, comes back to 1 and returns 1, though it started at 0.
    if (at >= 0 && state[at] == kOnPath) {
      return at;
    }
    // Walks the same path a second time and stops at the root or at the first node settled
    // earlier. Each node is relabelled once, which keeps the total work linear.
    for (at = start; at >= 0 && state[at] == kOnPath; at = parents[at]) {
      state[at] = kReachesRoot;
    }
  }
  return -1;
}

}  // namespace

// Entry strings are read without testing each result; a failure among them is caught by HasFailed
// at the end. The two counts are tested at once, since they size the arrays.
bool TResSceneMaterial::Read(TByteReader& reader) {
  reader.ReadString(name, "a material name");
  reader.ReadString(effect, "a material's effect name");
  int32 textureCount = 0;
  if (!reader.ReadCount(textureCount, kMinTextureEntryBytes, "material texture count")) {
    return false;
  }
  textures.SetCount(textureCount);
  for (TStringPair& texture : textures) {
    reader.ReadString(texture.first, "a material texture entry");
    reader.ReadString(texture.second, "a material texture entry");
  }
  int32 parameterCount = 0;
  if (!reader.ReadCount(parameterCount, kMinParameterEntryBytes, "material parameter count")) {
    return false;
  }
  parameters.SetCount(parameterCount);
  for (TSceneMaterialParameter& parameter : parameters) {
    reader.ReadString(parameter.name, "a material parameter entry");
    reader.Read(parameter.value, int32(sizeof(parameter.value)), "a material parameter entry");
  }
  return !reader.HasFailed();
}

// Pointers go before what they point to: the name tables first, then cameras, which point to
// nodes, nodes, which point to meshes, and meshes, which point to materials.
void TResScene::Clear() {
  nodeNames.Clear();
  materialNames.Clear();
  meshNames.Clear();
  cameraNames.Clear();
  collisionGrids.Clear();
  cameras.Clear();
  nodes.Clear();
  meshes.Clear();
  materials.Clear();
}

void TResScene::Load(TFileReader& reader) {
  TArray<uint8> bytes;
  if (!reader.ReadRemaining(bytes)) {
    // The object may still hold an earlier scene, which must not outlive a failed load.
    Clear();
    LogPrintf("TResScene::Load(): %s could not be read; the scene stays empty", reader.GetFileName().CStr());
    return;
  }
  LoadFromMemory(bytes.Data(), bytes.Count(), reader.GetFileName().CStr());
}

bool TResScene::LoadFromMemory(const uint8* bytes, int32 size, const char* name) {
  Clear();
  TByteReader reader(bytes, size);

  // Materials.
  int32 materialCount = 0;
  if (reader.ReadCount(materialCount, kMinMaterialBytes, "material count")) {
    materials.SetCount(materialCount);
    for (int32 i = 0; i < materialCount && !reader.HasFailed(); ++i) {
      materials[i].Read(reader);
    }
    // Names are entered only now that the array has its final size, so the stored addresses stay
    // good. Entries made after a failed read do no harm, because the failure path clears the table
    // too.
    for (TResSceneMaterial& material : materials) {
      materialNames.Set(material.name, &material);
    }
  }

  // Meshes.
  int32 meshCount = 0;
  if (!reader.HasFailed() && reader.ReadCount(meshCount, kMinMeshBytes, "mesh count")) {
    meshes.SetCount(meshCount);
    for (int32 i = 0; i < meshCount && !reader.HasFailed(); ++i) {
      TSceneMesh& mesh = meshes[i];
      mesh.flags = 0;
      reader.ReadString(mesh.name, "a mesh name");
      reader.ReadArray(mesh.vertices, "mesh vertex count", "mesh vertices");
      int32 subMeshCount = 0;
      if (!reader.ReadCount(subMeshCount, kMinSubMeshBytes, "sub-mesh count")) {
        // Leaves the mesh loop altogether, whereas the breaks inside the sub-mesh loop leave only
        // that one and rely on the failed reader to end the outer loop.
        break;
      }
      mesh.subMeshes.SetCount(subMeshCount);
      for (TSceneSubMesh& subMesh : mesh.subMeshes) {
        int32 materialIndex = 0;
        if (!reader.ReadValue(materialIndex, "a sub-mesh")) {
          break;
        }
        // Relies on materialCount being the size of the materials array; zero materials make any
        // index fail here.
        if (materialIndex < 0 || materialIndex >= materialCount) {
          reader.Fail(TString::Formatted("mesh \"%s\" names material %i of %i", mesh.name.CStr(), materialIndex,
                                         materialCount));
          break;
        }
        subMesh.material = &materials[materialIndex];
        // The flag belongs to the whole mesh: one sub-mesh with this material marks it, whatever
        // its other sub-meshes use.
        if (subMesh.material->name == "norender") {
          mesh.flags |= SCENE_MESH_NO_RENDER;
        }
        if (!reader.ReadArray(subMesh.indices, "index count", "mesh indices")) {
          break;
        }
        // Checked here once, so that code walking the triangle list can index the vertices without
        // a test of its own.
        for (const uint16 index : subMesh.indices) {
          if (index >= mesh.vertices.Count()) {
            reader.Fail(TString::Formatted("mesh \"%s\" names vertex %i of %i", mesh.name.CStr(), int32(index),
                                           mesh.vertices.Count()));
            break;
          }
        }
      }
      reader.ReadValue(mesh.sphereCentre, "a mesh's bounds");
      reader.ReadValue(mesh.sphereRadius, "a mesh's bounds");
      reader.ReadValue(mesh.boxMin, "a mesh's bounds");
      reader.ReadValue(mesh.boxMax, "a mesh's bounds");
      meshNames.Set(mesh.name, &mesh);
    }
  }

  // Nodes. Parents may point forward, so links are made once every record is
  // read and the hierarchy is known to be a forest.
  int32 nodeCount = 0;
  TArray<int32> parents;
  if (!reader.HasFailed() && reader.ReadCount(nodeCount, kMinNodeBytes, "node count")) {
    nodes.SetCount(nodeCount);
    parents.SetCount(nodeCount);
    for (int32 i = 0; i < nodeCount && !reader.HasFailed(); ++i) {
      TSceneNode& node = nodes[i];
      int32 meshIndex = -1;
      reader.ReadString(node.name, "a node name");
      reader.ReadValue(parents[i], "a node");
      reader.ReadValue(meshIndex, "a node");
      if (reader.HasFailed()) {
        break;
      }
      // -1 marks a root. This range check must come before FindParentCycle, which uses the parents
      // as array indices unchecked.
      if (parents[i] < -1 || parents[i] >= nodeCount) {
        reader.Fail(TString::Formatted("node \"%s\" names parent %i of %i", node.name.CStr(), parents[i], nodeCount));
        break;
      }
      if (meshIndex < -1 || meshIndex >= meshCount) {
        reader.Fail(TString::Formatted("node \"%s\" names mesh %i of %i", node.name.CStr(), meshIndex, meshCount));
        break;
      }
      node.mesh = meshIndex >= 0 ? &meshes[meshIndex] : nullptr;
      reader.ReadArray(node.tracks.positionKeys, "position key count", "position keys");
      reader.ReadArray(node.tracks.scaleKeys, "scale key count", "scale keys");
      reader.ReadArray(node.tracks.rotationKeys, "rotation key count", "rotation keys");
    }
    if (!reader.HasFailed()) {
      // Has to pass before any link is made: GetWorldMatrix climbs parents until it finds null and
      // would never return on a loop.
      const int32 looped = FindParentCycle(parents);
      if (looped >= 0) {
        reader.Fail(TString::Formatted("node \"%s\" is its own ancestor", nodes[looped].name.CStr()));
      }
    }
    if (!reader.HasFailed()) {
      // In file order, each child goes to the head of its parent's list, so a
      // parent lists its children in reverse file order.
      for (int32 i = 0; i < nodeCount; ++i) {
        TSceneNode& node = nodes[i];
        if (parents[i] >= 0) {
          TSceneNode& parent = nodes[parents[i]];
          node.parent = &parent;
          // If nodes 3, 5 and 7 all name node 0 as parent, its list ends up as 7, 5, 3. Inserting
          // at the head needs no search for the tail.
          node.nextSibling = parent.firstChild;
          parent.firstChild = &node;
        }
        nodeNames.Set(node.name, &node);
      }
    }
  }

  // Cameras.
  int32 cameraCount = 0;
  if (!reader.HasFailed() && reader.ReadCount(cameraCount, kMinCameraBytes, "camera count")) {
    cameras.SetCount(cameraCount);
    for (int32 i = 0; i < cameraCount && !reader.HasFailed(); ++i) {
      TSceneCamera& camera = cameras[i];
      int32 nodeIndex = 0;
      int32 targetIndex = -1;
      reader.ReadString(camera.name, "a camera name");
      reader.ReadValue(nodeIndex, "a camera");
      reader.ReadValue(targetIndex, "a camera");
      reader.ReadValue(camera.nearPlane, "a camera");
      reader.ReadValue(camera.farPlane, "a camera");
      if (reader.HasFailed()) {
        break;
      }
      // A camera must have a node but may lack a target, so -1 passes for targetIndex alone. In a
      // scene without nodes every camera is refused.
      if (nodeIndex < 0 || nodeIndex >= nodeCount || targetIndex < -1 || targetIndex >= nodeCount) {
        reader.Fail(TString::Formatted("camera \"%s\" names nodes %i and %i of %i", camera.name.CStr(), nodeIndex,
                                       targetIndex, nodeCount));
        break;
      }
      camera.node = &nodes[nodeIndex];
      camera.target = targetIndex >= 0 ? &nodes[targetIndex] : nullptr;
      reader.ReadArray(camera.fovKeys, "field-of-view key count", "field-of-view keys");
      cameraNames.Set(camera.name, &camera);
    }
  }

  // Collision grids.
  int32 gridCount = 0;
  if (!reader.HasFailed() && reader.ReadCount(gridCount, kMinGridBytes, "collision grid count")) {
    collisionGrids.SetCount(gridCount);
    for (int32 i = 0; i < gridCount && !reader.HasFailed(); ++i) {
      // The result is not needed, as the loop asks the reader itself. A grid with bad contents but
      // readable bytes empties itself and leaves the reader going, so the scene still loads with
      // that grid empty.
      collisionGrids[i].Read(reader, name);
    }
  }

  if (reader.HasFailed()) {
    // The reader counts from after the 4-byte version word; adding 4 gives the offset in the file,
    // so position 96 is logged as byte 100.
    LogPrintf("TResScene::Load(): refused \"%s\": %s (at byte %i); the scene stays empty", name,
              reader.GetProblem().CStr(), reader.Position() + 4);
    Clear();
    return false;
  }
  return true;
}

// The table yields an index, negative when the name is absent. The pointer returned leads into the
// nodes array and dies with it.
TSceneNode* TResScene::FindNode(const char* name) const {
  const int32 index = nodeNames.Find(name);
  return index >= 0 ? nodeNames[index].value : nullptr;
}

TSceneMesh* TResScene::FindMesh(const char* name) const {
  const int32 index = meshNames.Find(name);
  return index >= 0 ? meshNames[index].value : nullptr;
}

TResSceneMaterial* TResScene::FindMaterial(const char* name) const {
  const int32 index = materialNames.Find(name);
  return index >= 0 ? materialNames[index].value : nullptr;
}

TSceneCamera* TResScene::FindCamera(const char* name) const {
  const int32 index = cameraNames.Find(name);
  return index >= 0 ? cameraNames[index].value : nullptr;
}

void TSceneNode::CollectSubtree(TArray<TSceneNode*>& list) {
  // The limit counts whatever the caller's list already held. It also bounds the recursion, since
  // each call on the stack has added one entry.
  if (!Check(list.Count() < kMaxSubtreeNodes)) {
    return;
  }
  list.Append(this);
  for (TSceneNode* child = firstChild; child != nullptr; child = child->nextSibling) {
    child->CollectSubtree(list);
  }
}

TMatrix TSceneNode::GetLocalMatrix(uint32 time) const {
  const TTransform transform = tracks.Evaluate(time);
  TMatrix local = MatrixFromQuaternion(transform.rotation);
  MatrixScaleKeepTranslation(local, transform.scale);
  // The translation is the bottom row, so points multiply from the left as row vectors; that is
  // why GetWorldMatrix puts the child's matrix before its parent's. It is set last, after the
  // scale.
  local.SetRow(3, transform.position);
  return local;
}

// Nothing is cached: each call evaluates the tracks of the node and of every ancestor, so a node
// three levels below its root costs four evaluations.
TMatrix TSceneNode::GetWorldMatrix(uint32 time) const {
  // L x parent x grandparent ... up to the root; a walk rather than a
  // recursion, so a deep hierarchy costs no stack.
  TMatrix world = GetLocalMatrix(time);
  for (const TSceneNode* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent) {
    world = world * ancestor->GetLocalMatrix(time);
  }
  return world;
}
