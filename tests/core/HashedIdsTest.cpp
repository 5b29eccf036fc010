/*
 * Checks the table kHashedIds and the kId_ constants against HashName, so a stored number cannot
 * drift from its name. It also pins the order of the rows and the keys behind kDesignKindIds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/HashedIds.h"

namespace {

TEST(HashedIds, EachEqualsTheHashOfItsNameAndNoTwoAlike) {
  std::set<uint32> seen;
  for (const THashedId& entry : kHashedIds) {
    EXPECT_EQ(entry.id, HashName(static_cast<int32>(std::strlen(entry.name)), entry.name))
        << entry.name;
    // insert reports false for an id already present, so two names with the same hash fail here,
    // at the later one.
    EXPECT_TRUE(seen.insert(entry.id).second) << entry.name;
  }
  // With no duplicates, the set's size is the number of rows, which must agree with
  // kHashedIdCount.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kHashedIdCount));
}

TEST(HashedIds, FixedOrderAndNames) {
  // The ends and a few rows in the middle pin the order of the list.
  EXPECT_STREQ(kHashedIds[0].name, "Test");
  EXPECT_STREQ(kHashedIds[1].name, "Event_EndLevel");
  EXPECT_STREQ(kHashedIds[2].name, "Event_TouchedByFairy");
  EXPECT_STREQ(kHashedIds[18].name, "VOVUDERIR");
  EXPECT_STREQ(kHashedIds[19].name, "UNKNOWN");
  EXPECT_STREQ(kHashedIds[31].name, "ATTACKFAIRY");
  EXPECT_STREQ(kHashedIds[42].name, "VERSION");
  EXPECT_EQ(kHashedIds[4].id, kId_NEWGAME);
  // What a menu computes for the id text read from menus.xml.
  const char menuItemId[] = "NEWGAME";
  EXPECT_EQ(HashName(7, menuItemId), kId_NEWGAME);
}

TEST(HashedIds, DesignKindsUseTheirUpperCaseKeys) {
  const struct {
    int32 row;
    const char* key;
    const char* displayName;
  } rows[] = {
      {0, "VOVUDERIR", "Vovuderir"}, {1, "JETPACK", "Jetpack"},       {2, "FLOWER", "Flower"},
      {3, "TREE", "Tree"},           {4, "ATTACKFAIRY", "Derazedud"}, {5, "COLLECTFAIRY", "Zadudire"},
      {6, "STATUE", "Statue"},
  };
  for (const auto& row : rows) {
    // The ids come from the upper-case key, not the name shown to the player; in row 4 the two are
    // different words altogether.
    EXPECT_EQ(kDesignKindIds[row.row], HashName(row.key)) << row.key;
    EXPECT_NE(kDesignKindIds[row.row], HashName(row.displayName)) << row.displayName;
  }
  EXPECT_EQ(kDesignKindIds[4], kId_ATTACKFAIRY);
  EXPECT_NE(HashName("Jetpack"), kId_JETPACK);
}

}  // namespace
