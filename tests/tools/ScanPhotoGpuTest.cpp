// scan-photo --gpu against the processor run on the same synthetic camera
// pictures: the same pose, masks that agree on nearly every pixel, and
// marks near the page's corners on the same pixels of the straightened page.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "ScanPhotoRun.h"
#include "core/String.h"
#include "support/MarkedPage.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kPage = 1024;

// A failed load is recorded but does not stop the test; the image is still returned, and the
// caller's size assertions decide whether its pixels may be indexed.
pagesim::TImage Load(const std::string& path) {
  pagesim::TImage image;
  TString error;
  EXPECT_TRUE(pagesim::LoadRgbImage(path.c_str(), image, error)) << path << ": " << error.CStr();
  return image;
}

// The darkness-weighted centre of the mark near page point (x, y).
void MarkCentre(const pagesim::TImage& page, float x, float y, double& cx, double& cy) {
  // Gives MarkCentre one brightness per pixel, the mean of the three channels: (30, 60, 90)
  // becomes 60. Rows are found by the image's own width, while the search itself works in kPage
  // coordinates.
  const auto grey = [&](int32 px, int32 py) {
    const uint8* p = &page.bytes[(py * page.width + px) * 3];
    return (int32(p[0]) + int32(p[1]) + int32(p[2])) / 3;
  };
  markedpage::MarkCentre(kPage, x, y, grey, cx, cy);
}

// The result starts with the text of from and stops just before to, which is searched for only
// after from. Cutting "blobs" to "ink_threshold" out of {"blobs":[1],"ink_threshold":9} leaves
// "blobs":[1], with its comma. It is empty when either text is missing.
std::string Between(const std::string& json, const std::string& from, const std::string& to) {
  const size_t a = json.find(from);
  const size_t b = a == std::string::npos ? a : json.find(to, a);
  return b == std::string::npos ? std::string() : json.substr(a, b - a);
}

TEST(ScanPhotoGpu, AgreesWithTheProcessorRectifier) {
  const std::string dir = "scan-gpu";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const markedpage::TPose poses[] = {{20.0f, 10.0f, 6.0f, 9.0f}, {45.0f, -10.0f, -8.0f, 10.0f}};
  int32 n = 0;
  for (const markedpage::TPose& p : poses) {
    const pagesim::TSyntheticFrame frame = markedpage::MarkedPageFrame(p);
    const std::string picture = dir + "/camera-" + std::to_string(n) + ".png";
    ASSERT_TRUE(pagesim::WritePng(picture.c_str(), 640, 480, 3, frame.rgb.Data()));

    // Both runs write files of the same names, so each path and each pose needs its own output
    // folder; otherwise the second run would replace the pictures it is to be compared with.
    const std::string cpuOut = dir + "/cpu-" + std::to_string(n);
    const std::string gpuOut = dir + "/gpu-" + std::to_string(n);
    const scanphoto::TRun cpu = scanphoto::ScanPhoto(picture + " --out " + cpuOut, dir);
    const scanphoto::TRun gpu = scanphoto::ScanPhoto(picture + " --out " + gpuOut + " --gpu", dir);
    // Assertions rather than expectations, since the comparisons below need the files of both
    // runs. A failure here also ends the test before the next pose.
    ASSERT_EQ(cpu.status, 0) << cpu.err;
    ASSERT_EQ(gpu.status, 0) << gpu.err;
    EXPECT_NE(gpu.out.find("\"found\":true"), std::string::npos) << gpu.out;
    EXPECT_NE(gpu.out.find("\"gpu\":"), std::string::npos) << "the GPU path's stage times: " << gpu.out;
    // The same frame gives the same dots and pose whichever path runs.
    EXPECT_EQ(Between(cpu.out, "\"blobs\"", "\"ink_threshold\""), Between(gpu.out, "\"blobs\"", "\"ink_threshold\""));

    const pagesim::TImage cpuMask = Load(cpuOut + "/mask.png");
    const pagesim::TImage gpuMask = Load(gpuOut + "/mask.png");
    ASSERT_EQ(cpuMask.width, kPage);
    ASSERT_EQ(gpuMask.width, kPage);
    ASSERT_EQ(gpuMask.height, kPage);
    int64 agree = 0;
    for (int32 i = 0; i < kPage * kPage; ++i) {
      // The loader gives three bytes per pixel, hence the step of 3; the first channel stands for
      // the pixel.
      agree += cpuMask.bytes[i * 3] == gpuMask.bytes[i * 3] ? 1 : 0;
    }
    const double share = double(agree) / double(kPage * kPage);
    // Of the 1048576 pixels at most 5242 may differ.
    EXPECT_GE(share, 0.995) << "pose " << n;
    std::printf("pose %d: masks agree on %.4f of the pixels\n", n, share);

    const pagesim::TImage cpuPage = Load(cpuOut + "/page.png");
    const pagesim::TImage gpuPage = Load(gpuOut + "/page.png");
    for (const auto& m : markedpage::kMarks) {
      double cx, cy, gx, gy;
      MarkCentre(cpuPage, m[0], m[1], cx, cy);
      MarkCentre(gpuPage, m[0], m[1], gx, gy);
      // The limit is on the straight distance, not on each axis: offsets of 0.6 and 0.7 give about
      // 0.92 and pass, 0.8 and 0.8 give about 1.13 and fail.
      EXPECT_LT(std::hypot(gx - cx, gy - cy), 1.0) << "pose " << n << " mark " << m[0] << ", " << m[1];
    }
    ++n;
  }
}

}  // namespace
