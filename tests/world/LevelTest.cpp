// A level built headless from a synthetic page and a marker file: what each
// spawn pass makes and where, the intro's hand-over to play (also when it is
// skipped at any moment), the status the level keeps, a platform that
// cannot be built, and a level without an intro.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "LevelFixture.h"
#include "LevelPage.h"
#include "capture/DesignKind.h"
#include "media/Input.h"
#include "world/Entity.h"
#include "world/Level.h"
#include "world/Task.h"

namespace {

using leveltest::RectAround;
using leveltest::Tree;

constexpr float kPi = std::numbers::pi_v<float>;

const TEntityType kElevatorTag{"elevator"};
const TEntityType kStarTag{"star"};
const TEntityType kButterflyTag{"butterfly"};
const TEntityType kTriggerTag{"trigger"};
const TEntityType kEnemyTag{"enemy"};
const TEntityType kFairyTag{"fairy"};
const TEntityType kDecorTag{"decor"};

class TProbeEntity : public TEntity {
 public:
  TProbeEntity(TEntityWorld* world, TTypeTag tag, const TVec3& where) : TEntity(world, tag), position(where) {}
  TVec3 GetPosition() const override { return position; }
  TVec3 position;
};

// What the level asked for, in order.
struct TSpawn {
  TSpawn(const char* k, const TVec3& p, const TVec3& o = {}) : kind(k), position(p), other(o) {}
  std::string kind;
  TVec3 position;
  TVec3 other;  // an elevator's bottom
  float angle = 0.0f;
  float radius = 0.0f;
  std::string event;
  int32 row = -1;  // a star's design row; a decor's kind
  bool flag = false;  // a fairy's attack; the player's jetpack
  float distance = 0.0f;
};

class TRecordingSpawner : public TLevelSpawner {
 public:
  TEntity* SpawnElevator(TEntityWorld& world, const TVec3& top, const TVec3& bottom) override {
    spawns.push_back(TSpawn("elevator", top, bottom));
    return new TProbeEntity(&world, &kElevatorTag, top);
  }
  TEntity* SpawnStar(TEntityWorld& world, TCharacterScene*, int32 row, const TVec3& centre, TLevelStatus&) override {
    TSpawn s("star", centre);
    s.row = row;
    spawns.push_back(s);
    return new TProbeEntity(&world, &kStarTag, centre);
  }
  TEntity* SpawnButterfly(TEntityWorld& world, const TVec3& ground, TLevelStatus&) override {
    spawns.push_back(TSpawn("butterfly", ground));
    return new TProbeEntity(&world, &kButterflyTag, ground);
  }
  TEntity* SpawnTrigger(TEntityWorld& world, const TVec3& p, float radius, const TString& event,
                        TLevelStatus&) override {
    TSpawn s("trigger", p);
    s.radius = radius;
    s.event = event.CStr();
    spawns.push_back(s);
    return new TProbeEntity(&world, &kTriggerTag, p);
  }
  TEntity* SpawnEnemy(TEntityWorld& world, const TVec3& ground, float radius) override {
    TSpawn s("enemy", ground);
    s.radius = radius;
    spawns.push_back(s);
    return new TProbeEntity(&world, &kEnemyTag, ground);
  }
  TEntity* SpawnPlayer(TEntityWorld& world, const TVec3& p, float angle, TCharacterScene*, TLevelStatus&,
                       bool jetpack) override {
    TSpawn s("player", p);
    s.angle = angle;
    s.flag = jetpack;
    spawns.push_back(s);
    return new TProbeEntity(&world, &g_playerEntityType, p);
  }
  TEntity* SpawnFairy(TEntityWorld& world, TEntity* player, bool attack, TCharacterScene*) override {
    TSpawn s("fairy", player->GetPosition());
    s.flag = attack;
    spawns.push_back(s);
    return new TProbeEntity(&world, &kFairyTag, player->GetPosition());
  }
  TEntity* SpawnDecor(TEntityWorld& world, int32 kind, float distance, TCharacterScene*) override {
    TSpawn s("decor", TVec3{});
    s.row = kind;
    s.distance = distance;
    spawns.push_back(s);
    return new TProbeEntity(&world, &kDecorTag, {});
  }

  std::vector<TSpawn> Of(const std::string& kind) const {
    std::vector<TSpawn> out;
    for (const TSpawn& s : spawns) {
      if (s.kind == kind) {
        out.push_back(s);
      }
    }
    return out;
  }

  std::vector<TSpawn> spawns;
};

std::map<std::string, int> CountByType(const TEntityWorld& world) {
  std::map<std::string, int> counts;
  for (int32 i = 0; i < world.GetEntityCount(); ++i) {
    ++counts[world.GetEntity(i)->GetTypeTag()->name];
  }
  return counts;
}

// World point of a page fraction at height h on the level's page matrix.
TVec3 PagePoint(float x, float y, float h) { return {120.0f * (x - 0.5f), h, -144.0f * (y - 0.5f)}; }

void ExpectNear(const TVec3& a, const TVec3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

const char* const kMarkers = R"(<level>
  <marker type="TEXT" pos="0.2 0.1" text="hello"/>
  <marker type="PLATFORM_ABS" pos="0.3 0.5" height0="1"/>
  <marker type="PLATFORM_ABS" pos="0.7 0.5" height0="2"/>
  <marker type="PLATFORM_ABS" pos="0.1 0.85" height0="1"/>
  <marker type="ELEVATOR" pos="0.5 0.2" height0="0" height1="2"/>
  <marker type="STAR" pos="0.3 0.5" height0="1"/>
  <marker type="STAR" pos="0.8 0.85" height0="0" character="Tree"/>
  <marker type="BUTTERFLY" pos="0.5 0.8"/>
  <marker type="TRIGGER" pos="0.9 0.1" height0="1" radius="3" event="tut-1b"/>
  <marker type="ENEMY" pos="0.2 0.75" radius="2"/>
  <marker type="PLAYER" pos="0.5 0.9" angle="90" height0="0"/>
  <marker type="GOAL" pos="0.6 0.6"/>
  <marker type="ARROW" pos="0.4 0.4" angle="45"/>
  <marker type="LAVA" pos="0.3 0.5" height0="1" radius="3"/>
</level>)";

class LevelTest : public leveltest::LevelDataTest {
 protected:
  void SetUp() override {
    LevelDataTest::SetUp();
    WriteData("testLevel.xml", kMarkers);
    task.level = "testLevel.xml";
    task.LoadMarkers();
    ASSERT_EQ(task.markers.count, 14);
    level = std::make_unique<TLevel>();
    level->task = &task;
    level->spawner = &spawner;
    // Two drawn platforms; the third platform marker finds no region.
    root = Tree({RectAround(0.3f, 0.5f, 50, 40), RectAround(0.7f, 0.5f, 60, 40)});
    ticks = level->clock.start;
    frame.Start(ticks);
  }
  void TearDown() override {
    level.reset();
    LevelDataTest::TearDown();
  }

  // One frame of 33 ms.
  void Frame(bool running = true) {
    ticks += 33;
    frame.Advance(ticks);
    level->Update(frame, running);
  }

  // Frames until the predicate holds; false when it never did.
  bool RunUntil(const std::function<bool()>& done, int32 maxFrames = 2000) {
    for (int32 i = 0; i < maxFrames; ++i) {
      if (done()) {
        return true;
      }
      Frame();
    }
    return done();
  }

  void ExpectAllAtRest() {
    for (int32 i = 0; i < level->platforms.platformCount; ++i) {
      SCOPED_TRACE(i);
      const TPlatforms::TPlatform& p = level->platforms.platforms[i];
      EXPECT_FLOAT_EQ(p.attach.y, p.restY);
      EXPECT_EQ(TPlatformLaser::GetGlow(p), 0.0f);
    }
  }

  TTask task;
  TRecordingSpawner spawner;
  std::unique_ptr<TLevel> level;
  TOutline root;
  TFrameClock frame;
  uint32 ticks = 0;
};

TEST_F(LevelTest, PassZeroBeforeTheIntroThePlayerAndEnemiesAfterIt) {
  task.cumulativeDesignMask = (1 << DESIGN_FLOWER) | (1 << DESIGN_TREE) | (1 << DESIGN_DERAZEDUD) |
                              (1 << DESIGN_ZADUDIRE);
  task.statueDist = 0.5f;
  ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, root));
  EXPECT_EQ(level->platforms.platformCount, 2);
  EXPECT_EQ(level->platforms.unplacedCount, 1) << "the unplaced marker has only its column";
  // The marker of an unknown type is neither a platform nor a column, and
  // the exact counts below show it spawned nothing either.
  EXPECT_EQ(level->platforms.columnCount, 3);
  ASSERT_TRUE(level->laserRunning);
  EXPECT_FALSE(level->hud.visible);
  EXPECT_FALSE(level->IsPlayerSpawned());

  std::map<std::string, int> counts = CountByType(level->world);
  EXPECT_EQ(counts, (std::map<std::string, int>{
                        {"elevator", 1}, {"star", 2}, {"butterfly", 1}, {"trigger", 1}, {"decor", 2}}));
  EXPECT_EQ(level->status.starCount, 2);
  EXPECT_EQ(level->status.butterflyCount, 1);

  // Heights in units of 4: the elevator between its two heights, stars two
  // units above their height0, the trigger at its height0.
  const TSpawn elevator = spawner.Of("elevator")[0];
  ExpectNear(elevator.position, PagePoint(0.5f, 0.2f, 8.0f), 1e-3f);
  ExpectNear(elevator.other, PagePoint(0.5f, 0.2f, 0.0f), 1e-3f);
  const std::vector<TSpawn> stars = spawner.Of("star");
  ExpectNear(stars[0].position, PagePoint(0.3f, 0.5f, 4.0f + 8.0f), 1e-3f);
  EXPECT_EQ(stars[0].row, -1);
  ExpectNear(stars[1].position, PagePoint(0.8f, 0.85f, 8.0f), 1e-3f);
  EXPECT_EQ(stars[1].row, DESIGN_TREE);
  const TSpawn trigger = spawner.Of("trigger")[0];
  ExpectNear(trigger.position, PagePoint(0.9f, 0.1f, 4.0f), 1e-3f);
  EXPECT_EQ(trigger.radius, 3.0f);
  EXPECT_EQ(trigger.event, "tut-1b");
  // The butterfly sits on the ground found under its marker.
  const TSpawn butterfly = spawner.Of("butterfly")[0];
  EXPECT_NEAR(butterfly.position.x, PagePoint(0.5f, 0.8f, 0).x, 1e-3f);
  EXPECT_NEAR(butterfly.position.z, PagePoint(0.5f, 0.8f, 0).z, 1e-3f);
  EXPECT_NEAR(butterfly.position.y, 0.0f, 0.5f);
  const std::vector<TSpawn> decor = spawner.Of("decor");
  EXPECT_EQ(decor[0].row, TLevelSpawner::kDecorTree);
  EXPECT_EQ(decor[0].distance, -1.0f);
  EXPECT_EQ(decor[1].row, TLevelSpawner::kDecorStatue);
  EXPECT_EQ(decor[1].distance, 0.5f);

  // The intro plays to its end; then the player, its fairies, the enemy and
  // the flowers appear, and the HUD shows.
  ASSERT_TRUE(RunUntil([&] { return level->IsPlayerSpawned(); }));
  EXPECT_FALSE(level->laser.IsRunning());
  EXPECT_FALSE(level->laserRunning);
  ExpectAllAtRest();
  counts = CountByType(level->world);
  EXPECT_EQ(counts[g_playerEntityType.name], 1);
  EXPECT_EQ(counts["enemy"], 1);
  EXPECT_EQ(counts["fairy"], 2);
  EXPECT_EQ(counts["decor"], 3);
  EXPECT_NE(level->world.FindPlayer(), nullptr);
  const TSpawn player = spawner.Of("player")[0];
  ExpectNear(player.position, PagePoint(0.5f, 0.9f, 0.0f), 1e-3f);
  EXPECT_NEAR(player.angle, kPi / 2.0f, 1e-5f);
  EXPECT_FALSE(player.flag) << "no jetpack";
  const std::vector<TSpawn> fairies = spawner.Of("fairy");
  EXPECT_TRUE(fairies[0].flag) << "Derazedud attacks";
  EXPECT_FALSE(fairies[1].flag) << "Zadudire collects";
  const TSpawn enemy = spawner.Of("enemy")[0];
  EXPECT_EQ(enemy.radius, 2.0f);
  EXPECT_NEAR(enemy.position.y, 0.0f, 0.5f);
  EXPECT_EQ(spawner.Of("decor")[2].row, TLevelSpawner::kDecorFlower);
  EXPECT_TRUE(level->hud.visible);
  EXPECT_EQ(level->hud.rows[THud::kStars].total, 2);
  EXPECT_EQ(level->hud.rows[THud::kButterflies].total, 1);

  // Nothing is spawned twice however long it runs.
  const size_t spawned = spawner.spawns.size();
  for (int32 i = 0; i < 30; ++i) {
    Frame();
  }
  EXPECT_EQ(spawner.spawns.size(), spawned);
}

TEST_F(LevelTest, JetpackHeightUnitIsSix) {
  task.cumulativeDesignMask = 1 << DESIGN_JETPACK;
  ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, root));
  EXPECT_EQ(level->platforms.heightUnit, 6.0f);
  ExpectNear(spawner.Of("star")[0].position, PagePoint(0.3f, 0.5f, 6.0f + 12.0f), 1e-3f);
  ExpectNear(spawner.Of("elevator")[0].position, PagePoint(0.5f, 0.2f, 12.0f), 1e-3f);
  level->laserRunning = false;
  Frame();
  ASSERT_EQ(spawner.Of("player").size(), 1u);
  EXPECT_TRUE(spawner.Of("player")[0].flag);
}

TEST_F(LevelTest, SkippingAtAnyMomentOfTheIntroBringsThePlayerWithEveryPlatformAtRest) {
  // Every phase, and the last frame of the intro (the laser has just
  // stopped by itself when the skip arrives).
  for (int32 phase = TPlatformLaser::kPhaseSpaceView; phase <= TPlatformLaser::kPhaseFinish + 1; ++phase) {
    SCOPED_TRACE(phase);
    spawner.spawns.clear();
    ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, root));
    ASSERT_TRUE(level->laserRunning);
    if (phase <= TPlatformLaser::kPhaseFinish) {
      ASSERT_TRUE(RunUntil([&] { return level->laser.GetPhase() == phase; }));
      ASSERT_TRUE(level->laser.IsRunning());
    } else {
      // Step the laser alone to its last frame, so the level has not yet seen
      // it end when the skip comes.
      while (level->laser.IsRunning()) {
        level->laser.Update(0.033f);
      }
    }
    level->laserRunning = false;  // what the game state does on a skip
    Frame();
    EXPECT_FALSE(level->laser.IsRunning());
    EXPECT_TRUE(level->IsPlayerSpawned());
    EXPECT_NE(level->world.FindPlayer(), nullptr);
    EXPECT_TRUE(level->hud.visible);
    EXPECT_EQ(spawner.Of("player").size(), 1u);
    ExpectAllAtRest();
  }
}

TEST_F(LevelTest, WhileADialogHoldsTheLevelTheIntroStandsStillAndTheCountdownFalls) {
  ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, root));
  Frame();
  const int32 phase = level->laser.GetPhase();
  const float timer = level->laser.timer;
  const int32 steps = level->world.GetStepCount();
  level->status.triggered = true;
  level->status.countdown = 1.0f;
  for (int32 i = 0; i < 10; ++i) {
    Frame(false);
  }
  EXPECT_EQ(level->laser.GetPhase(), phase);
  EXPECT_EQ(level->laser.timer, timer);
  EXPECT_EQ(level->world.GetStepCount(), steps + 10) << "one fixed step a frame";
  EXPECT_NEAR(level->status.countdown, 1.0f - 10 * 0.033f, 1e-4f);
}

TEST_F(LevelTest, TheFirstUpdateAfterStartRunsAtMostFourSteps) {
  // The world clock starts at 1 ms: a frame clock just behind or just ahead
  // of it must neither wrap nor flood the world with steps.
  ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, root));
  TFrameClock early;
  early.Start(level->clock.start);
  level->Update(early, true);
  EXPECT_EQ(level->world.GetStepCount(), 0);
  early.Advance(level->clock.start + 5000);
  level->Update(early, true);
  EXPECT_LE(level->world.GetStepCount(), 4);
}

TEST_F(LevelTest, LevelWithoutPlatformsOrWithAllSkippingTheRaiseHasNoIntro) {
  struct TCase {
    const char* name;
    const char* markers;
  };
  const TCase cases[] = {
      {"no platform markers", R"(<level><marker type="PLAYER" pos="0.5 0.9"/><marker type="STAR" pos="0.5 0.5"/></level>)"},
      {"every platform skips the raise",
       R"(<level><marker type="PLATFORM_ABS" pos="0.3 0.5" height0="1" skipRaiseAnim="true"/>
          <marker type="PLATFORM_ABS" pos="0.7 0.5" height0="2" skipRaiseAnim="1"/>
          <marker type="PLAYER" pos="0.5 0.9"/><marker type="STAR" pos="0.5 0.5"/></level>)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("noIntro") + std::to_string(&c - cases) + ".xml";
    WriteData(name, c.markers);
    task.level = name.c_str();
    task.LoadMarkers();
    spawner.spawns.clear();
    ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, root));
    EXPECT_FALSE(level->laserRunning);
    EXPECT_FALSE(level->laser.IsRunning());
    EXPECT_TRUE(level->IsPlayerSpawned()) << "both passes inside Start";
    EXPECT_EQ(spawner.Of("player").size(), 1u);
    EXPECT_TRUE(level->hud.visible);
    ExpectAllAtRest();
  }
}

TEST_F(LevelTest, ALevelStartKeepsNoRaiseOfTheLevelBefore) {
  // The raises point at the platforms of the level they were made for; a
  // later level without platforms (or whose platforms fail to build) must
  // neither keep them nor put those platforms at rest when it stops.
  struct TCase {
    const char* name;
    const char* markers;
    bool builds;
  };
  const TCase cases[] = {
      {"no platform markers", R"(<level><marker type="PLAYER" pos="0.5 0.9"/></level>)", true},
      {"a platform that cannot be built",
       R"(<level><marker type="PLATFORM_ABS" pos="0.293 0.488" height0="1"/>
          <marker type="PLAYER" pos="0.5 0.9"/></level>)",
       false},
  };
  const TOutline bad = Tree({leveltest::BowTie()});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    task.level = "testLevel.xml";
    task.LoadMarkers();
    ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, root));
    ASSERT_GT(level->laser.raiseCount, 0);
    level->Stop();
    const std::string name = std::string("afterIntro") + std::to_string(&c - cases) + ".xml";
    WriteData(name, c.markers);
    task.level = name.c_str();
    task.LoadMarkers();
    EXPECT_EQ(level->Start(TLevel::DefaultPageMatrix(), nullptr, c.builds ? root : bad), c.builds);
    EXPECT_EQ(level->laser.raiseCount, 0);
    level->Stop();
  }
}

TEST_F(LevelTest, APlatformThatCannotBeBuiltStopsTheStartWithNothingSpawned) {
  WriteData("badLevel.xml", R"(<level><marker type="PLATFORM_ABS" pos="0.293 0.488" height0="1"/>
      <marker type="STAR" pos="0.5 0.5"/><marker type="PLAYER" pos="0.5 0.9"/></level>)");
  task.level = "badLevel.xml";
  task.LoadMarkers();
  const TOutline bad = Tree({leveltest::BowTie()});
  EXPECT_FALSE(level->Start(TLevel::DefaultPageMatrix(), nullptr, bad));
  EXPECT_TRUE(spawner.spawns.empty());
  EXPECT_EQ(level->world.GetEntityCount(), 0);
  EXPECT_FALSE(level->laserRunning);
  EXPECT_FALSE(level->laser.IsRunning());
  EXPECT_NE(Logged().find("<< Finished"), std::string::npos) << "the timed section closes on failure too";
}

TEST_F(LevelTest, StopEndsTheIntroAndTellsEveryEntity) {
  ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, root));
  ASSERT_TRUE(RunUntil([&] { return level->laser.GetPhase() == TPlatformLaser::kPhaseCut; }));
  level->Stop();
  EXPECT_FALSE(level->laser.IsRunning());
  ExpectAllAtRest();
}

// Before the hero is there the telemetry has no one to tell of: while the
// laser intro plays the level states the game's time instead, at the same
// pace, and a scripted player answers those lines as it answers telemetry.
TEST_F(LevelTest, TheIntroTellsTheGameTimeUntilTheHeroIsThere) {
  const auto count = [this](size_t from, const char* what) {
    const std::string text = Logged().substr(from);
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  TKeyboard::Instance().debugMode = true;
  ASSERT_TRUE(level->Start(TLevel::DefaultPageMatrix(), nullptr, root));
  ASSERT_TRUE(level->laserRunning);
  size_t from = Logged().size();
  uint64 turns = level->TelemetryLineCount();
  for (int32 i = 0; i < 30; ++i) {  // about a second
    Frame();
  }
  const size_t intro = count(from, "Laser intro t=");
  EXPECT_GE(intro, 9u);
  EXPECT_LE(intro, 11u);
  EXPECT_EQ(count(from, "Telemetry t="), 0u);
  EXPECT_EQ(level->TelemetryLineCount() - turns, intro) << "every intro line is a turn";

  // Skipped: the player comes and the intro lines stop (the telemetry
  // proper, of the hero, is the telemetry tests' matter).
  level->laserRunning = false;
  ASSERT_TRUE(RunUntil([&] { return level->IsPlayerSpawned(); }));
  from = Logged().size();
  for (int32 i = 0; i < 30; ++i) {
    Frame();
  }
  EXPECT_EQ(count(from, "Laser intro t="), 0u);
}

}  // namespace
