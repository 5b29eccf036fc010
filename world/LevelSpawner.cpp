#include "world/LevelSpawner.h"

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "world/Collectables.h"
#include "world/DecorEntity.h"
#include "world/ElevatorEntity.h"
#include "world/EnemyEntity.h"
#include "world/FairyEntity.h"
#include "world/PlayerEntity.h"
#include "world/TriggerEntity.h"

// Each kind joins here with its entity class: the body becomes
// `return new TElevatorEntity(&world, top, bottom);` and so on.

TEntity* TLevelSpawner::SpawnElevator(TEntityWorld& world, const TVec3& top, const TVec3& bottom) {
  return new TElevatorEntity(&world, top, bottom);
}

TEntity* TLevelSpawner::SpawnStar(TEntityWorld& world, TCharacterScene* characterScenes, int32 designRow,
                                  const TVec3& centre, TLevelStatus& status) {
  TSceneInstance* design = characterScenes != nullptr && designRow >= 0 && designRow < kDesignKindCount
                               ? &characterScenes[designRow].instance
                               : nullptr;
  return new TStarEntity(&world, design, centre, &status);
}

TEntity* TLevelSpawner::SpawnButterfly(TEntityWorld& world, const TVec3& ground, TLevelStatus& status) {
  return new TButterflyEntity(&world, ground, &status);
}

TEntity* TLevelSpawner::SpawnTrigger(TEntityWorld& world, const TVec3& position, float radius, const TString& event,
                                     TLevelStatus& status) {
  return new TTriggerEntity(&world, position, radius, event.CStr(), &status);
}

TEntity* TLevelSpawner::SpawnEnemy(TEntityWorld& world, const TVec3& ground, float radius) {
  return new TEnemyEntity(&world, ground, radius);
}

TEntity* TLevelSpawner::SpawnPlayer(TEntityWorld& world, const TVec3& position, float angle,
                                    TCharacterScene* characterScenes, TLevelStatus& status, bool jetpack) {
  TSceneInstance* hero = characterScenes != nullptr ? &characterScenes[DESIGN_VOVUDERIR].instance : nullptr;
  TSceneInstance* pack = characterScenes != nullptr ? &characterScenes[DESIGN_JETPACK].instance : nullptr;
  return new TPlayerEntity(&world, position, angle, hero, pack, &status, jetpack);
}

TEntity* TLevelSpawner::SpawnFairy(TEntityWorld& world, TEntity* player, bool attack,
                                   TCharacterScene* characterScenes) {
  // The collecting fairy fetches butterflies.
  return new TFairyEntity(&world, attack, player, characterScenes, &TButterflyEntity::kType);
}

TEntity* TLevelSpawner::SpawnDecor(TEntityWorld& world, int32 kind, float distance,
                                   TCharacterScene* characterScenes) {
  return new TDecorEntity(&world, kind, characterScenes, distance);
}
