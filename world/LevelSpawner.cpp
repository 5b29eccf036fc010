#include "world/LevelSpawner.h"

#include "world/DecorEntity.h"
#include "world/ElevatorEntity.h"
#include "world/EnemyEntity.h"
#include "world/FairyEntity.h"
#include "world/TriggerEntity.h"

// Each kind joins here with its entity class: the body becomes
// `return new TStarEntity(&world, scene, centre, &status);` and so on.

TEntity* TLevelSpawner::SpawnElevator(TEntityWorld& world, const TVec3& top, const TVec3& bottom) {
  return new TElevatorEntity(&world, top, bottom);
}

TEntity* TLevelSpawner::SpawnStar(TEntityWorld&, TCharacterScene*, int32, const TVec3&, TLevelStatus&) {
  return nullptr;
}

TEntity* TLevelSpawner::SpawnButterfly(TEntityWorld&, const TVec3&, TLevelStatus&) { return nullptr; }

TEntity* TLevelSpawner::SpawnTrigger(TEntityWorld& world, const TVec3& position, float radius, const TString& event,
                                     TLevelStatus& status) {
  return new TTriggerEntity(&world, position, radius, event.CStr(), &status);
}

TEntity* TLevelSpawner::SpawnEnemy(TEntityWorld& world, const TVec3& ground, float radius) {
  return new TEnemyEntity(&world, ground, radius);
}

TEntity* TLevelSpawner::SpawnPlayer(TEntityWorld&, const TVec3&, float, TCharacterScene*, TLevelStatus&, bool) {
  return nullptr;
}

TEntity* TLevelSpawner::SpawnFairy(TEntityWorld& world, TEntity* player, bool attack,
                                   TCharacterScene* characterScenes) {
  // The butterflies' class joins with the collectables; until then the
  // collecting fairy records nothing and only follows.
  return new TFairyEntity(&world, attack, player, characterScenes, nullptr);
}

TEntity* TLevelSpawner::SpawnDecor(TEntityWorld& world, int32 kind, float distance,
                                   TCharacterScene* characterScenes) {
  return new TDecorEntity(&world, kind, characterScenes, distance);
}
