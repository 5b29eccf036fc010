// scan-photo --level: a page mask and a level marker file build the level as
// a level start does; the report names the marker each platform took, and a
// platform that cannot be built is named with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ScanPhotoRun.h"
#include "core/Array.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/LevelPage.h"

namespace {

namespace fs = std::filesystem;

using scanphoto::ScanPhoto;
using scanphoto::TRun;

class ScanPhotoLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::string("scan-level-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }

  // The typical page and a marker file with its platform marks, a star and
  // the player; extra lines go in before the closing tag.
  std::string WritePage(const std::string& extra = "") {
    TArray<uint8> mask;
    TArray<pagesim::TLevelPageMark> marks;
    pagesim::DrawLevelPage(mask, marks);
    const std::string maskFile = dir + "/page-mask.png";
    EXPECT_TRUE(pagesim::WritePng(maskFile.c_str(), 1024, 1024, 1, mask.Data()));
    static const char* const kTypes[] = {"PLATFORM_ABS", "PLATFORM_REL", "PLATFORM_RAMP_ABS"};
    std::ofstream xml(dir + "/markers.xml");
    xml << "<level>\n  <marker type=\"PLAYER\" pos=\"0.5 0.97\" height0=\"0\"/>\n";
    for (const pagesim::TLevelPageMark& m : marks) {
      xml << "  <marker type=\"" << kTypes[m.kind] << "\" pos=\"" << m.x << " " << m.y << "\" height0=\""
          << m.height0 << "\" height1=\"" << m.height1 << "\" angle=\"" << m.angleDegrees << "\"/>\n";
    }
    xml << extra << "</level>\n";
    return "--mask " + maskFile + " --out " + dir + "/out --level " + dir + "/markers.xml";
  }

  static int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      ++n;
    }
    return n;
  }

  std::string dir;
};

TEST_F(ScanPhotoLevel, BuildsThePlatformsColumnsGroundAndGrid) {
  const TRun run = ScanPhoto(WritePage("  <marker type=\"PLATFORM_ABS\" pos=\"0.97 0.03\" height0=\"1\"/>\n"), dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string level = run.out.substr(run.out.find("\"level\":"));
  EXPECT_NE(level.find("\"built\":true"), std::string::npos) << level;
  EXPECT_NE(level.find("\"platform_count\":8"), std::string::npos) << level;
  // The nested REL mark (marker 1) took the small inner region; the flat mark
  // beside it (marker 2) the big one around it.
  EXPECT_NE(level.find("{\"marker\":1,\"type\":\"PLATFORM_REL\""), std::string::npos) << level;
  EXPECT_NE(level.find("{\"marker\":2,\"type\":\"PLATFORM_ABS\""), std::string::npos) << level;
  // The mark in the page's corner found no drawing: a column alone.
  EXPECT_NE(level.find("\"unplaced_markers\":1"), std::string::npos) << level;
  EXPECT_NE(level.find("\"columns\":9"), std::string::npos) << level;
  EXPECT_NE(level.find("\"bad_platforms\":null"), std::string::npos) << level;
  EXPECT_NE(level.find("\"level_ms\":"), std::string::npos) << level;

  std::ifstream obj(dir + "/out/level.obj");
  const std::string objects((std::istreambuf_iterator<char>(obj)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Count(objects, "\no platform_"), 7);  // the first object opens the file
  EXPECT_EQ(objects.rfind("o platform_0\n", 0), 0u);
  EXPECT_EQ(Count(objects, "o column_"), 18);
  EXPECT_EQ(Count(objects, "o ground\n"), 1);
  std::ifstream grid(dir + "/out/collision.obj");
  const std::string triangles((std::istreambuf_iterator<char>(grid)), std::istreambuf_iterator<char>());
  EXPECT_GT(Count(triangles, "\nf "), 1000);
}

TEST_F(ScanPhotoLevel, NamesThePlatformThatCannotBeBuilt) {
  // A comb-shaped region whose outline needs more ring points than a
  // platform mesh holds.
  TArray<uint8> mask;
  mask.SetCount(1024 * 1024);
  for (uint8& v : mask) v = 255;
  auto ink = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) mask[y * 1024 + x] = 0;
  };
  const int teeth = 22;
  ink(40, 900, 40 + 40 * teeth, 906);        // bottom
  ink(40, 860, 40 + 40 * teeth, 866);        // top of the bar
  for (int i = 0; i <= teeth; ++i) {
    ink(40 + 40 * i, 860, 46 + 40 * i, 906);  // the bar's walls
  }
  for (int i = 0; i < teeth; ++i) {
    const int x = 40 + 40 * i;
    ink(x, 80, x + 6, 866);         // left side of a tooth
    ink(x + 20, 80, x + 26, 866);   // right side
    ink(x, 80, x + 26, 86);         // its top
  }
  // Open the teeth into the bar so the whole comb is one region.
  for (int i = 0; i < teeth; ++i) {
    for (int y = 860; y <= 866; ++y)
      for (int x = 47 + 40 * i; x <= 59 + 40 * i; ++x) mask[y * 1024 + x] = 255;
  }
  const std::string maskFile = dir + "/comb.png";
  ASSERT_TRUE(pagesim::WritePng(maskFile.c_str(), 1024, 1024, 1, mask.Data()));
  std::ofstream(dir + "/markers.xml") << "<level><marker type=\"PLATFORM_ABS\" pos=\"0.06 0.86\" height0=\"1\"/></level>";

  const TRun run = ScanPhoto("--mask " + maskFile + " --out " + dir + "/out --level " + dir + "/markers.xml", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string level = run.out.substr(run.out.find("\"level\":"));
  EXPECT_NE(level.find("\"built\":false"), std::string::npos) << level;
  EXPECT_NE(level.find("\"bad_platforms\":{\"platform\":0,\"marker\":0,\"reason\":\"its mesh does not fit"),
            std::string::npos)
      << level;
  EXPECT_NE(level.find("\"collision_triangles\":0"), std::string::npos) << level;
}

}  // namespace
