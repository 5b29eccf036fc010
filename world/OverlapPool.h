#pragma once
// TOverlapPool: the spheres by which entities notice each other. The player,
// enemies, stars, butterflies and triggers each own one that they move every
// step; a sphere with a receiver filter records the owners of the spheres it
// overlaps whose class is that filter. The entity world tests all pairs once
// per fixed step, after the entities have updated, so an entity's update sees
// the contacts of the step before.
//
//   m_sphere = world->GetOverlaps().Add(position, 1.0f, this, &TStarEntity::kType);
//   ... every update: m_sphere.sphere->centre = position;
//       for (i < m_sphere.sphere->contactCount) m_sphere.sphere->contacts[i] ...
//   ... destructor: m_sphere.Release();
#include "core/Types.h"
#include "core/Vector.h"
#include "world/Entity.h"

struct TOverlapHandle;

class TOverlapPool {
 public:
  static constexpr int32 kCapacity = 100;
  static constexpr int32 kMaxContacts = 8;

  struct TSphere {
    TVec3 centre;
    float radius = 0.0f;
    bool touched = false;  // the update before the last one recorded a contact
    TEntity* owner = nullptr;
    TEntity* contacts[kMaxContacts] = {};  // in the order the pairs were tested
    int32 contactCount = 0;
    TTypeTag receiverFilter = nullptr;  // null records nothing
    bool active = false;
  };

  TOverlapPool();
  TOverlapPool(const TOverlapPool&) = delete;
  TOverlapPool& operator=(const TOverlapPool&) = delete;

  // Every slot inactive and empty; the rotation starts again after slot 0.
  void Reset();

  // Fills a free slot: centre, radius, owner and filter, touched false and no
  // contacts. An empty handle when all slots are in use.
  TOverlapHandle Add(const TVec3& centre, float radius, TEntity* owner, TTypeTag receiverFilter);
  // Takes the next free slot in rotation (the slot after the last one
  // allocated first, wrapping) and marks it in use; null when all are.
  TSphere* Alloc();
  // Frees the slot when the sphere is one of this pool's active slots.
  void Remove(TSphere* sphere);
  // The next active slot after the sphere in slot order (the first active one
  // for null), or null.
  TSphere* Next(const TSphere* sphere);

  // Publishes the touched flags of the last update and records this one's
  // contacts.
  void Update();

  // Drops an entity from every contact list, keeping the order of the rest.
  // The world calls it before it deletes an entity, so no contact outlives
  // the entity it names.
  void ForgetEntity(const TEntity* entity);

  int32 GetActiveCount() const { return m_activeCount; }
  // The slot number of one of this pool's spheres, or -1.
  int32 IndexOf(const TSphere* sphere) const;
  TSphere& GetSlot(int32 index) { return m_slots[index]; }

 private:
  static void Record(TSphere& receiver, const TSphere& other);

  int32 m_lastIndex = 0;
  int32 m_activeCount = 0;
  TSphere m_slots[kCapacity];
};

// A sphere of a pool and the pool that holds it; empty when both are null.
struct TOverlapHandle {
  TOverlapPool* pool = nullptr;
  TOverlapPool::TSphere* sphere = nullptr;

  bool IsEmpty() const { return sphere == nullptr; }
  // Gives the sphere back to its pool and empties the handle.
  void Release();
};

