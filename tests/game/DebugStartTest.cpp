// The development start from the command line: which lines start a level,
// and the page a picture gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "game/DebugStart.h"
#include "platform/Image.h"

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

using LevelPageTest = screentest::ScreenTest;

TEST_F(LevelPageTest, APictureBecomesMaskAndRegionsAndAMissingOneBlankPaper) {
  // Two black rings on white: two regions.
  const int32 size = 256;
  std::vector<uint32> pixels(size * size, 0xffffffffu);
  auto ring = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const bool edge = x - x0 < 4 || x1 - x < 4 || y - y0 < 4 || y1 - y < 4;
        if (edge) {
          pixels[y * size + x] = 0xff000000u;
        }
      }
    }
  };
  ring(30, 60, 110, 180);
  ring(150, 40, 230, 120);
  const std::string path = "debug-page.png";
  std::string error;
  ASSERT_TRUE(platform::WritePngFile(path.c_str(), platform::TGpuFormat::ARGB8, size, size, pixels.data(), &error))
      << error;

  TLevelPage page;
  EXPECT_TRUE(LoadLevelPage(path.c_str(), page));
  ASSERT_EQ(page.mask.Count(), 1024 * 1024);
  EXPECT_EQ(page.regions.children.Count(), 2);
  EXPECT_EQ(page.mask[100 * 1024 + 500], 255) << "paper";
  EXPECT_EQ(page.mask[(60 * 4 + 6) * 1024 + 70 * 4], 0) << "the ring's top edge is ink";
  ASSERT_TRUE(page.maskTexture);
  EXPECT_EQ(page.maskTexture->GetWidth(), 1024);

  TLevelPage blank;
  EXPECT_FALSE(LoadLevelPage("no-such-page.png", blank));
  EXPECT_EQ(blank.regions.children.Count(), 0);
  EXPECT_EQ(blank.mask[512 * 1024 + 512], 255);
  EXPECT_NE(Logged().find("cannot read the page \"no-such-page.png\""), std::string::npos);
  TLevelPage none;
  EXPECT_TRUE(LoadLevelPage("", none));
  EXPECT_EQ(none.regions.children.Count(), 0);
}

}  // namespace
