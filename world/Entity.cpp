#include "world/Entity.h"

#include "core/Memory.h"
#include "world/EntityWorld.h"

const TEntityType g_playerEntityType = {"Player"};

namespace {

// Program-wide: a fairy remembers its target by serial across steps, so no
// two entities of a run may share one.
int32 s_serialCounter = 0;

}  // namespace

TEntity::TEntity(TEntityWorld* world, TTypeTag tag) : m_typeTag(tag), m_serial(++s_serialCounter), m_owner(world) {
  if (!Check(world != nullptr) || !world->Register(this)) {
    m_owner = nullptr;
    m_remove = true;
  }
}

TEntity::~TEntity() { Check(m_owner == nullptr && m_remove); }

int32 TEntity::PeekNextSerial() { return s_serialCounter + 1; }

TVec3 TEntity::GetPosition() const { return {}; }

void TEntity::OnEvent(uint32 eventId) {}

void TEntity::Update() {}

void TEntity::Render(int32 pass) {}

void TEntity::RenderEffects(int32 pass) {}

void TEntity::DebugRender() {}
