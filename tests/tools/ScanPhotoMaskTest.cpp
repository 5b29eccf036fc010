// scan-photo --mask: a page mask file goes through the shape stages; the
// report holds the region tree and the two pictures are written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScanPhotoRun.h"
#include "core/Array.h"
#include "tools/pagesim/ImageFiles.h"

namespace {

namespace fs = std::filesystem;

using scanphoto::ScanPhoto;
using scanphoto::TRun;

class ScanPhotoMask : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::string("scan-mask-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  std::string dir;
};

// A page mask (0 ink, 255 paper) with a ring holding a ring, a filled square
// and a ring whose stroke has a gap to close.
void DrawPage(TArray<uint8>& mask, int32 size) {
  mask.SetCount(size * size);
  for (uint8& v : mask) v = 255;
  auto ink = [&](int32 x0, int32 y0, int32 x1, int32 y1) {
    for (int32 y = y0; y <= y1; ++y)
      for (int32 x = x0; x <= x1; ++x) mask[y * size + x] = 0;
  };
  auto frame = [&](int32 x0, int32 y0, int32 x1, int32 y1) {
    ink(x0, y0, x1, y0 + 5);
    ink(x0, y1 - 5, x1, y1);
    ink(x0, y0, x0 + 5, y1);
    ink(x1 - 5, y0, x1, y1);
  };
  frame(100, 100, 500, 500);
  frame(200, 200, 400, 400);
  ink(700, 100, 900, 300);
  frame(600, 600, 950, 950);
  for (int32 y = 600; y <= 605; ++y)
    for (int32 x = 760; x <= 790; ++x) mask[y * size + x] = 255;
}

TEST_F(ScanPhotoMask, ReportsTheRegionTreeAndDrawsIt) {
  TArray<uint8> mask;
  DrawPage(mask, 1024);
  const std::string maskFile = dir + "/page-mask.png";
  ASSERT_TRUE(pagesim::WritePng(maskFile.c_str(), 1024, 1024, 1, mask.Data()));

  const TRun run = ScanPhoto("--mask " + maskFile + " --out " + dir + "/out", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one object on one line";
  // Three top-level regions; the first holds the inner ring, the gap of the
  // last one is closed so it stays a region of its own.
  EXPECT_NE(run.out.find("\"regions\":[{\"area\":160000.0,\"points\":[[100,100],[100,500],[500,500],[500,100]],"
                         "\"children\":[{\"area\":40000.0,"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("{\"area\":40000.0,\"points\":[[700,100],[700,300],[900,300],[900,100]],\"children\":[]}"),
            std::string::npos)
      << run.out;
  // The bridge across the gap runs between the stroke's tips, a few pixels
  // inside the frame's outer edge.
  EXPECT_NE(run.out.find(",\"points\":[[600,600],[600,950],[950,950],[950,600],"), std::string::npos) << run.out;
  for (const char* key : {"\"mask\":", "\"outline_ms\":", "\"outlines\":", "\"medial\":", "\"regions\":"}) {
    EXPECT_NE(run.out.find(key), std::string::npos) << key;
  }
  EXPECT_EQ(run.out.find("\"dots\":"), std::string::npos) << "no photo stages";
  for (const char* picture : {"/out/outlines.png", "/out/medial.png"}) {
    pagesim::TImage image;
    TString error;
    ASSERT_TRUE(pagesim::LoadRgbImage((dir + picture).c_str(), image, error)) << picture << ": " << error.CStr();
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 1024);
  }
}

TEST_F(ScanPhotoMask, MasksItCannotUseFailWithAMessage) {
  TArray<uint8> small;
  small.SetCount(64 * 64);
  for (uint8& v : small) v = 255;
  ASSERT_TRUE(pagesim::WritePng((dir + "/small.png").c_str(), 64, 64, 1, small.Data()));
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"--mask " + dir + "/small.png --out " + dir + "/x", "not 1024 x 1024"},
      {"--mask " + dir + "/missing.png --out " + dir + "/x", "cannot read image"},
      {"photo.png --mask " + dir + "/small.png --out " + dir + "/x", "usage"},
      {"--mask " + dir + "/small.png", "usage"},
  };
  for (const auto& c : cases) {
    const TRun run = ScanPhoto(c.arguments, dir);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << c.arguments;
  }
}

}  // namespace
