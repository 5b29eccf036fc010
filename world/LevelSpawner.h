#pragma once
// TLevelSpawner: makes the entities the level's markers ask for. The level
// works out where each one goes (marker points, heights, the ground under
// it) and calls one of these; each returns the new entity, registered with
// the world, or null when it could not be made.
//
// The built-in spawner makes every kind of entity the game has; a kind still
// to come returns null, and the level goes on without it. Tests put a
// spawner of their own in place to see what a level asks for.
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"

class TCharacterScene;
class TEntity;
class TEntityWorld;
class TLevelStatus;

class TLevelSpawner {
 public:
  // The decor kinds a level places besides its markers: rows of the
  // design-kind table.
  static constexpr int32 kDecorFlower = 2;
  static constexpr int32 kDecorTree = 3;
  static constexpr int32 kDecorStatue = 6;

  TLevelSpawner() = default;
  virtual ~TLevelSpawner() = default;
  TLevelSpawner(const TLevelSpawner&) = delete;
  TLevelSpawner& operator=(const TLevelSpawner&) = delete;

  // An elevator moving between its top and bottom standing points.
  virtual TEntity* SpawnElevator(TEntityWorld& world, const TVec3& top, const TVec3& bottom);
  // A star at its floating centre; designRow is the row of characterScenes
  // (the main loop's seven character scenes) drawn in its place, or -1 for
  // the star model.
  virtual TEntity* SpawnStar(TEntityWorld& world, TCharacterScene* characterScenes, int32 designRow,
                             const TVec3& centre, TLevelStatus& status);
  // A butterfly circling above a ground point.
  virtual TEntity* SpawnButterfly(TEntityWorld& world, const TVec3& ground, TLevelStatus& status);
  virtual TEntity* SpawnTrigger(TEntityWorld& world, const TVec3& position, float radius, const TString& event,
                                TLevelStatus& status);
  // An enemy standing on a ground point.
  virtual TEntity* SpawnEnemy(TEntityWorld& world, const TVec3& ground, float radius);
  // The player at its feet' point, facing angle (radians); characterScenes
  // is the main loop's array of the seven design kinds.
  virtual TEntity* SpawnPlayer(TEntityWorld& world, const TVec3& position, float angle,
                               TCharacterScene* characterScenes, TLevelStatus& status, bool jetpack);
  // A fairy following the player: attacking (Derazedud) or collecting
  // (Zadudire).
  virtual TEntity* SpawnFairy(TEntityWorld& world, TEntity* player, bool attack);
  // Decor of a design kind: flowers, trees, or the statue at a distance
  // along its line (-1 for the kinds that need none).
  virtual TEntity* SpawnDecor(TEntityWorld& world, int32 kind, float distance);
};
