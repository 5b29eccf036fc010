/*
 * Gives a design kind its body, either the scene's own or one inflated from a scanned drawing, and
 * puts it on the scene's skeleton. Init prepares the texture, the body and the sheet's points;
 * BuildFromCapture later passes a page mask to BuildFromMask, which inflates and binds it. Both
 * paths go through LoadScene, which sets the bind matrix and the raw pointers bodyMesh and
 * bodyNode that the other methods work on. SaveBody and LoadBody keep a drawn body on disk as a
 * mesh file and a texture file tied by a stamp.
 */
#include "capture/CharacterScene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "capture/Ballooner.h"
#include "capture/CaptureProcess.h"
#include "capture/Skeleton.h"
#include "core/FileStream.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Box.h"
#include "media/MeshVertex.h"
#include "core/Resource.h"
#include "media/Input.h"
#include "media/Renderer.h"

namespace {

constexpr int32 kShiftKey = 16;

}  // namespace

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

TString GetBodyMeshFileName(const char* displayName) {
  // Folder and name are joined with no separator between them, so the data folder's text has to
  // end in one.
  return TString::Formatted("%sBody-%s.msh", GetDataFolder().CStr(), displayName);
}

TString GetBodyTextureFileName(const char* displayName) {
  return TString::Formatted("%sBody-%s.png", GetDataFolder().CStr(), displayName);
}

namespace {

// True when the file's bytes are those the stamp was taken of.
bool IsTextureOf(const TBodyFile::TTextureStamp& stamp, const TString& textureFile) {
  TFileReader reader(textureFile);
  // The size is compared first, so a texture of another length is turned down without reading its
  // bytes.
  if (reader.GetRemaining() != stamp.size) {
    return false;
  }
  TArray<uint8> bytes;
  return reader.ReadRemaining(bytes) && TBodyFile::StampOf(bytes.Data(), bytes.Count()) == stamp;
}

}  // namespace

TCharacterScene::TCharacterScene() : sceneFile("character-hero.sce") {}

TCharacterScene::~TCharacterScene() {
  // The body texture is ours; the instance's material must not outlive it
  // holding a reference.
  if (TDynamicMesh* body = FindBodyInInstance()) {
    if (!body->subMeshes.IsEmpty()) {
      body->subMeshes[0].material.textures[0].texture = nullptr;
    }
  }
  framePoints.Clear();
  bodyTexture = nullptr;
  sheetInstance.Clear();
  instance.Clear();
  scene = nullptr;
}

// The array must hold kDesignKindCount scenes; scenes[k] becomes the character of table row k.
void TCharacterScene::InitAll(TCharacterScene* scenes) {
  TLogScope section("Init CharacterScenes");
  for (int32 k = 0; k < kDesignKindCount; ++k) {
    scenes[k].Init(g_designKinds[k].displayName, g_designKinds[k].sceneFile);
  }
}

int32 TCharacterScene::Init(const char* displayName, const char* sceneFileName) {
  name = displayName;
  sceneFile = sceneFileName;
  // The texture comes before the body, because LoadBody fills it and Bind hangs it on the
  // material. The sheet and its points come last, as they need the scene that LoadOrDefault sets.
  CreateBodyTexture();
  LoadOrDefault();
  if (scene) {
    sheetInstance.Instantiate(scene.Get(), "BindTransformer");
    sheetInstance.QueueAnimation(256, 1.0f);
  }
  FindFramePoints();
  FindGround();
  return framePoints.Count();
}

// The texture object stays the same from here on: LoadBody and BuildFromMask only replace its
// pixels, so a material that refers to it shows the new drawing.
void TCharacterScene::CreateBodyTexture() {
  TTexture* texture =
      TRenderer::Instance().CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, kTextureSize, kTextureSize, nullptr);
  TResTexture* wrapped = new TResTexture(texture);
  wrapped->SetDescription(TEXFMT_L8, kTextureSize, kTextureSize, kTextureSize, kTextureSize);
  bodyTexture = TRefPtr<TResTexture>(wrapped);
}

void TCharacterScene::FindFramePoints() {
  framePoints.Clear();
  if (!scene) {
    return;
  }
  // Points are taken in number order up to the first missing one: with 00, 01 and 03 in the scene,
  // the polygon gets two points.
  for (int32 i = 0; i < kMaxFramePoints; ++i) {
    const TSceneNode* node = scene->FindNode(TString::Formatted("FramePoint%02i", i).CStr());
    if (node == nullptr) {
      break;
    }
    const TVec3 p = node->GetWorldMatrix(256).GetRow(3);
    // Sheet units (-1..1, y up) become texture pixels (y down): (-1, 1) gives (0, 0), (0, 0) gives
    // (512, 512) and (1, -1) gives (1024, 1024).
    framePoints.Append(TVec2{(0.5f * p.x + 0.5f) * float(kTextureSize), (0.5f - 0.5f * p.y) * float(kTextureSize)});
  }
}

void TCharacterScene::FindGround() {
  const TSceneNode* node = scene ? scene->FindNode("Ground") : nullptr;
  hasGround = node != nullptr;
  // Cleared before the lookup so that no earlier point remains. Unlike the frame points, this one
  // is kept in sheet units.
  groundPoint = TVec2{};
  if (hasGround) {
    const TVec3 p = node->GetWorldMatrix(256).GetRow(3);
    groundPoint = TVec2{p.x, p.y};
  }
}

bool TCharacterScene::LoadScene(TResScene* newScene) {
  scene = newScene;
  // The raw pointers lead into the scene just replaced, so they are dropped before anything can
  // return early.
  bodyMesh = nullptr;
  bodyNode = nullptr;
  bindMatrix = g_identityMatrix;
  if (!scene) {
    LogPrintf("TCharacterScene::LoadScene(): %s: the scene did not load", sceneFile.CStr());
    Check(false);
    return false;
  }
  const TSceneNode* bindNode = scene->FindNode("BindTransformer");
  bodyMesh = scene->FindMesh("Body");
  for (TSceneNode& node : scene->nodes) {
    if (bodyMesh != nullptr && node.mesh == bodyMesh) {
      bodyNode = &node;
      break;
    }
  }
  if (bindNode == nullptr || bodyMesh == nullptr || bodyNode == nullptr || bodyMesh->subMeshes.IsEmpty()) {
    LogPrintf("TCharacterScene::LoadScene(): %s lacks \"BindTransformer\", the mesh \"Body\" or a node showing it",
              sceneFile.CStr());
    Check(false);
    // Both are cleared together, since Bind tests only bodyMesh before it uses bodyNode. The scene
    // itself is kept, so Init can still set up the sheet and read its points.
    bodyMesh = nullptr;
    bodyNode = nullptr;
    return false;
  }
  TMatrix inverseBody;
  MatrixInverse(inverseBody, bodyNode->GetWorldMatrix(0));
  // Positions sit in row 3, so the left matrix acts first: from the space of "BindTransformer" to
  // the world, then into the body node's own space.
  bindMatrix = bindNode->GetWorldMatrix(0) * inverseBody;
  return true;
}

void TCharacterScene::LoadOrDefault() {
  if (!LoadScene(TResManager::Get<TResScene>(sceneFile).Get())) {
    return;
  }
  if (LoadBody()) {
    return;
  }
  // Like Bind without reference points, except that bodyTexture is not put on the body: it holds
  // no drawing at this point.
  TSkeleton skeleton;
  skeleton.Build(*scene, "Bip01");
  TSkeleton::Skin(skeleton, *bodyMesh, bodyNode->GetWorldMatrix(0), nullptr);
  instance.Instantiate(scene.Get(), "BipedRoot");
}

TDynamicMesh* TCharacterScene::FindBodyInInstance() {
  if (bodyMesh == nullptr) {
    return nullptr;
  }
  for (TDynamicMesh& mesh : instance.GetMeshes()) {
    // Matched by the scene mesh it was made from, not by name, so bodyMesh has to belong to the
    // scene the instance was built from.
    if (mesh.sceneMesh == bodyMesh) {
      return &mesh;
    }
  }
  return nullptr;
}

void TCharacterScene::Bind(const TArray<TVec3>& referencePoints) {
  if (!scene || bodyMesh == nullptr) {
    return;
  }
  TSkeleton skeleton;
  skeleton.Build(*scene, "Bip01");
  // An empty array becomes null, so a saved body without reference points is skinned the way the
  // default one is.
  TSkeleton::Skin(skeleton, *bodyMesh, bodyNode->GetWorldMatrix(0),
                  referencePoints.IsEmpty() ? nullptr : &referencePoints);
  instance.Instantiate(scene.Get(), "BipedRoot");
  TDynamicMesh* body = FindBodyInInstance();
  if (!Check(body != nullptr && !body->subMeshes.IsEmpty())) {
    return;
  }
  // Set after Instantiate, because the material belongs to the instance's mesh and not to the
  // scene's.
  body->subMeshes[0].material.textures[0].texture = bodyTexture;
}

bool TCharacterScene::BuildFromCapture(const TCaptureProcess& capture) {
  const TRefPtr<TResTexture> mask = capture.GetMaskTexture();
  if (mask == nullptr || mask->GetTexture() == nullptr) {
    LogPrintf("TCharacterScene::BuildFromCapture(): no page mask to build \"%s\" from.", name.CStr());
    return false;
  }
  // The span only views the capture's bytes, which must stay unchanged until the build returns.
  return BuildFromMask(*mask->GetTexture(), std::span<const uint8>(capture.maskBytes.Data(), size_t(capture.maskBytes.Count())));
}

bool TCharacterScene::BuildFromMask(const TTexture& maskTexture, std::span<const uint8> maskBytes) {
  if (!LoadScene(TResManager::Get<TResScene>(sceneFile).Get())) {
    return false;
  }
  TArray<TVec3> referencePoints;
  // bindMatrix and bodyMesh are fresh from LoadScene, but framePoints are those Init found, so
  // Init must have run before. The texture is touched only after this succeeds, so a failed
  // drawing leaves the old pixels.
  if (!TBallooner::Balloon(referencePoints, maskTexture.GetWidth(), maskTexture.GetHeight(), maskBytes,
                           framePoints, bindMatrix, *bodyMesh)) {
    return false;
  }
  if (bodyTexture && bodyTexture->GetTexture() != nullptr) {
    bodyTexture->GetTexture()->CopyPixelDataFrom(maskTexture);
  }
  // Saving follows the copy above, because SaveBody writes bodyTexture's pixels, and precedes the
  // skinning, which LoadBody repeats through Bind. A failed save does not stop the new body from
  // being bound.
  if (TKeyboard::Instance().IsKeyDown(kShiftKey)) {
    SaveBody(referencePoints);
  }
  Bind(referencePoints);
  return true;
}

bool TCharacterScene::SaveBody(const TArray<TVec3>& referencePoints) const {
  const TString meshFile = GetBodyMeshFileName(name.CStr());
  const TString textureFile = GetBodyTextureFileName(name.CStr());
  if (bodyMesh == nullptr || bodyMesh->subMeshes.IsEmpty() || !bodyTexture || bodyTexture->GetTexture() == nullptr) {
    LogPrintf("TCharacterScene::SaveBody(): %s: no body to save", meshFile.CStr());
    return false;
  }
  // What saves of any body cut short left in the data folder.
  RemoveStaleTemporaryFiles(GetDirectoryPart(meshFile), TemporaryFilePattern("Body-*"));
  RemoveStaleTemporaryFiles(GetDirectoryPart(meshFile), "Body-*.png.new");

  // The texture goes to a side file first and takes its name only once the
  // mesh file is in place, so a failure on either leaves the previous pair
  // (or none). The mesh carries the texture's stamp: should the program stop
  // between the two renames, the new mesh and the old texture are no pair.
  const TString pendingTexture = textureFile + ".new";
  // The written file is read back because the stamp covers the file's bytes, which is what
  // LoadBody checks, and not the pixels. If SaveSurface fails, the array stays empty and the test
  // below reports it.
  TArray<uint8> textureBytes;
  if (bodyTexture->GetTexture()->SaveSurface(pendingTexture)) {
    TFileReader reader(pendingTexture);
    reader.ReadRemaining(textureBytes);
  }
  if (textureBytes.IsEmpty()) {
    DeleteFileForce(pendingTexture);
    LogPrintf("TCharacterScene::SaveBody(): could not write %s", textureFile.CStr());
    return false;
  }
  TBodyFile body;
  body.vertices = bodyMesh->vertices;
  body.referencePoints = referencePoints;
  // Only the first submesh's indices are stored, and LoadBody puts them back in the same place.
  body.indices = bodyMesh->subMeshes[0].indices;
  body.hasTextureStamp = true;
  body.textureStamp = TBodyFile::StampOf(textureBytes.Data(), textureBytes.Count());
  TArray<uint8> bytes;
  body.Write(bytes);
  TFileWriter writer(meshFile);
  const bool written = writer.IsOpen() && writer.Write(bytes.Data(), bytes.Count());
  // Close stands first in the test so that it runs even after a failed write, and its own failure
  // counts as well.
  if (!writer.Close() || !written) {
    DeleteFileForce(pendingTexture);
    LogPrintf("TCharacterScene::SaveBody(): could not write %s", meshFile.CStr());
    return false;
  }
  if (std::rename(NativePath(pendingTexture).CStr(), NativePath(textureFile).CStr()) != 0) {
    DeleteFileForce(pendingTexture);
    DeleteFileForce(meshFile);
    LogPrintf("TCharacterScene::SaveBody(): could not write %s", textureFile.CStr());
    return false;
  }
  LogPrintf("TCharacterScene::SaveBody(): saved %s", meshFile.CStr());
  return true;
}

bool TCharacterScene::LoadBody() {
  if (bodyMesh == nullptr || bodyMesh->subMeshes.IsEmpty()) {
    return false;
  }
  const TString meshFile = GetBodyMeshFileName(name.CStr());
  TArray<uint8> bytes;
  {
    TFileReader reader(meshFile);
    // Having no saved body is the ordinary case, so it is not logged.
    if (!reader.IsOpen()) {
      return false;
    }
    if (!reader.ReadRemaining(bytes)) {
      LogPrintf("TCharacterScene::LoadBody(): %s could not be read", meshFile.CStr());
      return false;
    }
  }
  TBodyFile body;
  TString problem;
  if (!body.Parse(bytes.Data(), bytes.Count(), problem)) {
    LogPrintf("TCharacterScene::LoadBody(): %s is damaged (%s); the default body stays", meshFile.CStr(),
              problem.CStr());
    return false;
  }
  const TString textureFile = GetBodyTextureFileName(name.CStr());
  if (!FileExists(NativePath(textureFile))) {
    LogPrintf("TCharacterScene::LoadBody(): %s has no texture %s; the default body stays", meshFile.CStr(),
              textureFile.CStr());
    return false;
  }
  // A mesh file without a stamp skips this test and is paired with the texture by name alone.
  if (body.hasTextureStamp && !IsTextureOf(body.textureStamp, textureFile)) {
    LogPrintf("TCharacterScene::LoadBody(): %s and %s come from two different saves; the default body stays",
              meshFile.CStr(), textureFile.CStr());
    return false;
  }
  // The checks are done, so the mesh may change now. Vertices and indices go in together, as the
  // indices count into these vertices.
  bodyMesh->vertices = std::move(body.vertices);
  bodyMesh->subMeshes[0].indices = std::move(body.indices);
  // The mesh's old box and sphere describe the body just replaced, so both are computed again from
  // the new vertices.
  TBox box;
  for (const TVertWithNorm& vertex : bodyMesh->vertices) {
    ExtendBounds(box, TVec3{vertex.x, vertex.y, vertex.z});
  }
  bodyMesh->boxMin = box.min;
  bodyMesh->boxMax = box.max;
  ComputeBoundingSphere(bodyMesh->vertices.Data(), bodyMesh->vertices.Count(), bodyMesh->sphereCentre,
                        bodyMesh->sphereRadius);
  Bind(body.referencePoints);
  if (bodyTexture && bodyTexture->GetTexture() != nullptr) {
    bodyTexture->GetTexture()->LoadSurface(textureFile);
  }
  return true;
}

void TCharacterScene::SetFrameColour(const TVec3& colour) {
  for (const char* meshName : {"Frame", "Ground"}) {
    TDynamicMesh* mesh = sheetInstance.FindMesh(meshName);
    if (mesh == nullptr || mesh->subMeshes.IsEmpty()) {
      // A missing mesh or parameter skips only that mesh, so a sheet without "Frame" still gets
      // its "Ground" coloured.
      continue;
    }
    TMaterial& material = mesh->subMeshes[0].material;
    if (material.parameterCount < 1) {
      continue;
    }
    float* value = material.parameters[0].value;
    value[0] = colour.x;
    value[1] = colour.y;
    value[2] = colour.z;
    value[3] = 1.0f;
  }
}
