// The ground of a level (the page as a flat surface, meshed around the
// top-level platforms, with a pit under each) and the ground shadow rendered
// once per build from straight above into small targets.
#include <algorithm>
#include <cmath>

#include "capture/Voronoi.h"
#include "core/Color.h"
#include "core/Log.h"
#include "media/Camera.h"
#include "media/QuadBatch.h"
#include "media/Renderer.h"
#include "media/Scene.h"
#include "world/Platforms.h"

namespace {

constexpr float kPitDepth = -2.0f;
constexpr float kPitFloorInset = 20.0f;
// The ground shadow's targets cover world x and z -90..90.
constexpr float kShadowHalfExtent = 90.0f;

// The world point at page texture coordinates (u, v) and height h.
TVec3 PageToWorld(const TMatrix& pageMatrix, float u, float v, float h) {
  return Vec3TransformCoord(TVec3{(u - 0.5f) * 2.0f, h, (v - 0.5f) * -2.0f}, pageMatrix);
}

class TGroundWriter {
 public:
  TGroundWriter(const TMatrix& pageMatrix, float width, float height, TVertWithNorm* vertices)
      : m_pageMatrix(pageMatrix), m_width(width), m_height(height), m_vertices(vertices) {}

  // A ground vertex at page pixel p and height h; texture coordinates and
  // colour carry the page position.
  void Write(int32 index, const TVec2& p, float h) const {
    const float u = p.x / m_width;
    const float v = p.y / m_height;
    const TVec3 world = PageToWorld(m_pageMatrix, u, v, h);
    m_vertices[index] = TVertWithNorm{world.x, world.y, world.z, 0.0f, 1.0f, 0.0f,
                                      TColor(u, v, 0.0f, 1.0f).ToARGB(), u, v};
  }

 private:
  TMatrix m_pageMatrix;
  float m_width;
  float m_height;
  TVertWithNorm* m_vertices;
};

TArray<TVec2> RegionLoop(const TOutline& region, float spacing) {
  TArray<TVec2> loop = OutlineToPolyline(region);
  if (!loop.IsEmpty()) {
    ResamplePolyline(loop, spacing);
  }
  return loop;
}

// The shadow camera: straight down, world x and z -90..90 on the target
// (+z at the top), heights 70 (depth 0) to -5 (depth 1).
TCamera ShadowCamera() {
  TCamera camera;
  camera.matrix = g_identityMatrix;
  camera.matrix.m[0][0] = kShadowHalfExtent;
  camera.matrix.m[1][1] = 0.0f;
  camera.matrix.m[1][2] = kShadowHalfExtent;
  camera.matrix.m[2][1] = -75.0f;
  camera.matrix.m[2][2] = 0.0f;
  camera.matrix.SetRow(3, TVec3{0.0f, 70.0f, 0.0f});
  camera.fov = 0.0f;
  camera.nearZ = 0.0f;
  camera.farZ = 0.0f;
  return camera;
}

void BeginSilhouettes(TResTexture* target) {
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetRenderTarget(target);
  renderer.SetCamera(ShadowCamera());
  renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 0.0f));
  renderer.ClearDepth();
}

TMatrix Placed(const TVec3& translation, float scale) {
  TMatrix m = g_identityMatrix;
  m.m[0][0] = m.m[1][1] = m.m[2][2] = scale;
  m.SetRow(3, translation);
  return m;
}

}  // namespace

bool TPlatforms::CreateGroundMesh(TResTexture* mask) {
  if (groundMesh.vertexBuffer == nullptr || groundMesh.subMeshes.Count() < 2) {
    LogLine("TPlatforms::CreateGroundMesh(): the ground has no buffers");
    return false;
  }
  const float spacing = width * 10.0f / 512.0f;
  TArray<TVec2> page;
  page.Append(TVec2{0.0f, 0.0f});
  page.Append(TVec2{0.0f, height});
  page.Append(TVec2{width, height});
  page.Append(TVec2{width, 0.0f});
  ResamplePolyline(page, spacing);

  TVoronoi top;
  top.AddLoop(page);
  for (int32 i = 0; i < platformCount; ++i) {
    if (platforms[i].parent == nullptr) {
      top.AddLoop(RegionLoop(*platforms[i].region, spacing));
    }
  }

  TVertWithNorm* vertices = static_cast<TVertWithNorm*>(groundMesh.vertexBuffer->Lock().data);
  const TGroundWriter writer(pageMatrix, width, height, vertices);
  TIndexBuffer* topIndices = groundMesh.subMeshes[0].indices;
  TIndexBuffer* pitIndices = groundMesh.subMeshes[1].indices;
  int32 vertexCount = 0;
  if (top.Generate()) {
    const int32 m = top.meshPoints.Count();
    const int32 t = top.triangles.Count();
    if (!groundMesh.CheckCapacity(m, 3 * t, "TPlatforms::CreateGroundMesh(): Top surface")) {
      return false;
    }
    for (int32 i = 0; i < m; ++i) {
      writer.Write(i, top.meshPoints[i], 0.0f);
    }
    uint16* indices = static_cast<uint16*>(topIndices->Lock().data);
    for (int32 k = 0; k < t; ++k) {
      for (int32 c = 0; c < 3; ++c) {
        indices[3 * k + c] = top.triangles[k].index[c];
      }
    }
    topIndices->SetUsedCount(3 * t);
    vertexCount = m;
  } else {
    // The page rectangle alone; the pits are still cut below.
    LogLine("TPlatforms::CreateGroundMesh(): the ground around the platforms cannot be meshed; the page is flat");
    const TVec2 corners[4] = {{0.0f, 0.0f}, {0.0f, height}, {width, height}, {width, 0.0f}};
    for (int32 i = 0; i < 4; ++i) {
      writer.Write(i, corners[i], 0.0f);
    }
    uint16* indices = static_cast<uint16*>(topIndices->Lock().data);
    const uint16 order[6] = {0, 3, 2, 0, 2, 1};
    for (int32 k = 0; k < 6; ++k) {
      indices[k] = order[k];
    }
    topIndices->SetUsedCount(6);
    vertexCount = 4;
  }
  topIndices->SetFirstVertex(0);
  topIndices->SetVertexCount(vertexCount);
  topIndices->Unlock();
  groundMesh.subMeshes[0].material = groundMaterial;
  SetTextureSlot(groundMesh.subMeshes[0].material, 1, mask);

  const int32 b0 = vertexCount;
  uint16* pit = static_cast<uint16*>(pitIndices->Lock().data);
  int32 pitUsed = 0;
  for (int32 i = 0; i < platformCount; ++i) {
    if (platforms[i].parent != nullptr) {
      continue;
    }
    TVoronoi hole;
    hole.AddLoop(RegionLoop(*platforms[i].region, spacing));
    if (!hole.Generate() || hole.loops.IsEmpty()) {
      continue;  // a region that cannot be meshed gets no pit
    }
    const int32 b = vertexCount;
    const int32 m = hole.meshPoints.Count();
    const int32 t = hole.triangles.Count();
    const TVoronoi::TLoop& loop = hole.loops[0];
    const int32 n = loop.count;
    // Both sub-meshes have the same index room, which CheckCapacity reads.
    if (!groundMesh.CheckCapacity(b + 2 * m, pitUsed + 3 * t + 6 * n + 6, "TPlatforms::CreateGroundMesh(): Holes")) {
      return false;
    }
    for (int32 k = 0; k < m; ++k) {
      const TVec2& p = hole.meshPoints[k];
      writer.Write(b + k, p, 0.0f);
      const TVoronoi::TPointInfo& info = hole.pointInfo[k];
      float f = kPitFloorInset / info.distance;
      f = std::isnan(f) ? 1.0f : std::min(f, 1.0f);
      writer.Write(b + m + k, p + (info.axis - p) * f, kPitDepth);
    }
    for (int32 k = 0; k < t; ++k) {
      for (int32 c = 0; c < 3; ++c) {
        pit[pitUsed++] = uint16(hole.triangles[k].index[c] + b + m);
      }
    }
    for (int32 a = 0; a < n; ++a) {
      const int32 p = loop.start + a;
      const int32 q = loop.start + (a + 1) % n;
      const uint16 wall[6] = {uint16(b + p),     uint16(b + m + q), uint16(b + q),
                              uint16(b + p),     uint16(b + m + p), uint16(b + m + q)};
      for (uint16 index : wall) {
        pit[pitUsed++] = index;
      }
    }
    vertexCount += 2 * m;
  }
  pitIndices->SetFirstVertex(b0);
  pitIndices->SetVertexCount(vertexCount - b0);
  pitIndices->SetUsedCount(pitUsed);
  pitIndices->Unlock();
  groundMesh.subMeshes[1].material = undergroundMaterial;
  SetTextureSlot(groundMesh.subMeshes[1].material, 1, mask);

  groundMesh.ComputeBounds(vertices, vertexCount);
  groundMesh.vertexBuffer->SetUsedCount(vertexCount);
  groundMesh.vertexBuffer->Unlock();
  groundMesh.LogUsage("TPlatforms::CreateGroundMesh()");
  return true;
}

namespace {

// The ground shadow's texture coordinates (s, t) as functions of the page's
// (u, v): s = dot(s, (u, v, 1)) and t likewise, for a pass parameter each.
void PageToShadowTexture(const TMatrix& pageMatrix, float s[3], float t[3]) {
  const TVec3 origin = PageToWorld(pageMatrix, 0.0f, 0.0f, 0.0f);
  const TVec3 alongU = PageToWorld(pageMatrix, 1.0f, 0.0f, 0.0f) - origin;
  const TVec3 alongV = PageToWorld(pageMatrix, 0.0f, 1.0f, 0.0f) - origin;
  // s = (x / extent + 1) / 2 and t = (1 - z / extent) / 2, as the receiving
  // effects have it.
  const float scale = 0.5f / kShadowHalfExtent;
  s[0] = alongU.x * scale, s[1] = alongV.x * scale, s[2] = 0.5f + origin.x * scale;
  t[0] = -alongU.z * scale, t[1] = -alongV.z * scale, t[2] = 0.5f - origin.z * scale;
}

// The ground shadow passes' scene, shared by every pass of a build.
constexpr const char* kPostScene = "groundShadowPost.sce";

// Builds a material of the ground shadow passes' scene; false, with a log
// line naming the caller, when the scene or the material is missing.
bool InitPostMaterial(const TResScene* scene, const char* name, TMaterial& material, const char* caller) {
  const TResSceneMaterial* found = scene != nullptr ? scene->FindMaterial(name) : nullptr;
  if (found == nullptr) {
    LogPrintf("%s: \"%s\" has no material \"%s\"", caller, kPostScene, name);
    return false;
  }
  material.Init(*found, scene);
  return true;
}

// One quad between two clip-space corners, drawn with the material.
void DrawClipQuad(TQuadBatch& batch, const TMaterial& material, const TVec3& minimum, const TVec3& maximum) {
  batch.Begin();
  const int32 entry = batch.AddEntry(material);
  batch.AddQuad(entry, minimum, maximum, TVec2{0.0f, 1.0f}, TVec2{1.0f, 0.0f}, 0xFFFFFFFFu);
  batch.End();
  batch.Draw(g_identityMatrix);
}

}  // namespace

void DrawFullTargetQuad(TQuadBatch& batch, const TMaterial& material) {
  DrawClipQuad(batch, material, TVec3{-1.00390625f, -0.99609375f, 0.0f}, TVec3{0.99609375f, 1.00390625f, 0.0f});
}

void TPlatforms::CreateGroundShadow(const TMarker* markers, int32 markerCount) {
  if (shadowScratchTarget.Get() == nullptr || platformShadowTarget.Get() == nullptr ||
      groundShadowTarget.Get() == nullptr) {
    return;  // no planet loaded: nothing samples the shadow
  }
  TRenderer& renderer = TRenderer::Instance();
  TRefPtr<TResScene> post = TResManager::Get<TResScene>(kPostScene);
  const TResScene* scene = post.Get();
  TMaterial blurX;
  TMaterial blurY;
  TMaterial combine;
  TMaterial strengthen;
  TMaterial copy;
  bool complete = scene != nullptr;
  const struct {
    TMaterial* material;
    const char* name;
  } passes[] = {{&blurX, "post-blur-x"},
                {&blurY, "post-blur-y"},
                {&combine, "ground-shadow-combine"},
                {&strengthen, "ground-shadow-strengthen"}};
  for (const auto& pass : passes) {
    complete = InitPostMaterial(scene, pass.name, *pass.material, "TPlatforms::CreateGroundShadow()") && complete;
  }
  const TResSceneMaterial* quad = renderer.GetDefaultMaterial(TRenderer::MATERIAL_DIFFUSE_QUAD);
  if (quad != nullptr) {
    copy.Init(*quad, renderer.GetDefaultMaterialsScene());
  } else {
    complete = false;
  }
  if (!complete) {
    // Without every pass the targets keep what they hold (white: no shadow)
    // rather than a half-processed picture.
    return;
  }

  TQuadBatch batch;
  batch.Init(1, 1);
  const auto pass = [&](TResTexture* target, TMaterial& material, TResTexture* first, TResTexture* second) {
    renderer.SetRenderTarget(target);
    renderer.SetCamera(g_identityCamera);
    SetTextureSlot(material, 0, first);
    if (second != nullptr) {
      SetTextureSlot(material, 1, second);
    }
    DrawFullTargetQuad(batch, material);
  };
  const auto setBlurStep = [&](float step) {
    for (TMaterial* blur : {&blurX, &blurY}) {
      if (blur->parameterCount > 0) {
        blur->parameters[0].value[0] = step;
      }
    }
  };
  const auto elevators = [&](float scale) {
    for (int32 i = 0; i < markerCount; ++i) {
      if (markers[i].type != MARKER_ELEVATOR) {
        continue;
      }
      const TMatrix placed = Placed(MarkerToWorld(markers[i], 20.0f), scale);
      if (poleMesh != nullptr) {
        poleMesh->Render(placed);
      }
      if (baseMesh != nullptr) {
        baseMesh->Render(placed);
      }
    }
  };

  TResTexture* scratch = shadowScratchTarget.Get();
  TResTexture* platformShadow = platformShadowTarget.Get();
  TResTexture* ground = groundShadowTarget.Get();

  // Silhouettes: the platforms, then the columns and elevators.
  BeginSilhouettes(scratch);
  for (int32 i = 0; i < platformCount; ++i) {
    platforms[i].mesh.Render(g_identityMatrix);
  }
  BeginSilhouettes(platformShadow);
  for (int32 k = 0; k < columnCount; ++k) {
    if (k < platformCount) {
      const TVec3& attach = platforms[k].attach;
      const TMatrix top = Placed(TVec3{attach.x, attach.y + 1.5f, attach.z}, 1.0f);
      if (baseMesh != nullptr) {
        baseMesh->Render(top);
      }
      if (poleMesh != nullptr) {
        poleMesh->Render(top);
      }
    } else if (poleMesh != nullptr) {
      poleMesh->Render(Placed(columns[k].base.GetRow(3), 1.0f));
    }
  }
  elevators(1.25f);

  // The ground shadow: combined, strengthened and blurred twice.
  pass(ground, combine, scratch, platformShadow);
  pass(scratch, copy, ground, nullptr);
  setBlurStep(1.0f);
  for (int32 round = 0; round < 2; ++round) {
    pass(platformShadow, strengthen, scratch, ground);
    pass(ground, copy, platformShadow, nullptr);
    pass(platformShadow, blurX, ground, nullptr);
    pass(ground, blurY, platformShadow, nullptr);
  }

  // The shadow the poles and elevators cast onto the platforms.
  BeginSilhouettes(scratch);
  if (poleMesh != nullptr) {
    for (int32 i = 0; i < platformCount; ++i) {
      const TVec3& attach = platforms[i].attach;
      poleMesh->Render(Placed(TVec3{attach.x, attach.y + 1.5f, attach.z}, 1.0f));
    }
  }
  elevators(1.1f);
  renderer.SetCamera(g_identityCamera);
  pass(platformShadow, combine, scratch, scratch);
  setBlurStep(0.5f);
  pass(scratch, blurX, platformShadow, nullptr);
  pass(platformShadow, blurY, scratch, nullptr);

  renderer.SetRenderTarget(nullptr);
}

void TPlatforms::CreateGroundPage(TResTexture* mask) {
  if (mask == nullptr || groundShadowTarget.Get() == nullptr || groundMesh.subMeshes.Count() < 2) {
    return;  // no page or no planet: nothing to combine
  }
  TRefPtr<TResScene> post = TResManager::Get<TResScene>(kPostScene);
  TMaterial combine;
  const bool found = InitPostMaterial(post.Get(), "ground-page", combine, "TPlatforms::CreateGroundPage()");
  if (!found || combine.textureCount < 2 || combine.parameterCount < 2) {
    LogLine("TPlatforms::CreateGroundPage(): without the ground's page the ground reads the page mask, whose grey "
            "then stands for its shadow");
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  const int32 w = mask->GetWidth();
  const int32 h = mask->GetHeight();
  TResTexture* target = groundPageTarget.Get();
  if (target == nullptr || target->GetWidth() != w || target->GetHeight() != h) {
    groundPageTarget = renderer.CreateRenderTarget(w, h, TEXFMT_A8R8G8B8);
    target = groundPageTarget.Get();
  }
  if (target == nullptr || target->GetTexture() == nullptr) {
    LogPrintf("TPlatforms::CreateGroundPage(): no %i x %i target; the ground reads the page mask", w, h);
    return;
  }
  SetTextureSlot(combine, 0, mask);
  SetTextureSlot(combine, 1, groundShadowTarget.Get());
  float s[3];
  float t[3];
  PageToShadowTexture(pageMatrix, s, t);
  for (int32 k = 0; k < 3; ++k) {
    combine.parameters[0].value[k] = s[k];
    combine.parameters[1].value[k] = t[k];
  }
  renderer.SetRenderTarget(target);
  renderer.SetCamera(g_identityCamera);
  // The pass reads its texels by their pixel, so the quad only has to
  // cover the whole target.
  TQuadBatch batch;
  batch.Init(1, 1);
  DrawClipQuad(batch, combine, TVec3{-1.0f, -1.0f, 0.0f}, TVec3{1.0f, 1.0f, 0.0f});
  renderer.SetRenderTarget(nullptr);
  for (int32 sub = 0; sub < 2; ++sub) {
    SetTextureSlot(groundMesh.subMeshes[sub].material, 1, target);
  }
}
