/*
 * Checks the pool of overlap spheres by itself: slot allocation, walking the active slots, and the
 * contacts that an update records. Each test adds spheres to its own pool, calls the pool's update
 * where contacts matter, then reads the results straight from the spheres behind the handles.
 * Contacts are owners rather than spheres, so those tests also create entities in a world, whose
 * type tags are matched against the filter passed with each sphere.
 */
#include <gtest/gtest.h>

#include "core/FrameClock.h"
#include "world/EntityWorld.h"
#include "world/OverlapPool.h"

namespace {

const TEntityType kStar = {"Star"};
const TEntityType kEnemy = {"Enemy"};

class TPlainEntity : public TEntity {
 public:
  TPlainEntity(TEntityWorld* world, TTypeTag tag) : TEntity(world, tag) {}
};

// The pool under test is a separate object from the world, which is here because entities need one
// to be constructed. The clock is declared before the world since the world takes its address.
class OverlapPoolTest : public ::testing::Test {
 protected:
  TEntity* Make(TTypeTag tag) { return new TPlainEntity(&world, tag); }

  TFrameClock clock;
  TEntityWorld world{&clock, nullptr};
  TOverlapPool pool;
};

TEST_F(OverlapPoolTest, SlotsAreHandedOutInRotation) {
  TOverlapHandle first = pool.Add({}, 1.0f, nullptr, nullptr);
  // The search starts after the last index, 0.
  EXPECT_EQ(pool.IndexOf(first.sphere), 1);
  TOverlapHandle handles[10];
  for (TOverlapHandle& handle : handles) {
    handle = pool.Add({}, 1.0f, nullptr, nullptr);
  }
  EXPECT_EQ(pool.IndexOf(handles[3].sphere), 5);
  // Eleven spheres were active, in slots 1 to 11, so this leaves ten and a hole at slot 5.
  handles[3].Release();
  EXPECT_TRUE(handles[3].IsEmpty());
  EXPECT_EQ(pool.GetActiveCount(), 10);
  // Slot 5 is free but the new sphere goes after the last one handed out.
  const TOverlapHandle next = pool.Add({}, 1.0f, nullptr, nullptr);
  EXPECT_EQ(pool.IndexOf(next.sphere), 12);
  // Fill the pool: the search wraps around to slot 0 and then to slot 5.
  for (int32 i = 13; i < TOverlapPool::kCapacity; ++i) {
    // The temporary handle dies at once but its slot stays taken: only an explicit release or
    // removal frees it. The loop relies on this to fill the pool.
    ASSERT_EQ(pool.IndexOf(pool.Add({}, 1.0f, nullptr, nullptr).sphere), i);
  }
  EXPECT_EQ(pool.IndexOf(pool.Add({}, 1.0f, nullptr, nullptr).sphere), 0);
  EXPECT_EQ(pool.IndexOf(pool.Add({}, 1.0f, nullptr, nullptr).sphere), 5);
  EXPECT_EQ(pool.GetActiveCount(), TOverlapPool::kCapacity);
  EXPECT_TRUE(pool.Add({}, 1.0f, nullptr, nullptr).IsEmpty());
  // Removing what is not an active slot of the pool does nothing.
  TOverlapPool::TSphere stranger;
  pool.Remove(&stranger);
  pool.Remove(nullptr);
  EXPECT_EQ(pool.GetActiveCount(), TOverlapPool::kCapacity);
  pool.Reset();
  EXPECT_EQ(pool.GetActiveCount(), 0);
  EXPECT_EQ(pool.Next(nullptr), nullptr);
  // Reset also rewinds the rotation, so slot 1 comes first again, as in a new pool.
  EXPECT_EQ(pool.IndexOf(pool.Add({}, 1.0f, nullptr, nullptr).sphere), 1);
}

TEST_F(OverlapPoolTest, NextWalksTheActiveSlotsInOrder) {
  TOverlapHandle a = pool.Add({}, 1.0f, nullptr, nullptr);
  TOverlapHandle b = pool.Add({}, 1.0f, nullptr, nullptr);
  TOverlapHandle c = pool.Add({}, 1.0f, nullptr, nullptr);
  // Frees the middle slot, so the walk has to step over a gap.
  b.Release();
  EXPECT_EQ(pool.Next(nullptr), a.sphere);
  EXPECT_EQ(pool.Next(a.sphere), c.sphere);
  EXPECT_EQ(pool.Next(c.sphere), nullptr);
}

TEST_F(OverlapPoolTest, SpheresRecordOwnersOfTheirFilterClass) {
  TEntity* star = Make(&kStar);
  TEntity* enemy = Make(&kEnemy);
  TEntity* player = Make(&g_playerEntityType);
  // Radius 1 spheres exactly 2 apart overlap.
  TOverlapHandle playerSphere = pool.Add({0, 0, 0}, 1.0f, player, &kStar);
  TOverlapHandle starSphere = pool.Add({2, 0, 0}, 1.0f, star, &g_playerEntityType);
  TOverlapHandle enemySphere = pool.Add({0, 1, 0}, 0.5f, enemy, nullptr);
  // About 2.83 from the player's sphere, more than the radii's sum of 2, so neither records the
  // other.
  TOverlapHandle far = pool.Add({2.01f, 0, 2}, 1.0f, star, &g_playerEntityType);
  pool.Update();
  ASSERT_EQ(playerSphere.sphere->contactCount, 1);
  EXPECT_EQ(playerSphere.sphere->contacts[0], star);
  ASSERT_EQ(starSphere.sphere->contactCount, 1);
  EXPECT_EQ(starSphere.sphere->contacts[0], player);
  // No filter: records nothing, though it is recorded by nobody here either
  // (no one wants enemies).
  EXPECT_EQ(enemySphere.sphere->contactCount, 0);
  EXPECT_EQ(far.sphere->contactCount, 0);
  EXPECT_FALSE(playerSphere.sphere->touched);
  // The touched flag publishes the previous update's contacts.
  starSphere.sphere->centre = {50, 0, 0};
  pool.Update();
  EXPECT_TRUE(playerSphere.sphere->touched);
  EXPECT_EQ(playerSphere.sphere->contactCount, 0);
  // The second update found no contact, so the third clears the flag: it trails the contact list
  // by one update.
  pool.Update();
  EXPECT_FALSE(playerSphere.sphere->touched);

  // An unfiltered sphere is recorded by others.
  TOverlapHandle enemyHunter = pool.Add({0, 1, 0}, 0.5f, player, &kEnemy);
  pool.Update();
  ASSERT_EQ(enemyHunter.sphere->contactCount, 1);
  EXPECT_EQ(enemyHunter.sphere->contacts[0], enemy);
}

TEST_F(OverlapPoolTest, AtMostEightContactsAreRecorded) {
  TEntity* player = Make(&g_playerEntityType);
  TOverlapHandle collector = pool.Add({}, 5.0f, player, &kStar);
  TEntity* stars[9];
  for (int32 i = 0; i < 9; ++i) {
    stars[i] = Make(&kStar);
    // Centres run from 0 to 0.8, all well inside the collector's radius of 5, so only the limit
    // can keep the ninth star out. Contacts follow slot order, which here is the order of adding.
    pool.Add({float(i) * 0.1f, 0, 0}, 1.0f, stars[i], nullptr);
  }
  pool.Update();
  ASSERT_EQ(collector.sphere->contactCount, TOverlapPool::kMaxContacts);
  for (int32 i = 0; i < TOverlapPool::kMaxContacts; ++i) {
    EXPECT_EQ(collector.sphere->contacts[i], stars[i]);
  }
}

TEST_F(OverlapPoolTest, ForgottenEntityLeavesEveryContactList) {
  TEntity* player = Make(&g_playerEntityType);
  TEntity* a = Make(&kStar);
  TEntity* b = Make(&kStar);
  TOverlapHandle collector = pool.Add({}, 5.0f, player, &kStar);
  pool.Add({}, 1.0f, a, nullptr);
  pool.Add({}, 1.0f, b, nullptr);
  pool.Update();
  ASSERT_EQ(collector.sphere->contactCount, 2);
  // No update follows, so the list itself must be edited at once, with the later contact moving
  // down to index 0.
  pool.ForgetEntity(a);
  ASSERT_EQ(collector.sphere->contactCount, 1);
  EXPECT_EQ(collector.sphere->contacts[0], b);
}

}  // namespace
