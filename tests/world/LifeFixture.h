#pragma once
// A level's world on the null renderer with the game's generated data, and
// stand-ins for the hero and for a butterfly, for the tests of enemies,
// fairies, elevators, decor and triggers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FrameClock.h"
#include "core/HashedIds.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Random.h"
#include "core/Scalar.h"
#include "media/SceneCollision.h"
#include "support/LevelGrid.h"
#include "support/ScratchLog.h"
#include "world/Body.h"
#include "world/EntityWorld.h"
#include "world/HeroLink.h"

namespace lifetest {

inline const TEntityType kButterflyType = {"Butterfly"};

// The hero as the other entities see it: a sphere of the player's class at a
// place the test sets, facing +x unless turned, counting the hits it takes.
class TStandInHero : public TEntity, public THeroLink {
 public:
  TStandInHero(TEntityWorld* world, const TVec3& at) : TEntity(world, &g_playerEntityType) {
    sphere = world->GetOverlaps().Add(at, 1.5f, this, nullptr);
    MoveTo(at);
  }
  ~TStandInHero() override { sphere.Release(); }

  void MoveTo(const TVec3& at) {
    position = at;
    sphere.sphere->centre = at;
    model.SetRow(3, at - TVec3{0.0f, 1.5f, 0.0f});
  }
  // Turns the hero to face along the horizontal direction.
  void Face(TVec3 direction) {
    Vec3Normalize(direction);
    MatrixFromDirection(direction, TVec3{0.0f, 1.0f, 0.0f}, model);
  }

  TVec3 GetPosition() const override { return position; }
  const TMatrix& GetModelTransform() const override { return model; }
  void HitBy(const TVec3& attacker) override { hits.push_back(attacker); }

  TVec3 position;
  TMatrix model = g_identityMatrix;
  TOverlapHandle sphere;
  std::vector<TVec3> hits;
};

// A butterfly as the collecting fairy sees it: it counts the fairy's touches,
// is collected by the first, and leaves the world a while later, as a real
// one does once its sound and burst have ended.
class TStandInButterfly : public TEntity {
 public:
  TStandInButterfly(TEntityWorld* world, const TVec3& at, int32 stepsToLeave)
      : TEntity(world, &kButterflyType), position(at), stepsToLeave(stepsToLeave) {
    sphere = world->GetOverlaps().Add(at, 1.0f, this, nullptr);
  }
  ~TStandInButterfly() override {
    sphere.Release();
    if (gone != nullptr) {
      *gone = true;
    }
  }

  TVec3 GetPosition() const override { return position; }
  void OnEvent(uint32 eventId) override {
    if (eventId == kId_Event_TouchedByFairy) {
      ++touches;
      collected = true;
    }
  }
  void Update() override {
    if (collected && --stepsToLeave <= 0) {
      Remove();
    }
  }

  TVec3 position;
  int32 stepsToLeave;
  bool collected = false;
  int32 touches = 0;
  TOverlapHandle sphere;
  bool* gone = nullptr;
};

// A plain falling body of the hero's size, for riding elevators.
class TRider : public TEntity {
 public:
  static inline const TEntityType kType = {"Rider"};
  TRider(TEntityWorld* world, const TVec3& at) : TEntity(world, &kType) {
    body.position = at;
    body.radius = 1.5f;
    body.gravity = -40.0f;
  }
  TVec3 GetPosition() const override { return body.position; }
  void Update() override { body.Step(GetWorld()->GetCollision(), GetWorld()->GetStepSeconds()); }
  TBody body;
};

class LifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_assertFailed = 0;
    SetDataFolder(TString((std::string(ZEPHRANE_BUILD_DIR) + "/bin/Data/").c_str()));
    worldClock.Start(0);
    frame.Start(0);
    TRandom::Instance().Seed(kSeed);
  }
  void TearDown() override {
    world.DeleteAll();
    SetDataFolder("");
  }

  // Static geometry: the triangles and a ground square 400 wide at y = 0.
  void Ground(const std::vector<leveltest::TTriangle>& triangles = {}) {
    leveltest::BuildGrid(grid, triangles, 400.0f);
    world.GetCollision().SetStaticGeometry(&grid);
  }

  // Exactly one fixed step of 17 ms, the world clock moving as in a level.
  void Step(int32 count = 1) {
    for (int32 i = 0; i < count; ++i) {
      frame.elapsed = worldClock.elapsed + 1;
      world.Advance(frame);
    }
  }
  double Seconds() const { return double(worldClock.elapsed) / 1000.0; }

  bool InWorld(const TEntity* entity) const {
    for (int32 i = 0; i < world.GetEntityCount(); ++i) {
      if (world.GetEntity(i) == entity) {
        return true;
      }
    }
    return false;
  }

  static constexpr uint32 kSeed = 20261217;
  testfiles::ScratchLog log;
  leveltest::TNullDevice device;
  TResSceneCollision grid;
  TFrameClock worldClock;
  TFrameClock frame;
  TEntityWorld world{&worldClock, nullptr};
};

// A horizontal square of the given half width at height y, solid from above.
inline std::vector<leveltest::TTriangle> Ledge(const TVec3& centre, float half) {
  const TVec3 a = centre + TVec3{-half, 0.0f, -half};
  const TVec3 b = centre + TVec3{half, 0.0f, -half};
  const TVec3 c = centre + TVec3{half, 0.0f, half};
  const TVec3 d = centre + TVec3{-half, 0.0f, half};
  // (p1 - p0) x (p2 - p0) must point up.
  return {{a, d, c}, {a, c, b}};
}

inline float Horizontal(const TVec3& v) { return SqrtF(v.x * v.x + v.z * v.z); }

}  // namespace lifetest
