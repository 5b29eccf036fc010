// scan-photo --design KIND: a page mask becomes a design of that kind as the
// design lab builds it; the skinned body at the chosen frame is written as an
// OBJ with its texture, and the report gives the kind and the counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScanPhotoRun.h"
#include "platform/Image.h"

namespace {

namespace fs = std::filesystem;

using scanphoto::JsonInt;
using scanphoto::ScanPhoto;
using scanphoto::TRun;

// The y range of the OBJ's vertices, and their count.
struct TObjExtent {
  int vertices = 0;
  double minY = 1e9, maxY = -1e9, minX = 1e9, maxX = -1e9;
};

TObjExtent ReadExtent(const std::string& path) {
  TObjExtent extent;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    double x, y, z;
    if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
      ++extent.vertices;
      extent.minY = std::fmin(extent.minY, y), extent.maxY = std::fmax(extent.maxY, y);
      extent.minX = std::fmin(extent.minX, x), extent.maxX = std::fmax(extent.maxX, x);
    }
  }
  return extent;
}

class ScanPhotoDesign : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::string("design-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir + "/out");
    // A stick figure in the middle of the page: head, body, arms and legs.
    std::vector<uint8_t> mask(1024 * 1024, 255);
    const auto disc = [&](float cx, float cy, float r) {
      for (int y = int(cy - r); y <= int(cy + r); ++y) {
        for (int x = int(cx - r); x <= int(cx + r); ++x) {
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) mask[size_t(y) * 1024 + size_t(x)] = 0;
        }
      }
    };
    const auto stroke = [&](float x0, float y0, float x1, float y1, float r) {
      for (int i = 0; i <= 100; ++i) disc(x0 + (x1 - x0) * i / 100.0f, y0 + (y1 - y0) * i / 100.0f, r);
    };
    disc(512, 220, 70);
    stroke(512, 280, 512, 560, 55);
    stroke(480, 330, 370, 520, 28);
    stroke(544, 330, 654, 520, 28);
    stroke(490, 560, 460, 860, 32);
    stroke(534, 560, 564, 860, 32);
    maskPath = dir + "/mask.png";
    std::string error;
    ASSERT_TRUE(platform::WritePngFile(maskPath.c_str(), platform::TGpuFormat::L8, 1024, 1024, mask.data(), &error));
  }

  std::string dir;
  std::string maskPath;
};

TEST_F(ScanPhotoDesign, MaskBecomesTheKindsSkinnedBody) {
  const TRun run = ScanPhoto("--mask " + maskPath + " --out " + dir + "/out --design Vovuderir", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NE(run.out.find("\"design\":{\"kind\":\"Vovuderir\",\"built\":true"), std::string::npos) << run.out;
  EXPECT_EQ(JsonInt(run.out, "bones"), 24);
  EXPECT_GT(JsonInt(run.out, "vertices"), 100);
  EXPECT_GT(JsonInt(run.out, "triangles"), 100);
  EXPECT_NE(run.out.find("\"design_ms\":"), std::string::npos);
  const TObjExtent bind = ReadExtent(dir + "/out/design.obj");
  EXPECT_EQ(bind.vertices, JsonInt(run.out, "vertices"));
  EXPECT_TRUE(fs::exists(dir + "/out/design.png"));

  // Posed mid-jump (the crouch) the body is shorter than at the bind pose.
  const TRun crouch =
      ScanPhoto("--mask " + maskPath + " --out " + dir + "/out --design VOVUDERIR --frame 100", dir);
  ASSERT_EQ(crouch.status, 0) << crouch.err;
  const TObjExtent crouched = ReadExtent(dir + "/out/design.obj");
  EXPECT_LT(crouched.maxY - crouched.minY, 0.9 * (bind.maxY - bind.minY));
}

TEST_F(ScanPhotoDesign, EveryKindIsAcceptedByNameOrKey) {
  for (const char* kind : {"jetpack", "Flower", "TREE", "ATTACKFAIRY", "Zadudire", "statue"}) {
    SCOPED_TRACE(kind);
    const TRun run = ScanPhoto("--mask " + maskPath + " --out " + dir + "/out --design " + kind, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"built\":true"), std::string::npos) << run.out;
  }
  const TRun unknown = ScanPhoto("--mask " + maskPath + " --out " + dir + "/out --design Dragon", dir);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown design kind"), std::string::npos);
}

}  // namespace
