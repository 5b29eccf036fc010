#include "world/TriggerEntity.h"

#include "world/EntityWorld.h"
#include "world/LevelStatus.h"

const TEntityType TTriggerEntity::kType = {"Trigger"};

TTriggerEntity::TTriggerEntity(TEntityWorld* world, const TVec3& point, float radius, const char* eventName,
                               TLevelStatus* status)
    : TEntity(world, &kType), m_eventName(eventName != nullptr ? eventName : ""), m_status(status) {
  if (world != nullptr) {
    m_sphere = world->GetOverlaps().Add(point, radius, this, &g_playerEntityType);
  }
}

TTriggerEntity::~TTriggerEntity() { m_sphere.Release(); }

void TTriggerEntity::Update() {
  // Every step the hero is inside: the status takes repeats in its stride
  // (a fired trigger ignores its own name again).
  if (m_status != nullptr && m_sphere.sphere != nullptr && m_sphere.sphere->contactCount > 0) {
    m_status->OnTrigger(m_eventName.CStr());
  }
}
