#pragma once
// THeroLink: what the level's other entities need of the hero beyond the
// entity base: its model frame (feet and facing), which the fairies hover
// beside, and the hit an enemy deals on contact. The player entity carries
// it next to TEntity; enemies and fairies reach it from the entity they find
// by the player's type tag:
//
//   if (THeroLink* hero = THeroLink::Of(world->FindPlayer())) hero->HitBy(position);
#include "core/Matrix.h"
#include "core/Vector.h"
#include "world/Entity.h"

class THeroLink {
 public:
  // Rows 0 to 2 the hero's axes (row 2 its facing), row 3 its feet.
  virtual const TMatrix& GetModelTransform() const = 0;
  // An enemy at attacker touched the hero.
  virtual void HitBy(const TVec3& attacker) = 0;

  // The link of an entity of the player's class; null for none or for an
  // entity that carries no link.
  static THeroLink* Of(TEntity* entity) {
    if (entity == nullptr || !entity->IsA(&g_playerEntityType)) {
      return nullptr;
    }
    return dynamic_cast<THeroLink*>(entity);
  }

 protected:
  THeroLink() = default;
  ~THeroLink() = default;
  THeroLink(const THeroLink&) = default;
  THeroLink& operator=(const THeroLink&) = default;
};
