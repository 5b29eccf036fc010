// scan-photo --inflate: the page's shapes become a two-sided body written as
// a Wavefront OBJ, and the report gives its counts and the inflation time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScanPhotoRun.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

namespace fs = std::filesystem;

using scanphoto::ScanPhoto;
using scanphoto::TRun;

long JsonInt(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::strtol(json.c_str() + at + key.size() + 3, nullptr, 10);
}

struct TObjCounts {
  int vertices = 0, texcoords = 0, normals = 0, faces = 0;
  int badIndices = 0;
};

TObjCounts ReadObj(const std::string& path) {
  TObjCounts counts;
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> faces;
  while (std::getline(in, line)) {
    if (line.rfind("v ", 0) == 0) ++counts.vertices;
    if (line.rfind("vt ", 0) == 0) ++counts.texcoords;
    if (line.rfind("vn ", 0) == 0) ++counts.normals;
    if (line.rfind("f ", 0) == 0) faces.push_back(line);
  }
  counts.faces = int(faces.size());
  for (const std::string& face : faces) {
    int index[9];
    if (std::sscanf(face.c_str(), "f %d/%d/%d %d/%d/%d %d/%d/%d", &index[0], &index[1], &index[2], &index[3],
                    &index[4], &index[5], &index[6], &index[7], &index[8]) != 9) {
      ++counts.badIndices;
      continue;
    }
    for (int i : index) {
      counts.badIndices += (i < 1 || i > counts.vertices) ? 1 : 0;
    }
  }
  return counts;
}

class ScanPhotoInflate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::string("inflate-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }

  // A camera picture of a page on which two blobs are drawn.
  std::string PhotoWithDrawing(bool drawn) {
    pagesim::TFrameParams params;
    if (drawn) {
      pagesim::TInkShape blob;
      blob.kind = pagesim::TInkShape::kDisk;
      blob.x0 = 0.35f;
      blob.y0 = 0.45f;
      blob.radius = 0.12f;
      params.ink.Append(blob);
      blob.x0 = 0.7f;
      blob.y0 = 0.6f;
      blob.radius = 0.08f;
      params.ink.Append(blob);
    }
    pagesim::TSyntheticFrame frame;
    pagesim::RenderFrame(params, frame);
    const std::string path = dir + "/camera.png";
    EXPECT_TRUE(pagesim::WritePng(path.c_str(), 640, 480, 3, frame.rgb.Data()));
    return path;
  }

  std::string dir;
};

}  // namespace

TEST_F(ScanPhotoInflate, DrawnShapesBecomeAnObjBody) {
  const std::string photo = PhotoWithDrawing(true);
  const TRun run = ScanPhoto(photo + " --out " + dir + "/out --inflate", dir);
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_NE(run.out.find("\"body\":{\"inflated\":true"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"inflate_ms\":"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"inflate\":"), std::string::npos) << run.out;  // among the stage times

  const long vertices = JsonInt(run.out, "vertices");
  const long triangles = JsonInt(run.out, "triangles");
  // Two shapes, eight rings of boundary points each.
  EXPECT_GT(vertices, 16 * 8);
  EXPECT_EQ(vertices % 8, 0);
  EXPECT_GT(triangles, vertices);

  const TObjCounts obj = ReadObj(dir + "/out/body.obj");
  EXPECT_EQ(obj.vertices, vertices);
  EXPECT_EQ(obj.texcoords, vertices);
  EXPECT_EQ(obj.normals, vertices);
  EXPECT_EQ(obj.faces, triangles);
  EXPECT_EQ(obj.badIndices, 0);
}

TEST_F(ScanPhotoInflate, BlankPageInflatesNothingAndWithoutTheFlagNothingIsTried) {
  const std::string photo = PhotoWithDrawing(false);
  TRun run = ScanPhoto(photo + " --out " + dir + "/blank --inflate", dir);
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\"body\":{\"inflated\":false,\"vertices\":0,\"triangles\":0"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"obj\":null"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir + "/blank/body.obj"));

  run = ScanPhoto(PhotoWithDrawing(true) + " --out " + dir + "/plain", dir);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("\"body\":"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir + "/plain/body.obj"));
}
