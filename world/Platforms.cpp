// The level's platforms as a whole: construction, the planet scene, region
// claiming, the build of one level and drawing.
#include "world/Platforms.h"

#include "core/Log.h"
#include "media/Renderer.h"
#include "media/Scene.h"

namespace {

constexpr float kStandInGroundWidth = 200.0f;

// A material of the planet scene; a scene that lacks it keeps the material
// as it was (the level still builds, drawn with what it has).
void InitPlanetMaterial(TMaterial& material, const TResScene* scene, const char* name) {
  const TResSceneMaterial* found = scene != nullptr ? scene->FindMaterial(name) : nullptr;
  if (!Check(found != nullptr)) {
    LogPrintf("TPlatforms::LoadPlanet(): the planet scene has no material \"%s\"", name);
    return;
  }
  material.Init(*found, scene);
}

}  // namespace

void TPlatforms::SetTextureSlot(TMaterial& material, int32 slot, TResTexture* texture) {
  // Only slots the material's file gives reach the effect.
  if (material.textureCount > slot) {
    material.textures[slot].texture = texture;
  }
}

TPlatforms::TPlatforms() {
  FillPlatformProfiles();
  for (TPlatform& platform : platforms) {
    platform.mesh.CreateBuffers(1, kPlatformVertexRoom);
  }
  platformCount = 0;
  // Something flat to stand on before any level is built.
  collision.BeginBuild(4, 2);
  Check(collision.AddGroundQuad(kStandInGroundWidth));  // an empty grid always has room for two
  collision.EndBuild();

  TRefPtr<TResScene> columns = TResManager::Get<TResScene>("column.sce");
  columnScene.Instantiate(columns.Get(), "ROOT");
  columnScene.Update(g_identityMatrix);
  poleMesh = columnScene.FindMesh("Pole");
  baseMesh = columnScene.FindMesh("Base");

  groundMesh.CreateBuffers(2, kGroundVertexRoom);
}

void TPlatforms::LoadPlanet(const char* sceneName) {
  TRefPtr<TResScene> scene = TResManager::Get<TResScene>(sceneName);
  planetScene.Instantiate(scene.Get(), "ROOT");
  const TResScene* planet = planetScene.GetScene();
  InitPlanetMaterial(platformMaterial, planet, "platform");
  InitPlanetMaterial(groundMaterial, planet, "ground");
  InitPlanetMaterial(undergroundMaterial, planet, "underground");

  TRenderer& renderer = TRenderer::Instance();
  for (TRefPtr<TResTexture>* target : {&shadowScratchTarget, &platformShadowTarget, &groundShadowTarget}) {
    *target = renderer.CreateRenderTarget(kShadowTargetSize, kShadowTargetSize, 2);
    renderer.ClearRenderTarget(target->Get(), TColor(1.0f, 1.0f, 1.0f, 1.0f));
  }

  if (platformMaterial.textureCount > 3) {
    platformMaterial.textures[3].texture = platformShadowTarget;
  }
  TDynamicMesh* border = planetScene.FindMesh("GroundBorder");
  if (border != nullptr && !border->subMeshes.IsEmpty()) {
    SetTextureSlot(border->subMeshes[0].material, 2, groundShadowTarget.Get());
  }
}

TVec3 TPlatforms::MarkerToWorld(const TMarker& marker, float h) const {
  return Vec3TransformCoord(TVec3{(marker.x - 0.5f) * 2.0f, h, (marker.y - 0.5f) * -2.0f}, pageMatrix);
}

void TPlatforms::PlaceAll(const TMatrix& page, TResTexture* mask, const TMarker* markers, int32 markerCount,
                          const TOutline& root, bool jetpack) {
  pageMatrix = page;
  if (!MatrixInverse(inversePageMatrix, pageMatrix)) {
    LogLine("TPlatforms::Build(): the page matrix has no inverse");
    inversePageMatrix = g_identityMatrix;
  }
  width = mask != nullptr ? float(mask->GetWidth()) : 512.0f;
  height = mask != nullptr ? float(mask->GetHeight()) : 512.0f;
  if (!(width > 0.0f && height > 0.0f)) {
    LogPrintf("TPlatforms::Build(): the page mask is %.0f x %.0f; the level takes 512 x 512", double(width),
              double(height));
    width = height = 512.0f;
  }
  heightUnit = jetpack ? 6.0f : 4.0f;

  platformCount = 0;
  columnCount = 0;
  unplacedCount = 0;
  badPlatform = -1;
  for (TPlatform& platform : platforms) {
    platform.SetParent(nullptr);
    platform.childCount = 0;
    platform.region = nullptr;
  }
  for (int32 i = 0; i < markerCount; ++i) {
    if (!IsPlatformMarker(markers[i].type)) {
      continue;
    }
    if (!FindRegion(markers[i], root) && unplacedCount < kMaxColumns) {
      unplaced[unplacedCount++] = markers[i];
    }
  }

  // Only the immediately enclosing region counts as a parent.
  for (int32 i = 0; i < platformCount; ++i) {
    const TOutline* enclosing = platforms[i].region->parent;
    TPlatform* parent = nullptr;
    for (int32 k = 0; k < platformCount && parent == nullptr; ++k) {
      if (k != i && platforms[k].region == enclosing) {
        parent = &platforms[k];
      }
    }
    platforms[i].SetParent(parent);
  }
  for (int32 i = 0; i < platformCount; ++i) {
    if (platforms[i].parent == nullptr) {
      platforms[i].ComputeHeights();
    }
  }
}

bool TPlatforms::Build(const TMatrix& page, TResTexture* mask, const TMarker* markers, int32 markerCount,
                       const TOutline& root, bool jetpack) {
  if (markerCount < 0 || (markerCount > 0 && markers == nullptr)) {
    markerCount = 0;
  }
  // The page mask reaches every material that has a slot for it before any
  // platform copies the platform material.
  for (TMaterial* material : {&platformMaterial, &groundMaterial, &undergroundMaterial}) {
    if (material->textureCount >= 2) {
      material->textures[1].texture = mask;
    }
  }
  planetMatrix = page;
  MatrixScaleKeepTranslation(planetMatrix, TVec3{0.04f, 1.0f, 0.033333335f});
  planetMatrix.m[3][1] += 0.1f;
  planetScene.Update(planetMatrix);

  PlaceAll(page, mask, markers, markerCount, root, jetpack);

  collision.BeginBuild(8192, 16384);
  for (int32 i = 0; i < platformCount; ++i) {
    TPlatform& platform = platforms[i];
    if (!platform.CreateMesh(collision, platformMaterial)) {
      LogPrintf("TPlatforms::Build(): platform %i (marker at %.3f, %.3f) cannot be built: %s", i,
                double(platform.marker.x), double(platform.marker.y), platform.failure);
      badPlatform = i;
      // CreateMesh leaves the grid empty and closed on every failure.
      if (collision.IsBuilding()) {
        collision.BeginBuild(0, 0);
        collision.EndBuild();
      }
      return false;
    }
    AddColumn(TVec3{platform.attach.x, platform.attach.y + 1.5f, platform.attach.z});
  }
  for (int32 i = 0; i < unplacedCount; ++i) {
    AddColumn(MarkerToWorld(unplaced[i], 0.5f));
  }
  CreateGroundMesh(mask);
  BuildCollision(mask);
  CreateGroundShadow(markers, markerCount);
  CreateGroundPage(mask);
  return true;
}

void TPlatforms::AddColumn(const TVec3& top) {
  if (!Check(columnCount < kMaxColumns)) {
    return;
  }
  TColumn& column = columns[columnCount++];
  column.top = g_identityMatrix;
  column.top.SetRow(3, top);
  column.base = g_identityMatrix;
  column.base.SetRow(3, TVec3{top.x, -2.0f, top.z});
}

void TPlatforms::BuildCollision(TResTexture* mask) {
  // A part the grid refuses (it holds at most 65536 triangles) is named in
  // the log; the grid still closes with what it took.
  if (!collision.AddMesh(groundMesh, g_identityMatrix)) {
    LogLine("TPlatforms::Build(): the ground is not in the collision grid");
  }
  if (poleMesh != nullptr) {
    for (int32 k = 0; k < columnCount; ++k) {
      if (!collision.AddMesh(*poleMesh, columns[k].top)) {
        LogPrintf("TPlatforms::Build(): column %i is not in the collision grid", k);
      }
    }
  }
  TDynamicMesh* fence = planetScene.FindMesh("GroundCollision");
  TSceneSpatial* fenceNode = planetScene.FindNode("GroundCollision");
  if (fence != nullptr && fenceNode != nullptr && !collision.AddMesh(*fence, fenceNode->worldMatrix)) {
    LogLine("TPlatforms::Build(): \"GroundCollision\" is not in the collision grid");
  }
  if (mask == nullptr && !collision.AddGroundQuad(kStandInGroundWidth)) {
    LogLine("TPlatforms::Build(): the flat ground is not in the collision grid");
  }
  collision.EndBuild();
}

bool TPlatforms::FindRegion(const TMarker& marker, const TOutline& node) {
  if (!node.points.IsEmpty()) {
    // Pixels have 16-bit coordinates: one beyond them lies in no region (and
    // a float beyond an integer's range has no conversion to one).
    const float x = width * marker.x;
    const float y = height * marker.y;
    if (!(x > -1.0f && x < 65536.0f && y > -1.0f && y < 65536.0f) || !node.ContainsPoint(uint16(x), uint16(y))) {
      return false;
    }
  }
  for (const TOutline& child : node.children) {
    if (FindRegion(marker, child)) {
      return true;
    }
  }
  if (node.points.IsEmpty()) {
    return false;  // the root is the paper itself
  }
  for (int32 i = 0; i < platformCount; ++i) {
    if (platforms[i].region == &node) {
      return false;  // taken: the marker falls back to the enclosing region
    }
  }
  if (platformCount >= kMaxPlatforms) {
    return false;
  }
  platforms[platformCount++].Init(marker, &node, *this);
  return true;
}

void TPlatforms::Render() const {
  // Everything here stands still but a platform being raised, with its
  // column: the shadow map keeps the rest between frames.
  for (int32 i = 0; i < platformCount; ++i) {
    const TStaticDraws still(platforms[i].IsAtRest());
    platforms[i].mesh.Render(g_identityMatrix);
  }
  for (int32 k = 0; k < columnCount; ++k) {
    const TStaticDraws still(k >= platformCount || platforms[k].IsAtRest());
    TMatrix top = columns[k].top;
    TMatrix base = columns[k].base;
    if (k < platformCount) {
      // The column follows its rising platform.
      const TVec3& attach = platforms[k].attach;
      top.SetRow(3, TVec3{attach.x, attach.y + 1.5f, attach.z});
      base.SetRow(3, TVec3{attach.x, -2.0f, attach.z});
    }
    if (poleMesh != nullptr) {
      poleMesh->Render(top);
    }
    if (baseMesh != nullptr) {
      baseMesh->Render(base);
    }
  }
  const TStaticDraws still;
  planetScene.Render();
  groundMesh.Render(g_identityMatrix);
}
