#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/FrameClock.h"
#include "core/HashedIds.h"
#include "core/Memory.h"
#include "media/Renderer.h"
#include "support/LevelGrid.h"
#include "support/ScratchLog.h"
#include "world/Body.h"
#include "world/EntityWorld.h"

namespace {

const TEntityType kTestType = {"Test"};
const TEntityType kButterflyType = {"Butterfly"};

// What the test entities did, in order.
std::vector<std::string> g_journal;

class TTestEntity : public TEntity {
 public:
  TTestEntity(TEntityWorld* world, std::string name, TTypeTag tag = &kTestType)
      : TEntity(world, tag), name(std::move(name)) {}
  ~TTestEntity() override {
    g_journal.push_back("delete " + name);
    if (onDelete) {
      onDelete(*this);
    }
    sphere.Release();
  }

  TVec3 GetPosition() const override { return position; }
  void OnEvent(uint32 eventId) override {
    g_journal.push_back(name + (eventId == kId_Event_EndLevel ? " end level" : " event"));
  }
  void Update() override {
    g_journal.push_back("update " + name);
    if (onUpdate) {
      onUpdate(*this);
    }
  }
  void Render(int32 pass) override { g_journal.push_back("render " + name); }
  void RenderEffects(int32 pass) override { g_journal.push_back("effects " + name); }

  std::string name;
  TVec3 position;
  TOverlapHandle sphere;
  std::function<void(TTestEntity&)> onUpdate;
  std::function<void(TTestEntity&)> onDelete;
};

class EntityWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_journal.clear();
    g_assertFailed = 0;
    frame.Start(0);
    worldClock.Start(0);
  }

  TTestEntity* Spawn(const std::string& name, TTypeTag tag = &kTestType) {
    return new TTestEntity(&world, name, tag);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32 i = 0; i < world.GetEntityCount(); ++i) {
      names.push_back(static_cast<TTestEntity*>(world.GetEntity(i))->name);
    }
    return names;
  }

  testfiles::ScratchLog log;
  TFrameClock frame;
  TFrameClock worldClock;
  TEntityWorld world{&worldClock, nullptr};
};

TEST_F(EntityWorldTest, FixedStepCatchesUpWithTheFrameClock) {
  const struct {
    const char* what;
    uint64 worldElapsed, frameElapsed;
    int32 steps;
    uint64 worldAfter;
  } cases[] = {
      // Six increments of 17 ms pass the frame clock by 2 ms; four step.
      {"100 ms behind", 1000, 1100, 4, 1102},
      {"10 ms behind", 1000, 1010, 1, 1017},
      {"level with the frame", 1000, 1000, 0, 1000},
      {"ahead of the frame", 1007, 1000, 0, 1007},
      // After a long pause: four steps, the rest is arithmetic.
      {"an hour behind", 1000, 1000 + 3600000, 4, 1000 + 211765 * 17},
      // 49.7 days in, where 32-bit milliseconds would wrap to zero and stop
      // every clock that measures from an earlier reading.
      {"past 2^32 ms", 0xFFFFFFF0u, 0x100000010u, 2, 0xFFFFFFF0ull + 34},
      {"a year in", 31536000000u, 31536000010u, 1, 31536000017u},
  };
  for (const auto& c : cases) {
    worldClock.elapsed = c.worldElapsed;
    worldClock.previous = c.worldElapsed - 17;
    frame.elapsed = c.frameElapsed;
    const int32 before = world.GetStepCount();
    world.Advance(frame);
    EXPECT_EQ(world.GetStepCount() - before, c.steps) << c.what;
    EXPECT_EQ(worldClock.elapsed, c.worldAfter) << c.what;
    EXPECT_EQ(worldClock.elapsed - worldClock.previous, 17u) << c.what;
    EXPECT_FLOAT_EQ(worldClock.step, 0.017f) << c.what;
  }
}

TEST_F(EntityWorldTest, StepsOffStillLetTheClockCatchUp) {
  Spawn("A");
  world.flags &= ~TEntityWorld::kFlagStepping;
  worldClock.elapsed = 1000;
  frame.elapsed = 1100;
  world.Advance(frame);
  EXPECT_EQ(world.GetStepCount(), 0);
  EXPECT_EQ(worldClock.elapsed, 1102u);
  EXPECT_TRUE(g_journal.empty());
}

TEST_F(EntityWorldTest, EntitiesTakeSerialsAndRegisterInOrder) {
  const int32 next = TEntity::PeekNextSerial();
  TTestEntity* a = Spawn("A");
  TTestEntity* b = Spawn("B", &g_playerEntityType);
  TTestEntity* c = Spawn("C", &g_playerEntityType);
  EXPECT_EQ(a->GetSerial(), next);
  EXPECT_EQ(b->GetSerial(), next + 1);
  EXPECT_EQ(c->GetSerial(), next + 2);
  EXPECT_EQ(a->GetWorld(), &world);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(world.FindPlayer(), b);
  EXPECT_TRUE(a->IsA(&kTestType));
  EXPECT_FALSE(a->IsA(&g_playerEntityType));
}

TEST_F(EntityWorldTest, UpdatesEventsAndRemovalKeepTableOrder) {
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    Spawn(name);
  }
  TTestEntity* c = static_cast<TTestEntity*>(world.GetEntity(2));
  TTestEntity* d = static_cast<TTestEntity*>(world.GetEntity(3));
  c->onUpdate = [](TTestEntity& self) { self.Remove(); };
  d->onUpdate = [](TTestEntity& self) { self.Remove(); };
  // An entity spawned by another's update is updated in the same step.
  static_cast<TTestEntity*>(world.GetEntity(0))->onUpdate = [this](TTestEntity& self) {
    self.onUpdate = nullptr;
    Spawn("F");
  };
  world.StepOnce();
  EXPECT_EQ(g_journal, (std::vector<std::string>{"update A", "update B", "update C", "update D", "update E",
                                                  "update F", "delete C", "delete D"}));
  // The last entity fills each gap: F takes C's place, then E takes D's.
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "F", "E"}));

  g_journal.clear();
  world.BroadcastEndLevel();
  EXPECT_EQ(g_journal, (std::vector<std::string>{"A end level", "B end level", "F end level", "E end level"}));

  g_journal.clear();
  world.DeleteAll();
  EXPECT_EQ(world.GetEntityCount(), 0);
  EXPECT_EQ(g_journal, (std::vector<std::string>{"delete A", "delete B", "delete F", "delete E"}));
  EXPECT_EQ(g_assertFailed, 0);
}

TEST_F(EntityWorldTest, RemovingTheThirdAndFourthOfFive) {
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    Spawn(name);
  }
  world.GetEntity(2)->Remove();
  world.GetEntity(3)->Remove();
  world.RemoveDead();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "E"}));
}

TEST_F(EntityWorldTest, EffectsStayOutOfTheShadowPass) {
  Spawn("A");
  Spawn("B");
  TRenderer::Instance().SetPass(TRenderer::kPassShadow);
  world.Render();
  EXPECT_EQ(g_journal, (std::vector<std::string>{"render A", "render B"}));
  g_journal.clear();
  TRenderer::Instance().SetPass(TRenderer::kPassNormal);
  world.Render();
  EXPECT_EQ(g_journal, (std::vector<std::string>{"render A", "render B", "effects A", "effects B"}));
  g_journal.clear();
  world.flags &= ~TEntityWorld::kFlagRendering;
  world.Render();
  EXPECT_TRUE(g_journal.empty());
}

TEST_F(EntityWorldTest, FullWorldRefusesTheNextEntity) {
  for (int32 i = 0; i < TEntityWorld::kMaxEntities; ++i) {
    new TTestEntity(&world, "");
  }
  TTestEntity* extra = new TTestEntity(&world, "extra");
  EXPECT_FALSE(extra->IsRegistered());
  EXPECT_TRUE(extra->IsRemoved());
  EXPECT_EQ(world.GetEntityCount(), TEntityWorld::kMaxEntities);
  EXPECT_NE(log.Text().find("Entity world full"), std::string::npos);
  delete extra;  // its creator's to delete
  EXPECT_EQ(g_assertFailed, 0);
}

TEST_F(EntityWorldTest, ContactWithAnEntityRemovedInTheSameStepIsNeverDereferenced) {
  // A fairy collects a butterfly: the butterfly sets its remove flag in its
  // update, is still tested for overlaps in that step, and is gone before
  // the next. The fairy reads its contacts in the next step and asks each
  // where it is; a contact that outlived the butterfly would read freed
  // memory there (AddressSanitizer reports it).
  TTestEntity* fairy = Spawn("fairy");
  TTestEntity* butterfly = Spawn("butterfly", &kButterflyType);
  fairy->sphere = world.GetOverlaps().Add({}, 1.0f, fairy, &kButterflyType);
  butterfly->sphere = world.GetOverlaps().Add({0.5f, 0, 0}, 1.0f, butterfly, &kTestType);
  butterfly->position = {0.5f, 0, 0};
  int32 seenContacts = 0;
  float seenX = 0.0f;
  fairy->onUpdate = [&](TTestEntity& self) {
    for (int32 i = 0; i < self.sphere.sphere->contactCount; ++i) {
      ++seenContacts;
      seenX = self.sphere.sphere->contacts[i]->GetPosition().x;
    }
  };
  world.StepOnce();
  EXPECT_EQ(fairy->sphere.sphere->contactCount, 1);
  world.StepOnce();
  EXPECT_EQ(seenContacts, 1);
  EXPECT_EQ(seenX, 0.5f);

  // The butterfly's own sphere is still tested in the step it leaves.
  int32 recordedByLeaving = -1;
  butterfly->onUpdate = [](TTestEntity& self) { self.Remove(); };
  butterfly->onDelete = [&](TTestEntity& self) { recordedByLeaving = self.sphere.sphere->contactCount; };
  world.StepOnce();
  EXPECT_EQ(recordedByLeaving, 1);
  EXPECT_EQ(world.GetEntityCount(), 1);
  EXPECT_EQ(fairy->sphere.sphere->contactCount, 0);
  EXPECT_EQ(world.GetOverlaps().GetActiveCount(), 1);
  seenContacts = 0;
  world.StepOnce();
  EXPECT_EQ(seenContacts, 0);
}

TEST_F(EntityWorldTest, LevelRestartLeavesNoBodyOfTheLastLevel) {
  leveltest::TNullDevice device;
  TResSceneCollision grid;
  leveltest::BuildGrid(grid, {}, 200.0f);
  world.GetCollision().SetStaticGeometry(&grid);
  // An enemy body and an elevator of the level being left.
  TBody body;
  body.position = {0, 1.002f, 0};
  TTestEntity* enemy = Spawn("enemy");
  enemy->onUpdate = [&](TTestEntity&) {
    body.Step(world.GetCollision(), world.GetStepSeconds());
    TMatrix lift = g_identityMatrix;
    lift.SetRow(3, {10, 5, 0});
    world.GetCollision().AddMover(lift, {4, 1, 4}, {0, 1, 0});
  };
  worldClock.step = 0.017f;
  world.StepOnce();
  world.StepOnce();
  ASSERT_EQ(world.GetCollision().ProbeDown({0, 50, 0}, 60.0f, 1.0f).kind, TCollisionWorld::kHitBody);
  ASSERT_NEAR(world.GetCollision().ProbeDown({10, 50, 0}, 60.0f, 1.0f).centre.y, 5.5f + 1.0f + 0.017f, 1e-4f);
  // Restart: every entity goes, and the spawn probes of the new level find
  // only the ground, also after the next step resolves what was collecting.
  const uint32 clockBefore = worldClock.elapsed;
  world.DeleteAll();
  // The world clock runs on across levels.
  EXPECT_EQ(worldClock.elapsed, clockBefore);
  for (int32 step = 0; step < 2; ++step) {
    EXPECT_EQ(world.GetCollision().ProbeDown({0, 50, 0}, 60.0f, 1.0f).kind, TCollisionWorld::kHitStatic);
    EXPECT_NEAR(world.GetCollision().ProbeDown({10, 50, 0}, 60.0f, 1.0f).centre.y, 1.0f, 1e-4f);
    world.StepOnce();
  }
}

}  // namespace
