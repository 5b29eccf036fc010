// The parts of a target the moving bodies touched: each rectangle added stays
// covered, however many there are, and a draw of unknown extent makes the
// whole target the part.
#include <gtest/gtest.h>

#include "media/TargetParts.h"

namespace {

bool Covered(const TTargetParts& parts, int32 x, int32 y) {
  for (int32 i = 0; i < parts.Count(); ++i) {
    const TPixelRect& r = parts[i];
    if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
      return true;
    }
  }
  return false;
}

TEST(TargetParts, EveryRectangleAddedStaysCoveredBeyondTheRoomForThem) {
  TTargetParts parts;
  TPixelRect added[TTargetParts::kMaxRects + 7];
  for (int32 i = 0; i < TTargetParts::kMaxRects + 7; ++i) {
    added[i] = TPixelRect{i * 37 % 900, i * 53 % 700, i * 37 % 900 + 5 + i, i * 53 % 700 + 3 + 2 * i};
    parts.Add(added[i]);
  }
  parts.Add(TPixelRect{10, 10, 10, 40});  // empty: adds nothing
  EXPECT_EQ(parts.Count(), TTargetParts::kMaxRects);
  EXPECT_TRUE(parts.IsKnown());
  for (const TPixelRect& r : added) {
    for (int32 y = r.y0; y < r.y1; ++y) {
      for (int32 x = r.x0; x < r.x1; ++x) {
        ASSERT_TRUE(Covered(parts, x, y)) << x << ", " << y;
      }
    }
  }
  // The first ones are kept as they were.
  EXPECT_EQ(parts[0].x1, added[0].x1);
  EXPECT_EQ(parts[1].y1, added[1].y1);

  parts.MarkUnknown();
  EXPECT_FALSE(parts.IsKnown());
}

}  // namespace
