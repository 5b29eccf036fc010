/*
 * Builds one line of text from the world and the level status. It scans the entities for the
 * nearest uncollected star, then prints it with the hero's state into the caller's buffer.
 */
#include "world/Telemetry.h"

#include <cmath>
#include <cstdio>

#include "core/Scalar.h"
#include "world/Collectables.h"
#include "world/EntityWorld.h"
#include "world/LevelStatus.h"
#include "world/PlayerEntity.h"

namespace {

// Passing x first puts zero on +z: (1, 0) gives 90 and (0, -1) gives 180.
float BearingDegrees(float x, float z) { return std::atan2(x, z) * (180.0f / kPi); }

}  // namespace

bool FormatTelemetry(const TEntityWorld& world, const TLevelStatus& status, char* line, size_t size) {
  // The cast yields null both for a missing player and for one of another class.
  const TPlayerEntity* player = dynamic_cast<const TPlayerEntity*>(world.FindPlayer());
  if (player == nullptr || line == nullptr || size == 0) {
    return false;
  }
  const TVec3 p = player->GetPosition();

  // The nearest star still to collect: a collected one stays in the world
  // until its sound and burst have finished.
  const TStarEntity* nearest = nullptr;
  float nearestDistance = 0.0f;
  for (int32 i = 0; i < world.GetEntityCount(); ++i) {
    const TEntity* entity = world.GetEntity(i);
    if (!entity->IsA(&TStarEntity::kType) || entity->IsRemoved()) {
      continue;
    }
    const TStarEntity* star = static_cast<const TStarEntity*>(entity);
    const float distance = Vec3Distance(star->GetPosition(), p);
    // nearestDistance means nothing until a star is held, so the null test comes first; on a tie
    // the earlier entity stays.
    if (!star->IsCollected() && (nearest == nullptr || distance < nearestDistance)) {
      nearest = star;
      nearestDistance = distance;
    }
  }
  char goal[64] = "none";
  if (nearest != nullptr) {
    const TVec3 s = nearest->GetPosition();
    std::snprintf(goal, sizeof(goal), "%.2f,%.2f,%.2f", double(s.x), double(s.y), double(s.z));
  }

  const TVec3 view = world.cameraMatrix.GetRow(2);
  const double seconds = double(world.GetClock().elapsed) / 1000.0;
  // Text beyond size - 1 characters is cut, still terminated, and the result stays true.
  std::snprintf(line, size, "Telemetry t=%.3f pos=%.2f,%.2f,%.2f yaw=%.1f cam=%.1f air=%d health=%d stars=%d/%d star=%s",
                seconds, double(p.x), double(p.y), double(p.z), double(BearingDegrees(player->facing.x, player->facing.z)),
                double(BearingDegrees(view.x, view.z)), player->IsInAir() ? 1 : 0, int(status.health),
                int(status.starsCollected), int(status.starCount), goal);
  return true;
}
