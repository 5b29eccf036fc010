// scan-photo --inflate: the page's shapes become a two-sided body written as
// a Wavefront OBJ, and the report gives its counts and the inflation time.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScanPhotoRun.h"
#include "core/Array.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

namespace fs = std::filesystem;

using scanphoto::JsonInt;
using scanphoto::ScanPhoto;
using scanphoto::TRun;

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

// The geometry of an OBJ whose faces are "f v/t/n ..." with one index for all
// three, as scan-photo writes them.
struct TObjMesh {
  std::vector<std::array<double, 3>> positions;
  std::vector<std::array<double, 3>> normals;
  std::vector<std::array<int, 3>> faces;
};

TObjMesh ReadObjMesh(const std::string& path) {
  TObjMesh mesh;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::array<double, 3> v{};
    std::array<int, 9> f{};
    if (std::sscanf(line.c_str(), "v %lf %lf %lf", &v[0], &v[1], &v[2]) == 3) {
      mesh.positions.push_back(v);
    } else if (std::sscanf(line.c_str(), "vn %lf %lf %lf", &v[0], &v[1], &v[2]) == 3) {
      mesh.normals.push_back(v);
    } else if (std::sscanf(line.c_str(), "f %d/%d/%d %d/%d/%d %d/%d/%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                           &f[6], &f[7], &f[8]) == 9) {
      mesh.faces.push_back({f[0] - 1, f[3] - 1, f[6] - 1});
    }
  }
  return mesh;
}

std::array<double, 3> Cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

std::array<double, 3> Minus(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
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

TEST_F(ScanPhotoInflate, ObjFacesPointOutAndTheDrawnSideFacesTheViewer) {
  // A disc drawn left of the page's centre.
  TArray<uint8> mask;
  mask.SetCount(1024 * 1024);
  for (int32 y = 0; y < 1024; ++y) {
    for (int32 x = 0; x < 1024; ++x) {
      const int32 dx = x - 300, dy = y - 512;
      mask[y * 1024 + x] = dx * dx + dy * dy <= 150 * 150 ? 0 : 255;
    }
  }
  const std::string maskFile = dir + "/disc-mask.png";
  ASSERT_TRUE(pagesim::WritePng(maskFile.c_str(), 1024, 1024, 1, mask.Data()));
  const TRun run = ScanPhoto("--mask " + maskFile + " --out " + dir + "/out --inflate", dir);
  ASSERT_EQ(run.status, 0) << run.out;
  const TObjMesh obj = ReadObjMesh(dir + "/out/body.obj");
  ASSERT_GT(obj.faces.size(), 0u);
  ASSERT_EQ(obj.normals.size(), obj.positions.size());

  // OBJ faces count as front when they turn counter-clockwise seen from
  // outside, so a closed body that points out has a positive signed volume,
  // and its side walls (the bulk of the faces) agree with the vertex normals.
  double volume = 0.0;
  size_t agreeing = 0;
  for (const std::array<int, 3>& face : obj.faces) {
    const auto& a = obj.positions[size_t(face[0])];
    const auto& b = obj.positions[size_t(face[1])];
    const auto& c = obj.positions[size_t(face[2])];
    volume += Dot(a, Cross(b, c)) / 6.0;
    const std::array<double, 3> normal = Cross(Minus(b, a), Minus(c, a));
    const auto& n = obj.normals[size_t(face[0])];
    agreeing += Dot(normal, n) > 0.0 ? 1 : 0;
  }
  EXPECT_GT(volume, 0.0);
  EXPECT_GT(double(agreeing), 0.8 * double(obj.faces.size()));

  // The drawn half faces an OBJ viewer, who looks from +z, and the drawing is
  // not mirrored: the disc lies left of the page centre.
  size_t top = 0;
  double meanX = 0.0;
  for (size_t i = 0; i < obj.positions.size(); ++i) {
    top = obj.positions[i][2] > obj.positions[top][2] ? i : top;
    meanX += obj.positions[i][0] / double(obj.positions.size());
  }
  EXPECT_GT(obj.normals[top][2], 0.5);
  EXPECT_LT(meanX, 0.0);
}
