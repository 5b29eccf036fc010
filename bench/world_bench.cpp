// One fixed step of a level's entity world: 60 walking bodies on a
// level-sized collision grid (20 platforms and the ground, 64000 triangles)
// with two elevators, each body also owning an overlap sphere. The step is
// budgeted at 1 ms on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/FrameClock.h"
#include "core/Log.h"
#include "core/Matrix.h"
#include "media/SceneCollision.h"
#include "tests/support/LevelGrid.h"
#include "world/Body.h"
#include "world/EntityWorld.h"

namespace {

constexpr int kBodies = 60;
const TEntityType kWalkerType = {"Walker"};

// Walks in a circle of its own: bodies run across platforms, off their
// edges, into each other and onto the ground.
class TWalker : public TEntity {
 public:
  TWalker(TEntityWorld* world, const TVec3& start, float phase) : TEntity(world, &kWalkerType), m_phase(phase) {
    m_body.position = start;
    m_body.radius = 1.5f;
    m_body.gravity = -40.0f;
    m_body.maxHorizontalSpeed = 14.0f;
    m_sphere = world->GetOverlaps().Add(start, 2.0f, this, &kWalkerType);
  }
  ~TWalker() override { m_sphere.Release(); }

  void Update() override {
    TEntityWorld& world = *GetWorld();
    m_phase += world.GetStepSeconds();
    m_body.groundVelocity = {8.0f * std::cos(m_phase), 0.0f, 8.0f * std::sin(m_phase)};
    m_body.Step(world.GetCollision(), world.GetStepSeconds());
    m_sphere.sphere->centre = m_body.position;
  }

 private:
  TBody m_body;
  TOverlapHandle m_sphere;
  float m_phase;
};

const TEntityType kElevatorType = {"Elevator"};

class TElevator : public TEntity {
 public:
  TElevator(TEntityWorld* world, const TVec3& base) : TEntity(world, &kElevatorType), m_base(base) {}
  void Update() override {
    TEntityWorld& world = *GetWorld();
    m_time += world.GetStepSeconds();
    const float speed = 3.0f * std::cos(m_time);
    TMatrix place = g_identityMatrix;
    place.SetRow(3, m_base + TVec3{0.0f, 3.0f * std::sin(m_time), 0.0f});
    world.GetCollision().AddMover(place, {8.0f, 1.0f, 8.0f}, {0.0f, speed, 0.0f});
  }

 private:
  TVec3 m_base;
  float m_time = 0.0f;
};

struct TLevel {
  TLevel() : world(&clock, nullptr) {
    OpenLogFile("/dev/null");
    leveltest::BuildLevelGrid(grid);
    world.GetCollision().SetStaticGeometry(&grid);
    clock.step = 0.017f;
    for (int i = 0; i < kBodies; ++i) {
      // Three bodies over each platform, the rest scattered over the ground.
      const int platform = i % 20;
      const TVec3 over{-48.0f + 24.0f * float(platform % 5) + float(i / 20) * 3.0f - 3.0f, 20.0f,
                       -54.0f + 36.0f * float(platform / 5)};
      new TWalker(&world, over, float(i) * 0.37f);
    }
    new TElevator(&world, {-36.0f, 3.0f, -36.0f});
    new TElevator(&world, {36.0f, 3.0f, 36.0f});
    // Let everything land and start walking.
    for (int i = 0; i < 120; ++i) {
      world.StepOnce();
    }
  }

  leveltest::TNullDevice device;
  TResSceneCollision grid;
  TFrameClock clock;
  TEntityWorld world;
};

void BM_EntityWorldStep(benchmark::State& state) {
  TLevel level;
  for (auto _ : state) {
    level.world.StepOnce();
  }
  state.counters["bodies"] = kBodies;
  state.counters["triangles"] = float(level.grid.triangles.Count());
}
BENCHMARK(BM_EntityWorldStep)->Unit(benchmark::kMicrosecond);

}  // namespace
