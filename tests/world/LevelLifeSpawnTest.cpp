// The level's own spawner places the enemies, elevators, triggers and decor
// of a task's markers and designs, and they run in the level.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "LevelFixture.h"
#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "world/DecorEntity.h"
#include "world/ElevatorEntity.h"
#include "world/EnemyEntity.h"
#include "world/Level.h"
#include "world/Task.h"
#include "world/TriggerEntity.h"

namespace {

class LevelLifeSpawnTest : public leveltest::LevelDataTest {};

TEST_F(LevelLifeSpawnTest, TheLevelPlacesEnemiesElevatorsTriggersAndDecor) {
  WriteData("lifeLevel.xml", R"(<level>
      <marker type="ELEVATOR" pos="0.3 0.3" height0="0" height1="2"/>
      <marker type="TRIGGER" pos="0.6 0.4" height0="0" radius="3" event="tut-1b"/>
      <marker type="ENEMY" pos="0.7 0.7" radius="8"/>
      <marker type="STAR" pos="0.5 0.5"/>
      <marker type="PLAYER" pos="0.5 0.9"/>
    </level>)");
  TTask task;
  task.level = "lifeLevel.xml";
  task.LoadMarkers();
  task.cumulativeDesignMask = (1 << DESIGN_FLOWER) | (1 << DESIGN_TREE);
  task.statueDist = 0.3f;
  // Characters without scenes: the decor is placed but draws nothing.
  TCharacterScene characters[kDesignKindCount];
  auto level = std::make_unique<TLevel>();
  level->task = &task;
  level->characterScenes = characters;
  ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, TOutline{}));
  ASSERT_TRUE(level->IsPlayerSpawned()) << "no platforms: both passes at once";

  std::map<std::string, int> counts;
  TEnemyEntity* enemy = nullptr;
  TElevatorEntity* elevator = nullptr;
  for (int32 i = 0; i < level->world.GetEntityCount(); ++i) {
    TEntity* e = level->world.GetEntity(i);
    counts[e->GetTypeTag()->name] += 1;
    if (e->IsA(&TEnemyEntity::kType)) {
      enemy = static_cast<TEnemyEntity*>(e);
    } else if (e->IsA(&TElevatorEntity::kType)) {
      elevator = static_cast<TElevatorEntity*>(e);
    }
  }
  EXPECT_EQ(counts["Enemy"], 1);
  EXPECT_EQ(counts["Elevator"], 1);
  EXPECT_EQ(counts["Trigger"], 1);
  EXPECT_EQ(counts["Decor"], 3) << "flowers, trees and the statue";
  ASSERT_NE(enemy, nullptr);
  ASSERT_NE(elevator, nullptr);
  EXPECT_EQ(elevator->GetStandingPoint(), elevator->bottomPoint);
  EXPECT_FLOAT_EQ(elevator->topPoint.y - elevator->bottomPoint.y, 8.0f);

  // A few seconds of play: the enemy stays on the ground around its marker
  // and the elevator rises on its timetable.
  TFrameClock frame;
  uint32 ticks = level->clock.start;
  frame.Start(ticks);
  for (int32 i = 0; i < 120; ++i) {
    ticks += 33;
    frame.Advance(ticks);
    level->Update(frame, true);
  }
  EXPECT_FALSE(enemy->IsFalling());
  EXPECT_NEAR(enemy->position.y, 1.0f, 0.05f);
  EXPECT_GT(elevator->GetStandingPoint().y, elevator->bottomPoint.y + 1.0f);
  EXPECT_EQ(g_assertFailed, 0);
}

}  // namespace
