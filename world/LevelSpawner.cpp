#include "world/LevelSpawner.h"

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "world/Collectables.h"
#include "world/PlayerEntity.h"

// Each kind joins here with its entity class: the body becomes
// `return new TElevatorEntity(&world, top, bottom);` and so on.

TEntity* TLevelSpawner::SpawnElevator(TEntityWorld&, const TVec3&, const TVec3&) { return nullptr; }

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

TEntity* TLevelSpawner::SpawnTrigger(TEntityWorld&, const TVec3&, float, const TString&, TLevelStatus&) {
  return nullptr;
}

TEntity* TLevelSpawner::SpawnEnemy(TEntityWorld&, const TVec3&, float) { return nullptr; }

TEntity* TLevelSpawner::SpawnPlayer(TEntityWorld& world, const TVec3& position, float angle,
                                    TCharacterScene* characterScenes, TLevelStatus& status, bool jetpack) {
  TSceneInstance* hero = characterScenes != nullptr ? &characterScenes[DESIGN_VOVUDERIR].instance : nullptr;
  TSceneInstance* pack = characterScenes != nullptr ? &characterScenes[DESIGN_JETPACK].instance : nullptr;
  return new TPlayerEntity(&world, position, angle, hero, pack, &status, jetpack);
}

TEntity* TLevelSpawner::SpawnFairy(TEntityWorld&, TEntity*, bool) { return nullptr; }

TEntity* TLevelSpawner::SpawnDecor(TEntityWorld&, int32, float) { return nullptr; }
