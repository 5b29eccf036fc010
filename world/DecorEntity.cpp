/*
 * Fills a small array of world matrices at construction, by a placement rule chosen from the kind,
 * and later draws from it. Flowers and trees stay fixed after that: one shared mesh is drawn
 * through each matrix, in full or as a cached coarse copy. The statue uses only the first matrix,
 * applied when its design is posed rather than when it is drawn, so its updates just wait for the
 * next pose time.
 */
#include "world/DecorEntity.h"

#include <algorithm>

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/Log.h"
#include "core/Quaternion.h"
#include "core/Random.h"
#include "core/Scalar.h"
#include "media/Renderer.h"
#include "media/SceneInstance.h"
#include "world/EntityWorld.h"

const TEntityType TDecorEntity::kType = {"Decor"};

namespace {

constexpr int32 kFlowerCount = TDecorEntity::kMaxInstances;
constexpr int32 kTreeCount = TDecorEntity::kMaxInstances;
constexpr int32 kMaxClump = 5;
// Flowers are dropped from this height over this length onto whatever is
// below.
constexpr float kDropHeight = 100.0f;
// The statue's poses: frames 10 to 16, held 10 to 20 seconds each.
constexpr int32 kFirstPoseFrame = 10;
constexpr int32 kPoseFrames = 6;
constexpr double kPoseSeconds = 10.0;

float Rand() { return TRandom::Instance().Float(1.0f); }

}  // namespace

TDecorEntity::TDecorEntity(TEntityWorld* world, int32 kind, TCharacterScene* characterScenes, float statueDist)
    : TEntity(world, &kType), m_kind(kind), m_design(nullptr) {
  // The kind indexes the array, so it is range-checked first; without a design the instances are
  // still placed, but nothing is drawn.
  if (characterScenes != nullptr && kind >= 0 && kind < kDesignKindCount) {
    m_design = &characterScenes[kind].instance;
    m_mesh = m_design->FindMesh("Body");
  }
  switch (kind) {
    case DESIGN_FLOWER:
      BuildFlowers();
      break;
    case DESIGN_TREE:
      BuildTrees();
      break;
    case DESIGN_STATUE:
      BuildStatue(statueDist);
      // Pose has already updated the design, and the frame 0 setup below would overwrite that
      // pose.
      return;
    default:
      LogPrintf("Decor of design kind %i: no such decor", int(kind));
      return;
  }
  // Flowers and trees draw the body mesh as it stands at frame 0.
  if (m_design != nullptr) {
    m_design->QueueAnimation(0, 1.0f);
    // Identity, because each instance brings its own matrix at drawing.
    m_design->Update(g_identityMatrix);
  }
}

double TDecorEntity::Now() const {
  // Milliseconds to seconds. Without a world the time stays 0, so the statue keeps its first pose.
  return GetWorld() != nullptr ? double(GetWorld()->GetClock().elapsed) / 1000.0 : 0.0;
}

void TDecorEntity::AddInstance(const TVec3& position, float yaw, float scale) {
  if (m_instanceCount >= kMaxInstances) {
    return;
  }
  TMatrix& m = m_instances[m_instanceCount++];
  m = MatrixRotationYawPitchRoll(yaw, 0.0f, 0.0f);
  m.SetRow(3, position);
  // The scale is uniform, which lets LooksSmall read it from row 0 alone.
  MatrixScaleKeepTranslation(m, TVec3{scale, scale, scale});
}

void TDecorEntity::BuildFlowers() {
  TCollisionWorld* collision = GetWorld() != nullptr ? &GetWorld()->GetCollision() : nullptr;
  while (m_instanceCount < kFlowerCount) {
    const int32 remaining = kFlowerCount - m_instanceCount;
    const float centreX = 130.0f * Rand() - 65.0f;
    const float centreZ = 100.0f * Rand() - 50.0f;
    // With 13 placed, 2 remain and the clump is 1 or 2; the outer min also covers a Rand() of
    // exactly 1, which would give 3.
    const int32 size = std::min(1 + int32(Rand() * float(std::min(kMaxClump, remaining))), remaining);
    for (int32 i = 0; i < size; ++i) {
      const float x = centreX + 6.0f * Rand() - 3.0f;
      const float z = centreZ + 6.0f * Rand() - 3.0f;
      float y = 0.0f;
      if (collision != nullptr) {
        // A probe that hits nothing reports its end, here 100 - 100 = 0, so the flower stands at
        // height 0.
        y = collision->ProbeDown(TVec3{x, kDropHeight, z}, kDropHeight, 0.0f).contactPoint.y;
      }
      const float yaw = kTwoPi * Rand();
      const float scale = 0.08f + 0.04f * Rand();
      AddInstance(TVec3{x, y, z}, yaw, scale);
    }
  }
}

void TDecorEntity::BuildTrees() {
  for (int32 i = 0; i < kTreeCount; ++i) {
    const float angle = kTwoPi * Rand();
    const float r = 125.0f + 100.0f * Rand();
    const float k = (r - 125.0f) * 0.006f;
    const float yaw = kTwoPi * Rand();
    const float m = std::max(0.5f - k, 0.0f);
    // At r = 125, k is 0 and the scale runs from 0.5 to 0.9; at r = 225, k is 0.6, m is clamped to
    // 0 and the scale runs from 0 to 0.3.
    const float scale = m + Rand() * (0.9f - k - m);
    AddInstance(TVec3{r * CosF(angle), 0.0f, r * SinF(angle)}, yaw, scale);
  }
}

void TDecorEntity::BuildStatue(float statueDist) {
  const float t = statueDist;
  // Must precede Pose, which reads instance 0. Distance 0 gives yaw 0 and scale 0.5; distance 1
  // gives 18 degrees and scale 5.
  AddInstance(kStatueA * (1.0f - t) + kStatueB * t, t * kPi / 10.0f, 4.5f * t + 0.5f);
  Pose(Now());
}

void TDecorEntity::Pose(double now) {
  if (m_design != nullptr) {
    const int32 frame = kFirstPoseFrame + TRandom::Instance().Int(kPoseFrames);
    m_design->QueueAnimation(uint32(frame) * 256u, 1.0f);
    m_design->Update(m_instances[0]);
  }
  // Counted from now, not from the missed time, so a late update changes the pose once instead of
  // catching up.
  m_nextPoseTime = now + kPoseSeconds + kPoseSeconds * double(Rand());
}

void TDecorEntity::Update() {
  if (m_kind != DESIGN_STATUE) {
    return;
  }
  const double now = Now();
  if (now > m_nextPoseTime) {
    Pose(now);
  }
}

void TDecorEntity::Render(int32 pass) {
  // Decor stands still (the statue between poses): the shadow map keeps it.
  const TStaticDraws still;
  if (m_kind == DESIGN_STATUE) {
    if (m_design != nullptr) {
      m_design->Render();
    }
    return;
  }
  // LooksSmall and CoarseBody both use the mesh unchecked.
  if (m_mesh == nullptr) {
    return;
  }
  // The depth pass draws the whole body: what it draws is kept, whatever the
  // camera does next.
  const bool shadowPass = pass == TRenderer::kPassShadow;
  for (int32 i = 0; i < m_instanceCount; ++i) {
    const bool coarse = !shadowPass && LooksSmall(m_instances[i]);
    (coarse ? CoarseBody() : *m_mesh).Render(m_instances[i]);
  }
}

// A world radius of 2 at distance 50, with y scale 1 and height 1080, gives 21.6 pixels and counts
// as small; at distance 30 it gives 36 and does not. Dividing by at least the radius avoids a zero
// distance.
bool TDecorEntity::LooksSmall(const TMatrix& world) const {
  const TRenderer& renderer = TRenderer::Instance();
  const TVec3 centre = Vec3TransformCoord(m_mesh->sphereCentre, world);
  const float distance = Vec3Length(centre - renderer.GetCameraMatrix().GetRow(3));
  const float radius = m_mesh->sphereRadius * Vec3Length(world.GetRow(0));
  // The projection's y scale is the screen's half height per unit of depth.
  const float pixels =
      radius * renderer.GetProjectionMatrix().m[1][1] * float(renderer.GetHeight()) * 0.5f / std::max(distance, radius);
  return pixels < kCoarseBelowPixels;
}

const TDynamicMesh& TDecorEntity::CoarseBody() {
  const uint64 stamp = m_mesh->vertexBuffer != nullptr ? m_mesh->vertexBuffer->GetContentStamp() : 0;
  // A mesh without a vertex buffer has stamp 0, the same as the initial m_coarseStamp, so the
  // submesh counts are compared too.
  if (stamp != m_coarseStamp || m_coarse.subMeshes.Count() != m_mesh->subMeshes.Count()) {
    m_coarse.CreateCoarseCopy(*m_mesh, m_mesh->sphereRadius * kCoarseCell);
    m_coarseStamp = stamp;
  }
  return m_coarse;
}
