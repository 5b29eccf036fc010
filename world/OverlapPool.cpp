/*
 * Keeps a fixed array of spheres and finds which of them overlap. Add claims a slot through Alloc
 * and returns a handle, whose Release gives the slot back through Remove. Update compares active
 * pairs and lets Record note each owner the other side's filter accepts, so the contact lists hold
 * plain entity pointers until the next Update. ForgetEntity must therefore run before an entity is
 * deleted.
 */
#include "world/OverlapPool.h"

#include <functional>

TOverlapPool::TOverlapPool() { Reset(); }

void TOverlapPool::Reset() {
  for (TSphere& slot : m_slots) {
    slot = TSphere{};
  }
  m_lastIndex = 0;
  m_activeCount = 0;
}

TOverlapHandle TOverlapPool::Add(const TVec3& centre, float radius, TEntity* owner, TTypeTag receiverFilter) {
  TSphere* sphere = Alloc();
  if (sphere == nullptr) {
    return {};
  }
  sphere->centre = centre;
  sphere->radius = radius;
  sphere->touched = false;
  sphere->owner = owner;
  sphere->contactCount = 0;
  sphere->receiverFilter = receiverFilter;
  return {this, sphere};
}

TOverlapPool::TSphere* TOverlapPool::Alloc() {
  // Rotation rather than first-free: a slot just given back is not handed
  // out again at once, so a stale handle is less likely to meet a new owner.
  for (int32 i = 1; i <= kCapacity; ++i) {
    // After Reset the search begins at slot 1, and slot 0 comes last: (0 + 100) % 100 = 0. Only
    // the active flag is set here, so other fields keep the previous user's values until Add fills
    // them.
    const int32 index = (m_lastIndex + i) % kCapacity;
    TSphere& slot = m_slots[index];
    if (!slot.active) {
      slot.active = true;
      m_lastIndex = index;
      ++m_activeCount;
      return &slot;
    }
  }
  return nullptr;
}

int32 TOverlapPool::IndexOf(const TSphere* sphere) const {
  // std::less orders any two pointers, also those outside the array.
  const std::less<const TSphere*> before;
  if (sphere == nullptr || before(sphere, m_slots) || !before(sphere, m_slots + kCapacity)) {
    return -1;
  }
  return static_cast<int32>(sphere - m_slots);
}

void TOverlapPool::Remove(TSphere* sphere) {
  const int32 index = IndexOf(sphere);
  // A second removal of the same slot stops here, which keeps the active count from being lowered
  // twice.
  if (index < 0 || !m_slots[index].active) {
    return;
  }
  m_slots[index].active = false;
  m_slots[index].contactCount = 0;
  --m_activeCount;
}

TOverlapPool::TSphere* TOverlapPool::Next(const TSphere* sphere) {
  const int32 from = sphere == nullptr ? 0 : IndexOf(sphere) + 1;
  if (sphere != nullptr && from == 0) {
    return nullptr;  // not one of ours
  }
  for (int32 i = from; i < kCapacity; ++i) {
    if (m_slots[i].active) {
      return &m_slots[i];
    }
  }
  return nullptr;
}

void TOverlapPool::Record(TSphere& receiver, const TSphere& other) {
  // Once the list holds eight contacts, further ones are dropped.
  if (receiver.receiverFilter == nullptr || other.owner == nullptr ||
      other.owner->GetTypeTag() != receiver.receiverFilter || receiver.contactCount >= kMaxContacts) {
    return;
  }
  receiver.contacts[receiver.contactCount++] = other.owner;
}

void TOverlapPool::Update() {
  // This pass must finish before the pair tests, because a pair also records into the higher slot,
  // and clearing that slot later would lose the contact.
  for (TSphere& slot : m_slots) {
    if (slot.active) {
      slot.touched = slot.contactCount > 0;
      slot.contactCount = 0;
    }
  }
  for (int32 i = 0; i < kCapacity; ++i) {
    TSphere& p = m_slots[i];
    if (!p.active) {
      continue;
    }
    for (int32 j = i + 1; j < kCapacity; ++j) {
      TSphere& q = m_slots[j];
      if (!q.active) {
        continue;
      }
      const float reach = p.radius + q.radius;
      // Squares avoid a root, and spheres that just touch count: radii 1 and 2 at distance 3 give
      // 9 <= 9.
      if (Vec3DistanceSq(p.centre, q.centre) <= reach * reach) {
        Record(p, q);
        Record(q, p);
      }
    }
  }
}

void TOverlapPool::ForgetEntity(const TEntity* entity) {
  for (TSphere& slot : m_slots) {
    int32 kept = 0;
    for (int32 i = 0; i < slot.contactCount; ++i) {
      if (slot.contacts[i] != entity) {
        slot.contacts[kept++] = slot.contacts[i];
      }
    }
    for (int32 i = kept; i < slot.contactCount; ++i) {
      slot.contacts[i] = nullptr;
    }
    slot.contactCount = kept;
    if (slot.owner == entity) {
      // A sphere its owner forgot to release can no longer be recorded by
      // anyone under a deleted owner.
      slot.owner = nullptr;
    }
  }
}

void TOverlapHandle::Release() {
  if (pool != nullptr && sphere != nullptr) {
    pool->Remove(sphere);
  }
  pool = nullptr;
  sphere = nullptr;
}
