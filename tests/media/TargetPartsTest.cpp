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

TEST(TargetParts, EveryRectangleAddedStaysCoveredBeyondTheRoomForThemAndJoinsTheNearest) {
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
  // A rectangle added when the room is full joins the one nearest to it:
  // one inside another leaves everything as it was.
  TTargetParts full;
  for (int32 i = 0; i < TTargetParts::kMaxRects; ++i) {
    full.Add(TPixelRect{i * 60, 0, i * 60 + 20, 20});
  }
  full.Add(TPixelRect{305, 5, 310, 10});
  EXPECT_EQ(full[5].x0, 300);
  EXPECT_EQ(full[5].x1, 320);
  full.Add(TPixelRect{125, 30, 135, 40});  // beside the third
  EXPECT_EQ(full[2].y1, 40);
  EXPECT_EQ(full[2].x1 - full[2].x0, 20);
  EXPECT_EQ(full[0].x1, 20);

  parts.MarkUnknown();
  EXPECT_FALSE(parts.IsKnown());
}

}  // namespace
