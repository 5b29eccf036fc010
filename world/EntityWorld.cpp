#include "world/EntityWorld.h"

#include <numbers>

#include "core/HashedIds.h"
#include "core/Log.h"
#include "media/DebugDraw.h"
#include "media/Renderer.h"

TEntityWorld::TEntityWorld(TFrameClock* clock, TInputSystem* input)
    : cameraFieldOfView(std::numbers::pi_v<float> * 0.5f), m_clock(clock), m_input(input) {
  MatrixIdentity(cameraMatrix);
}

TEntityWorld::~TEntityWorld() { DeleteAll(); }

void TEntityWorld::SeedOwnRandom(uint32 seed) {
  m_ownRandom.Seed(seed);
  m_random = &m_ownRandom;
}

bool TEntityWorld::Register(TEntity* entity) {
  if (m_entityCount >= kMaxEntities) {
    LogPrintf("Entity world full: %d entities, one more refused", m_entityCount);
    return false;
  }
  m_entities[m_entityCount++] = entity;
  return true;
}

void TEntityWorld::Advance(const TFrameClock& frameClock) {
  TFrameClock& clock = *m_clock;
  int32 steps = 0;
  while (clock.elapsed < frameClock.elapsed) {
    if (steps == kMaxStepsPerAdvance) {
      // Only arithmetic is left for the dropped time: after a long pause the
      // clock jumps the remaining whole steps at once, as the loop would.
      const uint64 behind = frameClock.elapsed - clock.elapsed;
      const uint64 increments = (behind + kStepMs - 1) / kStepMs;
      clock.elapsed += increments * kStepMs;
      clock.previous = clock.elapsed - kStepMs;
      break;
    }
    clock.previous = clock.elapsed;
    clock.elapsed += kStepMs;
    // previous within [elapsed - 66, elapsed - 1]: it stays one step behind.
    if (clock.elapsed - clock.previous > kMaxClockStepMs) {
      clock.previous = clock.elapsed - kMaxClockStepMs;
    }
    if (clock.elapsed - clock.previous < 1) {
      clock.previous = clock.elapsed - 1;
    }
    clock.step = static_cast<float>(clock.elapsed - clock.previous) / 1000.0f;
    StepOnce();
    ++steps;
  }
}

void TEntityWorld::StepOnce() {
  if ((flags & kFlagStepping) == 0) {
    return;
  }
  ++m_stepCount;
  m_collision.Step(m_clock->step);
  // The count is read at every turn: an entity spawned by another's update
  // is updated in the same step.
  for (int32 i = 0; i < m_entityCount; ++i) {
    m_entities[i]->Update();
  }
  m_overlaps.Update();
  RemoveDead();
}

void TEntityWorld::Render() {
  if ((flags & kFlagRendering) == 0) {
    return;
  }
  const int32 pass = TRenderer::Instance().GetPass();
  for (int32 i = 0; i < m_entityCount; ++i) {
    m_entities[i]->Render(pass);
  }
  // Effects (particles and the like) never reach the shadow map.
  if (pass == 1 || pass == TRenderer::kPassShadow) {
    return;
  }
  for (int32 i = 0; i < m_entityCount; ++i) {
    m_entities[i]->RenderEffects(pass);
  }
}

void TEntityWorld::DebugRender() {
  DebugBegin();
  for (int32 i = 0; i < m_entityCount; ++i) {
    DebugSetColour(TColor(1.0f, 0.0f, 0.0f, 1.0f));
    m_entities[i]->DebugRender();
  }
}

void TEntityWorld::Broadcast(uint32 eventId) {
  for (int32 i = 0; i < m_entityCount; ++i) {
    m_entities[i]->OnEvent(eventId);
  }
}

void TEntityWorld::BroadcastEndLevel() { Broadcast(kId_Event_EndLevel); }

TEntity* TEntityWorld::FindPlayer() const {
  for (int32 i = 0; i < m_entityCount; ++i) {
    if (m_entities[i]->IsA(&g_playerEntityType)) {
      return m_entities[i];
    }
  }
  return nullptr;
}

void TEntityWorld::Destroy(TEntity* entity) {
  entity->m_remove = true;
  entity->m_owner = nullptr;
  // Contacts recorded in this step may name the entity; they must not
  // outlive it, or the next step would ask a deleted entity where it is.
  m_overlaps.ForgetEntity(entity);
  delete entity;
}

void TEntityWorld::RemoveDead() {
  int32 i = 0;
  while (i < m_entityCount) {
    TEntity* entity = m_entities[i];
    if (!entity->m_remove) {
      ++i;
      continue;
    }
    // The last entity fills the gap and is examined at the same position.
    m_entities[i] = m_entities[m_entityCount - 1];
    m_entities[--m_entityCount] = nullptr;
    Destroy(entity);
  }
}

void TEntityWorld::DeleteAll() {
  for (int32 i = 0; i < m_entityCount; ++i) {
    TEntity* entity = m_entities[i];
    m_entities[i] = nullptr;
    Destroy(entity);
  }
  m_entityCount = 0;
  m_collision.Clear();
}
