#include "world/LevelSpawner.h"

// Each kind joins here with its entity class: the body becomes
// `return new TStarEntity(&world, scene, centre, &status);` and so on.

TEntity* TLevelSpawner::SpawnElevator(TEntityWorld&, const TVec3&, const TVec3&) { return nullptr; }

TEntity* TLevelSpawner::SpawnStar(TEntityWorld&, TCharacterScene*, int32, const TVec3&, TLevelStatus&) {
  return nullptr;
}

TEntity* TLevelSpawner::SpawnButterfly(TEntityWorld&, const TVec3&, TLevelStatus&) { return nullptr; }

TEntity* TLevelSpawner::SpawnTrigger(TEntityWorld&, const TVec3&, float, const TString&, TLevelStatus&) {
  return nullptr;
}

TEntity* TLevelSpawner::SpawnEnemy(TEntityWorld&, const TVec3&, float) { return nullptr; }

TEntity* TLevelSpawner::SpawnPlayer(TEntityWorld&, const TVec3&, float, TCharacterScene*, TLevelStatus&, bool) {
  return nullptr;
}

TEntity* TLevelSpawner::SpawnFairy(TEntityWorld&, TEntity*, bool) { return nullptr; }

TEntity* TLevelSpawner::SpawnDecor(TEntityWorld&, int32, float) { return nullptr; }
