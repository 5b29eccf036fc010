#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Matrix.h"
#include "core/Memory.h"
#include "media/SceneCollision.h"
#include "support/LevelGrid.h"
#include "support/ScratchLog.h"
#include "world/Body.h"
#include "world/CollisionWorld.h"

namespace {

using TBodyMove = TCollisionWorld::TBodyMove;
constexpr float kDt = 0.017f;
constexpr int32 kStatic = TCollisionWorld::kFlagTouchedStatic;
constexpr int32 kStanding = TCollisionWorld::kFlagStanding;
constexpr int32 kOnMover = TCollisionWorld::kFlagOnMover;
constexpr int32 kTouchedBody = TCollisionWorld::kFlagTouchedBody;

void ExpectVec(const TVec3& actual, const TVec3& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TMatrix Translation(const TVec3& t) {
  TMatrix m = g_identityMatrix;
  m.SetRow(3, t);
  return m;
}

class CollisionWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { g_assertFailed = 0; }

  // One move through one step, read back from the resolved buffer.
  TBodyMove Resolve(const TVec3& position, const TVec3& velocity, float dt, float radius = 1.0f) {
    const TCollisionWorld::TSubmission at = world.AddBodyMove(position, velocity, radius, false);
    world.Step(dt);
    EXPECT_EQ(world.GetResolved().stamp, at.stamp);
    return world.GetResolved().bodyMoves[at.index];
  }

  leveltest::TNullDevice device;
  testfiles::ScratchLog log;
  TResSceneCollision grid;
  TCollisionWorld world;
};

TEST_F(CollisionWorldTest, BodyAgainstStaticSurfaces) {
  // The ground at y = 0; a 45-degree slope rising along +x away from the
  // origin, at x 20..40; a wall facing -x at x = -20.
  leveltest::BuildGrid(grid,
                       {{{20, 0, -20}, {40, 20, 20}, {40, 20, -20}},
                        {{20, 0, -20}, {20, 0, 20}, {40, 20, 20}},
                        {{-20, 0, -20}, {-20, 20, -20}, {-20, 0, 20}},
                        {{-20, 20, -20}, {-20, 20, 20}, {-20, 0, 20}}},
                       200.0f);
  world.SetStaticGeometry(&grid);
  const struct {
    const char* what;
    TVec3 position, velocity;
    TVec3 expectedPosition, expectedVelocity;
    int32 flags;
    float tolerance;
  } cases[] = {
      // Lands at its contact centre (y = 1) lifted 0.001 by the new start
      // and 0.001 by the sliding sweep.
      {"falling onto flat ground", {0, 1.5f, 0}, {0, -10, 0}, {0, 1.002f, 0}, {0, 0, 0}, kStatic | kStanding, 1e-5f},
      {"falling with sideways speed", {0, 1.5f, 0}, {3, -10, 0}, {0.3f, 1.002f, 0}, {3, 0, 0}, kStatic | kStanding,
       1e-4f},
      // Straight down onto the slope: it stands (normal y 0.707) and slides
      // the rest of the way along it, keeping the downhill part of its speed.
      // Contact at the centre (30, 10 + sqrt 2), then the rest of the fall
      // along the plane, 0.002 off it.
      {"falling onto a 45-degree slope", {30, 11.5f, 0}, {0, -10, 0}, {29.5415f, 10.9585f, 0}, {-5, -5, 0},
       kStatic | kStanding, 1e-4f},
      // Into the wall: slides along it and does not stand.
      {"running into a wall", {-18.5f, 5, 0}, {-10, 0, 10}, {-18.998f, 5, 1}, {0, 0, 10}, kStatic, 1e-4f},
      {"free flight", {0, 5, 0}, {1, 2, 3}, {0.1f, 5.2f, 0.3f}, {1, 2, 3}, 0, 1e-5f},
  };
  for (const auto& c : cases) {
    const TBodyMove move = Resolve(c.position, c.velocity, 0.1f);
    ExpectVec(move.position, c.expectedPosition, c.tolerance, c.what);
    ExpectVec(move.velocity, c.expectedVelocity, 1e-3f, c.what);
    EXPECT_EQ(move.flags, c.flags) << c.what;
    EXPECT_EQ(move.contactCount, 0) << c.what;
  }
}

TEST_F(CollisionWorldTest, BodyPressedIntoAGrooveStopsAtItsFourthContact) {
  // A V-groove of two 80-degree walls: a fast fall bounces from side to side,
  // and after the fourth contact the body stays where it touched, outside
  // both walls.
  leveltest::BuildGrid(grid,
                       {{{0, 0, -20}, {-2, 10, -20}, {-2, 10, 20}},
                        {{0, 0, -20}, {-2, 10, 20}, {0, 0, 20}},
                        {{0, 0, -20}, {2, 10, 20}, {2, 10, -20}},
                        {{0, 0, -20}, {0, 0, 20}, {2, 10, 20}}},
                       0.0f);
  world.SetStaticGeometry(&grid);
  const TBodyMove move = Resolve({0.3f, 9, 0}, {0, -100, 0}, 0.1f, 0.5f);
  EXPECT_EQ(move.flags & kStatic, kStatic);
  // Distance from each wall's plane (normals (+-0.98, 0.196, 0) through 0).
  const float nx = 10.0f / std::sqrt(104.0f);
  const float ny = 2.0f / std::sqrt(104.0f);
  EXPECT_GE(move.position.x * nx + move.position.y * ny, 0.5f - 1e-3f);
  EXPECT_GE(-move.position.x * nx + move.position.y * ny, 0.5f - 1e-3f);
  EXPECT_GT(move.position.y, 0.0f);
}

TEST_F(CollisionWorldTest, HeadOnBodiesMixTheirVelocities) {
  // The first body sweeps into the second and both velocities mix; the
  // second then moves away from the first, which it touches, and a touching
  // pair that parts does not collide again. Were it held back, the mix would
  // run a second time and give 35/3 and 5/3: the first body would be thrown
  // forward into the second.
  const TCollisionWorld::TSubmission a = world.AddBodyMove({-1.2f, 0, 0}, {5, 0, 0}, 1.0f, false);
  const TCollisionWorld::TSubmission b = world.AddBodyMove({1.2f, 0, 0}, {-5, 0, 0}, 1.0f, false);
  world.Step(0.1f);
  const TBodyMove& first = world.GetResolved().bodyMoves[a.index];
  const TBodyMove& second = world.GetResolved().bodyMoves[b.index];
  ExpectVec(first.velocity, {-5.0f / 3.0f, 0, 0}, 1e-5f, "first");
  ExpectVec(second.velocity, {25.0f / 3.0f, 0, 0}, 1e-5f, "second");
  ExpectVec(first.position, {1.2f - 2.0f - 0.001f, 0, 0}, 1e-5f, "first stops 0.001 off the contact");
  ExpectVec(second.position, {1.2f + 25.0f / 30.0f, 0, 0}, 1e-4f, "second moves away freely");
  // Both keep the touch, although the second's flags are its own turn's.
  EXPECT_EQ(first.flags, kTouchedBody);
  EXPECT_EQ(second.flags, kTouchedBody);
  ASSERT_EQ(first.contactCount, 1);
  ASSERT_EQ(second.contactCount, 1);
  EXPECT_EQ(first.contacts[0], &second);
  EXPECT_EQ(second.contacts[0], &first);
}

TEST_F(CollisionWorldTest, GhostsPassThroughBodies) {
  const TCollisionWorld::TSubmission ghost = world.AddBodyMove({-1.2f, 0, 0}, {5, 0, 0}, 1.0f, true);
  world.AddBodyMove({1.2f, 0, 0}, {0, 0, 0}, 1.0f, false);
  const TCollisionWorld::TSubmission walker = world.AddBodyMove({1.2f, 3, 0}, {0, -15, 0}, 1.0f, false);
  world.AddBodyMove({1.2f, 0.5f, 0}, {0, 0, 0}, 0.5f, true);
  world.Step(0.1f);
  EXPECT_EQ(world.GetResolved().bodyMoves[ghost.index].flags, 0);
  ExpectVec(world.GetResolved().bodyMoves[ghost.index].position, {-0.7f, 0, 0}, 1e-5f, "ghost");
  // The walker lands on the resting body, not on the ghost inside its path.
  EXPECT_EQ(world.GetResolved().bodyMoves[walker.index].flags, kTouchedBody | kStanding);
  EXPECT_NEAR(world.GetResolved().bodyMoves[walker.index].position.y, 2.001f, 1e-5f);
}

TEST_F(CollisionWorldTest, MoverBoxIsSolidFromEverySide) {
  // A 4 x 2 x 6 box turned 90 degrees about y: its local x runs along world
  // z. Spheres of radius 0.5 fly at it from each side.
  TMatrix turn = g_identityMatrix;
  turn.m[0][0] = 0;
  turn.m[0][2] = 1;
  turn.m[2][0] = -1;
  turn.m[2][2] = 0;
  turn.SetRow(3, {10, 0, 0});
  const struct {
    TVec3 from, velocity, normal;
    float contact;  // the centre's coordinate along the approach at contact
  } cases[] = {
      {{10, 5, 0}, {0, -50, 0}, {0, 1, 0}, 1.5f},     {{10, -5, 0}, {0, 50, 0}, {0, -1, 0}, -1.5f},
      {{10, 0, 5}, {0, 0, -50}, {0, 0, 1}, 2.5f},     {{10, 0, -5}, {0, 0, 50}, {0, 0, -1}, -2.5f},
      {{16, 0, 0}, {-50, 0, 0}, {1, 0, 0}, 13.5f},    {{4, 0, 0}, {50, 0, 0}, {-1, 0, 0}, 6.5f},
  };
  for (const auto& c : cases) {
    TCollisionWorld fresh;
    fresh.AddMover(turn, {4, 2, 6}, {0, 0, 0});
    fresh.Step(kDt);
    const TVec3 end = c.from + c.velocity * 0.2f;
    const TCollisionWorld::THit hit = fresh.SegmentQuery(c.from, end, 0.5f, false);
    EXPECT_EQ(hit.kind, TCollisionWorld::kHitStatic);
    ExpectVec(hit.normal, c.normal, 1e-5f, "normal");
    EXPECT_NEAR(Vec3Dot(hit.centre, c.normal), c.contact * (c.normal.x + c.normal.y + c.normal.z), 1e-4f);
  }
}

// An elevator and a body riding it, stepped as their entities step them.
struct TElevatorRide {
  TElevatorRide(TCollisionWorld& w, float speed) : world(w), velocity{0, speed, 0} {
    body.position = {0, 0.5f + 1.0f + 0.002f, 0};
  }
  void Step() {
    world.Step(kDt);
    body.Step(world, kDt);
    world.AddMover(Translation({0, top - 0.5f, 0}), {10, 1, 10}, velocity);
    top += velocity.y * kDt;
  }
  float MoverTop() const { return world.GetResolved().movers[0].transform.GetRow(3).y + 0.5f; }

  TCollisionWorld& world;
  TVec3 velocity;
  TBody body;
  float top = 0.5f;
};

TEST_F(CollisionWorldTest, RisingElevatorPushesItsRiderByItsWholeDisplacement) {
  TElevatorRide ride(world, 2.0f);
  for (int i = 0; i < 10; ++i) {
    ride.Step();
  }
  for (int i = 0; i < 30; ++i) {
    const float before = ride.body.position.y;
    const float submittedTop = ride.top;
    ride.Step();
    // The elevator moved by its full displacement: the rider did not hold it
    // back by the push's start offset.
    EXPECT_NEAR(ride.MoverTop(), submittedTop, 1e-4f) << i;
    EXPECT_NEAR(ride.body.position.y - before, 2.0f * kDt, 2e-3f) << i;
    const float gap = ride.body.position.y - 1.0f - ride.MoverTop();
    EXPECT_GE(gap, -1e-4f) << i;
    EXPECT_LE(gap, 0.003f) << i;
    EXPECT_EQ(ride.body.result.flags & (kStanding | kOnMover), kStanding | kOnMover) << i;
  }
  // Over the whole ride the rider kept pace with the elevator.
  EXPECT_NEAR(ride.body.position.y - 1.0f - ride.MoverTop(), 0.0f, 0.003f);
}

TEST_F(CollisionWorldTest, DescendingElevatorCarriesItsRider) {
  TElevatorRide ride(world, -2.0f);
  for (int i = 0; i < 40; ++i) {
    const float submittedTop = ride.top;
    ride.Step();
    if (i < 2) {
      continue;  // the first moves are still being resolved
    }
    EXPECT_NEAR(ride.MoverTop(), submittedTop, 1e-4f) << i;
    const float gap = ride.body.position.y - 1.0f - ride.MoverTop();
    EXPECT_GE(gap, -1e-4f) << i;
    EXPECT_LE(gap, 0.003f) << i;
    EXPECT_EQ(ride.body.result.flags & kOnMover, kOnMover) << i;
  }
}

TEST_F(CollisionWorldTest, ElevatorIsHeldBackByABodyItCannotPush) {
  // A body on the ground under a descending box: the push fails and the
  // box stops on the body instead of sinking into it.
  leveltest::BuildGrid(grid, {}, 200.0f);
  world.SetStaticGeometry(&grid);
  world.AddBodyMove({0, 1.002f, 0}, {0, 0, 0}, 1.0f, false);
  world.AddMover(Translation({0, 2.502f + 0.01f, 0}), {4, 1, 4}, {0, -10, 0});
  world.Step(0.1f);
  const float bottom = world.GetResolved().movers[0].transform.GetRow(3).y - 0.5f;
  EXPECT_GE(bottom, 2.0f - 1e-3f);
  EXPECT_NEAR(world.GetResolved().bodyMoves[0].position.y, 1.002f, 2e-3f);
}

TEST_F(CollisionWorldTest, RiderBesideABlockedOneMovesWithTheHeldBackBox) {
  // Two riders on one rising box; one is pinned under a low ceiling and
  // holds the box back. The other must move only as far as the box really
  // does and stay on its top, whichever of the two is pushed first.
  const float ceiling = 2.503f;
  leveltest::BuildGrid(grid,
                       {{{-8, ceiling, -4}, {-2, ceiling, -4}, {-8, ceiling, 4}},
                        {{-2, ceiling, -4}, {-2, ceiling, 4}, {-8, ceiling, 4}}},
                       0.0f);
  world.SetStaticGeometry(&grid);
  const TVec3 pinnedAt{-5, 1.502f, 0};
  const TVec3 freeAt{5, 1.502f, 0};
  for (const bool pinnedFirst : {true, false}) {
    world.Clear();
    const TVec3 first = pinnedFirst ? pinnedAt : freeAt;
    const TVec3 second = pinnedFirst ? freeAt : pinnedAt;
    world.AddBodyMove(first, {0, 0, 0}, 1.0f, false);
    world.AddBodyMove(second, {0, 0, 0}, 1.0f, false);
    world.AddMover(Translation({0, 0, 0}), {20, 1, 10}, {0, 20, 0});
    world.Step(0.1f);
    const TCollisionWorld::TMoveBuffer& resolved = world.GetResolved();
    const float top = resolved.movers[0].transform.GetRow(3).y + 0.5f;
    const TBodyMove& pinned = resolved.bodyMoves[pinnedFirst ? 0 : 1];
    const TBodyMove& free = resolved.bodyMoves[pinnedFirst ? 1 : 0];
    EXPECT_LE(pinned.position.y + 1.0f, ceiling + 1e-4f) << pinnedFirst;
    EXPECT_LT(top, 0.5f + 0.01f) << "the pinned rider holds the box back; pinned first: " << pinnedFirst;
    EXPECT_GE(top, 0.5f - 1e-4f) << pinnedFirst;
    const float gap = free.position.y - 1.0f - top;
    EXPECT_GE(gap, -1e-4f) << pinnedFirst;
    EXPECT_LE(gap, 0.003f) << "the free rider was thrown off the box; pinned first: " << pinnedFirst;
  }
}

TEST_F(CollisionWorldTest, SegmentQueriesAndProbes) {
  leveltest::BuildGrid(grid, {}, 200.0f);
  world.SetStaticGeometry(&grid);
  world.AddBodyMove({5, 3, 0}, {0, 0, 0}, 1.0f, false);
  world.AddMover(Translation({-5, 2, 0}), {2, 2, 2}, {0, 0, 0});
  world.Step(kDt);

  TCollisionWorld::THit miss = world.SegmentQuery({0, 10, 0}, {0, 10, 10}, 0.5f, true);
  EXPECT_EQ(miss.kind, TCollisionWorld::kHitNothing);
  ExpectVec(miss.centre, {0, 10, 10}, 0, "miss centre is the end");
  ExpectVec(miss.contactPoint, {0, 10, 10.5f}, 1e-6f, "miss contact is the end moved on by the radius");
  ExpectVec(miss.normal, {0, 0, -1}, 1e-6f, "miss normal is the reversed direction");

  const TCollisionWorld::THit ground = world.ProbeDown({0, 50, 0}, 60.0f, 1.0f);
  EXPECT_EQ(ground.kind, TCollisionWorld::kHitStatic);
  ExpectVec(ground.centre, {0, 1, 0}, 1e-4f, "on the ground");
  ExpectVec(ground.normal, {0, 1, 0}, 1e-6f, "ground normal");

  const TCollisionWorld::THit onBody = world.ProbeDown({5, 50, 0}, 60.0f, 1.0f);
  EXPECT_EQ(onBody.kind, TCollisionWorld::kHitBody);
  ExpectVec(onBody.centre, {5, 5, 0}, 1e-4f, "on the body");
  EXPECT_EQ(world.SegmentQuery({5, 50, 0}, {5, -10, 0}, 1.0f, false).kind, TCollisionWorld::kHitStatic);

  const TCollisionWorld::THit onMover = world.ProbeDown({-5, 50, 0}, 60.0f, 1.0f);
  EXPECT_EQ(onMover.kind, TCollisionWorld::kHitStatic);
  ExpectVec(onMover.centre, {-5, 4, 0}, 1e-4f, "on the mover");

  EXPECT_TRUE(world.LineOfSight({-10, 5, 0}, {10, 5, 0}));
  EXPECT_FALSE(world.LineOfSight({-10, 2, 0}, {0, 2, 0}));  // through the mover
  EXPECT_TRUE(world.LineOfSight({0, 3, 0}, {10, 3, 0}));    // bodies do not block sight
  EXPECT_FALSE(world.LineOfSight({0, 5, 0}, {0, -5, 0}));   // the ground does
}

TEST_F(CollisionWorldTest, BuffersGrowPastTheirFirstSize) {
  // Ten elevators side by side and a hundred falling bodies: every move is
  // resolved, every elevator moved.
  for (int i = 0; i < 100; ++i) {
    world.AddBodyMove({float(i) * 3.0f, 100, 0}, {0, -1, 0}, 1.0f, false);
  }
  for (int i = 0; i < 10; ++i) {
    world.AddMover(Translation({float(i) * 20.0f, -50, 0}), {2, 2, 2}, {0, 1, 0});
  }
  world.Step(1.0f);
  const TCollisionWorld::TMoveBuffer& resolved = world.GetResolved();
  ASSERT_EQ(resolved.bodyMoveCount, 100);
  ASSERT_EQ(resolved.moverCount, 10);
  for (int i = 0; i < 100; ++i) {
    ExpectVec(resolved.bodyMoves[i].position, {float(i) * 3.0f, 99, 0}, 1e-4f, "body");
  }
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(resolved.movers[i].transform.GetRow(3).y, -49.0f, 1e-5f);
  }
  EXPECT_EQ(g_assertFailed, 0);
}

TEST_F(CollisionWorldTest, ClearLeavesNothingOfTheLastLevel) {
  leveltest::BuildGrid(grid, {}, 200.0f);
  world.SetStaticGeometry(&grid);
  TBody body;
  body.position = {0, 5, 0};
  body.Step(world, kDt);
  world.AddMover(Translation({10, 5, 0}), {2, 2, 2}, {0, 0, 0});
  world.Step(kDt);
  ASSERT_EQ(world.ProbeDown({0, 50, 0}, 60, 1).kind, TCollisionWorld::kHitBody);
  // The next level begins: its entities submit into a world that forgot
  // the last level's bodies and elevators, resolved or still collecting.
  body.Step(world, kDt);
  world.AddMover(Translation({10, 5, 0}), {2, 2, 2}, {0, 0, 0});
  world.Clear();
  EXPECT_EQ(world.ProbeDown({0, 50, 0}, 60, 1).kind, TCollisionWorld::kHitStatic);
  EXPECT_TRUE(world.LineOfSight({0, 5, 0}, {20, 5, 0}));
  world.Step(kDt);
  EXPECT_EQ(world.GetResolved().bodyMoveCount, 0);
  EXPECT_EQ(world.GetResolved().moverCount, 0);
  // A body whose move was not resolved keeps its position and reads no speed
  // and no contact.
  body.velocity = {1, 2, 3};
  body.Step(world, 0.0f);
  ExpectVec(body.position, {0, 5, 0}, 0.1f, "kept");
  EXPECT_EQ(body.result.flags, 0);
  ExpectVec(body.result.velocity, {}, 0, "no resolved speed");
}

TEST_F(CollisionWorldTest, NaNMovesRaiseTheCheckFlagAndResolveAsTheyAre) {
  leveltest::BuildGrid(grid, {}, 200.0f);
  world.SetStaticGeometry(&grid);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  world.AddBodyMove({0, nan, 0}, {0, -1, 0}, 1.0f, false);
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  const TCollisionWorld::TSubmission fine = world.AddBodyMove({5, 5, 0}, {0, -1, 0}, 1.0f, false);
  world.AddBodyMove({0, 5, 0}, {nan, -1, 0}, 1.0f, false);
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
  world.AddMover(Translation({0, 0, 20}), {1, 1, 1}, {0, nan, 0});
  EXPECT_EQ(g_assertFailed, 1);
  const TCollisionWorld::TSubmission rider = world.AddBodyMove({0, 1.502f, 20}, {0, -0.1f, 0}, 1.0f, false);
  world.Step(0.1f);
  ExpectVec(world.GetResolved().bodyMoves[fine.index].position, {5, 4.9f, 0}, 1e-4f, "unaffected");
  ExpectVec(world.GetResolved().bodyMoves[rider.index].position, {0, 1.502f, 20}, 1e-3f, "on the NaN mover");
  ExpectVec(world.GetResolved().movers[0].transform.GetRow(3), {0, 0, 20}, 0, "the NaN mover stays");
}

TEST_F(CollisionWorldTest, BodyReadsBackItsResolvedMove) {
  leveltest::BuildGrid(grid, {}, 200.0f);
  world.SetStaticGeometry(&grid);
  TBody body;
  body.position = {0, 1.002f, 0};
  body.groundVelocity = {4, 0, 0};
  // Submitted in one step, resolved at the start of the next, read back
  // by the update of that step.
  body.Step(world, kDt);
  ExpectVec(body.velocity, {0, -10 * kDt, 0}, 1e-6f, "gravity");
  world.Step(kDt);
  body.Step(world, kDt);
  EXPECT_TRUE(body.IsStanding());
  EXPECT_NEAR(body.position.y, 1.002f, 1e-5f);
  for (int i = 0; i < 20; ++i) {
    world.Step(kDt);
    body.Step(world, kDt);
  }
  EXPECT_TRUE(body.IsStanding());
  EXPECT_NEAR(body.position.y, 1.002f, 1e-3f);
  EXPECT_NEAR(body.velocity.x, 4.0f, 1e-5f);  // runs at the ground velocity
  // Run off a ledge: the step that leaves the ground gives half the ground
  // speed once more as an impulse.
  grid.triangles.Clear();
  world.SetStaticGeometry(nullptr);
  world.Step(kDt);
  body.Step(world, kDt);
  EXPECT_FALSE(body.IsStanding());
  ExpectVec(body.impulse, {2, 0, 0}, 1e-6f, "impulse on leaving the ground");
  world.Step(kDt);
  body.Step(world, kDt);
  EXPECT_NEAR(body.velocity.x, 4.0f + 2.0f, 1e-5f);
  ExpectVec(body.impulse, {}, 0, "impulse spent");
}

TEST_F(CollisionWorldTest, BodyClampsItsSpeed) {
  TBody body;
  body.gravity = 0.0f;
  body.impulse = {30, 50, -40};
  body.Step(world, kDt);
  EXPECT_NEAR(std::sqrt(body.velocity.x * body.velocity.x + body.velocity.z * body.velocity.z), 15.0f, 1e-4f);
  EXPECT_NEAR(body.velocity.x / body.velocity.z, -0.75f, 1e-5f);
  EXPECT_EQ(body.velocity.y, 20.0f);
  body.impulse = {0, -500, 0};
  body.Step(world, kDt);
  EXPECT_EQ(body.velocity.y, -500.0f);  // falling is not limited
}

TEST_F(CollisionWorldTest, DirectBodyKeepsItsImpulseAndFeelsOnlyCollisions) {
  leveltest::BuildGrid(grid, {}, 200.0f);
  world.SetStaticGeometry(&grid);
  TBody fairy;
  fairy.direct = true;
  fairy.ghost = true;
  fairy.position = {0, 1.05f, 0};
  fairy.impulse = {3, -6, 0};
  fairy.Step(world, kDt);
  ExpectVec(fairy.velocity, {3, -6, 0}, 0, "the wish alone");
  world.Step(kDt);
  fairy.Step(world, kDt);
  // The ground took the downward 6 off the submitted velocity; the new
  // velocity is the wish with that change applied.
  ExpectVec(fairy.velocity, {3, 0, 0}, 1e-5f, "wish plus what the ground took");
  ExpectVec(fairy.impulse, {3, -6, 0}, 0, "impulse kept");
}

TEST_F(CollisionWorldTest, BodyKeepsStandingOnA45DegreeSlope) {
  // The slope's normal has y 0.707, above the standing limit. Standing sets
  // the horizontal velocity to the ground velocity (none here), so only the
  // fall of each step slides along the slope: the body creeps, slowly and
  // without speeding up, and stands at every step.
  leveltest::BuildGrid(grid,
                       {{{-20, -20, -20}, {20, 20, 20}, {20, 20, -20}}, {{-20, -20, -20}, {-20, -20, 20}, {20, 20, 20}}},
                       0.0f);
  world.SetStaticGeometry(&grid);
  TBody body;
  body.position = {0, std::sqrt(2.0f) + 0.002f, 0};
  float secondStart = 0.0f;
  for (int i = 0; i < 120; ++i) {
    world.Step(kDt);
    body.Step(world, kDt);
    if (i > 0) {
      EXPECT_EQ(body.result.flags, kStatic | kStanding) << i;
    }
    if (i == 60) {
      secondStart = body.position.x;
    }
  }
  const float firstSecond = -secondStart;
  const float lastSecond = secondStart - body.position.x;
  EXPECT_LT(lastSecond, 0.2f);
  EXPECT_LT(lastSecond, firstSecond * 1.1f);
  // Still on the slope's surface, 0.002 off it at most.
  EXPECT_NEAR((body.position.y - body.position.x) * std::sqrt(0.5f), 1.0f, 0.003f);
}

}  // namespace
