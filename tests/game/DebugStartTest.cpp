// The development start from the command line: which lines start a level,
// and the page a picture gives.
#include <gtest/gtest.h>

#include <string>

#include "game/DebugStart.h"

namespace {

TEST(DebugStart, OnlyWithDebugAndALevelNumber) {
  struct TCase {
    const char* line;
    bool starts;
    int32 level;
    const char* page;
  };
  const TCase cases[] = {
      {"debug level=3", true, 3, ""},
      {"level=3 debug", true, 3, ""},
      {"-debug level=0 page=/tmp/my page.png", true, 0, "/tmp/my"},
      {"debug level=12 page=drawing.png", true, 12, "drawing.png"},
      {"level=3", false, -1, ""},
      {"level=3 page=x.png", false, -1, ""},
      {"Debug level=3", false, -1, ""},
      {"debug", false, -1, ""},
      {"debug level=", false, -1, ""},
      {"debug level=-1", false, -1, ""},
      {"debug level=2x", false, -1, ""},
      {"debug nolevel=2", false, -1, ""},
      {"debug level=99999999999", false, -1, ""},
      {"", false, -1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    TDebugStart start;
    EXPECT_EQ(ParseDebugStart(c.line, start), c.starts);
    EXPECT_EQ(start.level, c.level);
    EXPECT_STREQ(start.page.CStr(), c.page);
  }
  TDebugStart start;
  EXPECT_FALSE(ParseDebugStart(nullptr, start));
}

TEST(DebugStart, PageRegionsAreTheInksOutlines) {
  // Two ink rings on paper: two regions; blank paper: none.
  const int32 size = 512;
  TArray<uint8> mask;
  mask.SetCount(size * size);
  for (int32 i = 0; i < size * size; ++i) {
    mask[i] = 255;
  }
  auto ring = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (x - x0 < 6 || x1 - x < 6 || y - y0 < 6 || y1 - y < 6) {
          mask[y * size + x] = 0;
        }
      }
    }
  };
  ring(40, 100, 220, 360);
  ring(300, 80, 470, 240);
  TOutline root;
  FindPageRegions(mask.Data(), size, size, root);
  EXPECT_EQ(root.children.Count(), 2);
  for (int32 i = 0; i < size * size; ++i) {
    mask[i] = 255;
  }
  FindPageRegions(mask.Data(), size, size, root);
  EXPECT_EQ(root.children.Count(), 0);
  FindPageRegions(nullptr, size, size, root);
  EXPECT_EQ(root.children.Count(), 0);
}

}  // namespace
