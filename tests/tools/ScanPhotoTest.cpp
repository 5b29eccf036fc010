/*
 * Renders synthetic camera frames, saves them as pictures and runs the built scan-photo program on
 * them, then judges it from outside by exit status, JSON report, error text and written files. The
 * fixture supplies an emptied folder per test, which holds the inputs, the outputs and the
 * captured standard error. Besides the page being found, the tests cover a picture without a page,
 * bad input, the place of the log and output that cannot be written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScanPhotoRun.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

namespace fs = std::filesystem;

using scanphoto::ScanPhoto;
using scanphoto::TRun;

// Looks for the key together with its opening brackets, so a report with "corners":null returns
// false and leaves the array untouched. Otherwise all eight numbers must be read; after a false
// return from a partial match some entries may already be set.
bool ReadCorners(const std::string& json, float corners[4][2]) {
  const size_t at = json.find("\"corners\":[[");
  if (at == std::string::npos) {
    return false;
  }
  return std::sscanf(json.c_str() + at, "\"corners\":[[%f,%f],[%f,%f],[%f,%f],[%f,%f]]", &corners[0][0],
                     &corners[0][1], &corners[1][0], &corners[1][1], &corners[2][0], &corners[2][1], &corners[3][0],
                     &corners[3][1]) == 8;
}

pagesim::TFrameParams PageAtAnAngle() {
  pagesim::TFrameParams p;
  p.tiltDegrees = 30.0f;
  p.turnDegrees = -15.0f;
  p.rollDegrees = 25.0f;
  p.distance = 10.0f;
  p.offsetX = -0.5f;
  p.offsetY = 0.3f;
  p.ink = pagesim::DefaultInk();
  p.clutter = pagesim::DefaultClutter();
  return p;
}

// Each test works in a folder of its own: ctest runs them side by side in
// the same working folder.
class ScanPhotoTest : public ::testing::Test {
 protected:
  // Clearing the folder keeps files of an earlier run from satisfying the checks that a file
  // exists, or from breaking those that it does not.
  void SetUp() override {
    dir = std::string("scan-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  TRun Run(const std::string& arguments) { return ScanPhoto(arguments, dir); }

  std::string dir;
};

TEST_F(ScanPhotoTest, FindsThePageInCameraPicturesOfAnySize) {
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(PageAtAnAngle(), frame);

  // The frame as the camera took it, and the same scene twice as large in
  // JPEG, as a phone or a better webcam would save it.
  ASSERT_TRUE(pagesim::WritePng((dir + "/camera.png").c_str(), 640, 480, 3, frame.rgb.Data()));
  pagesim::TImage large;
  // Both sides double, so the picture keeps its proportions and one scale factor serves both axes
  // in the corner check below.
  pagesim::ResizeRgb({640, 480, 3, frame.rgb}, 1280, 960, large);
  ASSERT_TRUE(pagesim::WriteJpeg((dir + "/camera.jpg").c_str(), 1280, 960, large.bytes.Data(), 92));

  const struct {
    std::string file;
    float scale;
    float tolerance;
  } cases[] = {{dir + "/camera.png", 1.0f, 1.0f}, {dir + "/camera.jpg", 2.0f, 2.5f}};
  for (const auto& c : cases) {
    // The extension without its dot names the folder, giving out-png and out-jpg, so the second
    // case cannot pass on pictures left by the first.
    const std::string out = dir + "/out-" + fs::path(c.file).extension().string().substr(1);
    const TRun run = Run(c.file + " --out " + out);
    ASSERT_EQ(run.status, 0) << c.file << ": " << run.err;
    EXPECT_NE(run.out.find("\"found\":true"), std::string::npos) << run.out;
    // Matching the text up to the decimal point accepts any error from 0 to just under 1.
    EXPECT_NE(run.out.find("\"fit_error\":0."), std::string::npos) << run.out;
    for (const char* stage : {"load", "dots", "pose", "rectify", "threshold", "write"}) {
      EXPECT_NE(run.out.find(std::string("\"") + stage + "\":"), std::string::npos) << stage;
    }
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one object on one line";

    float corners[4][2];
    ASSERT_TRUE(ReadCorners(run.out, corners)) << run.out;
    for (int32 k = 0; k < 4; ++k) {
      for (int32 axis = 0; axis < 2; ++axis) {
        // Whole coordinates are pixel centres, so the half pixel is added before scaling and taken
        // off after. At scale 2 a corner at 100 moves to 100.5 * 2 - 0.5 = 200.5, not 200; at
        // scale 1 it stays where it was.
        const float truth = (frame.corners[k][axis] + 0.5f) * c.scale - 0.5f;
        EXPECT_NEAR(corners[k][axis], truth, c.tolerance) << c.file << " corner " << k;
      }
    }

    pagesim::TImage page, mask;
    TString error;
    ASSERT_TRUE(pagesim::LoadRgbImage((out + "/page.png").c_str(), page, error)) << error.CStr();
    ASSERT_TRUE(pagesim::LoadRgbImage((out + "/mask.png").c_str(), mask, error)) << error.CStr();
    EXPECT_EQ(page.width, 1024);
    EXPECT_EQ(page.height, 1024);
    ASSERT_EQ(mask.width, 1024);
    ASSERT_EQ(mask.height, 1024);
    int32 ink = 0, other = 0;
    // Counts bytes, not pixels: each mask pixel comes back from the loader as three channels.
    for (const uint8 v : mask.bytes) {
      ink += v == 0 ? 1 : 0;
      other += (v != 0 && v != 255) ? 1 : 0;
    }
    EXPECT_EQ(other, 0);
    // One 3 is for the channels, the other for the percentage: more than 94371 zero bytes, which
    // is about 3% of the page's pixels as ink.
    EXPECT_GT(ink, 3 * 3 * 1024 * 1024 / 100);
  }
}

TEST_F(ScanPhotoTest, APictureWithoutThePageIsReportedNotFound) {
  pagesim::TFrameParams params = PageAtAnAngle();
  // The rest of the scene stays as in the other tests, so only the missing page can change the
  // outcome.
  params.drawPage = false;
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(params, frame);
  ASSERT_TRUE(pagesim::WritePng((dir + "/room.png").c_str(), 640, 480, 3, frame.rgb.Data()));
  const TRun run = Run(dir + "/room.png --out " + dir + "/room");
  // Finding no page is a result, not a failure: the program exits with 0 and still reports the
  // blobs it saw, but writes no mask.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"found\":false"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"corners\":null"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"blobs\":[{"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir + "/room/mask.png"));
}

TEST_F(ScanPhotoTest, UnreadableFilesAndBadArgumentsFailWithAMessage) {
  {
    // The inner block closes the stream, so the text is on disk before the program opens the file.
    std::ofstream text(dir + "/notes.png");
    text << "not a picture";
  }
  // The third case names an unreadable picture but leaves out --out, and must give the usage text:
  // the arguments are judged before the picture is read.
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {dir + "/notes.png --out " + dir + "/x", "cannot read image"},
      {dir + "/missing.jpg --out " + dir + "/x", "cannot read image"},
      {dir + "/notes.png", "usage"},
      {"", "usage"},
  };
  for (const auto& c : cases) {
    const TRun run = Run(c.arguments);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << c.arguments;
  }
}

TEST_F(ScanPhotoTest, TheLogGoesToTheOutputFolder) {
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(PageAtAnAngle(), frame);
  // The program is started in another working folder, where a relative path would no longer lead
  // to these files. That is also why ScanPhoto is called directly here, as Run passes no working
  // folder.
  const std::string here = fs::absolute(dir).string();
  ASSERT_TRUE(pagesim::WritePng((here + "/page.png").c_str(), 640, 480, 3, frame.rgb.Data()));
  fs::create_directories(here + "/elsewhere");
  const TRun run = ScanPhoto(here + "/page.png --out " + here + "/out", here, here + "/elsewhere");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(here + "/elsewhere/Log.txt"));
  EXPECT_TRUE(fs::exists(here + "/out/Log.txt"));
  EXPECT_TRUE(fs::exists(here + "/out/mask.png"));
}

TEST_F(ScanPhotoTest, FoldersAndFilesItCannotWriteFailWithTheReason) {
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(PageAtAnAngle(), frame);
  ASSERT_TRUE(pagesim::WritePng((dir + "/page.png").c_str(), 640, 480, 3, frame.rgb.Data()));
  {
    std::ofstream text(dir + "/notes.txt");
    text << "a file, not a folder";
  }
  // The mask's name taken by a folder.
  fs::create_directories(dir + "/taken/mask.png");
  // The message tells which step failed and the reason why; both must appear in the error text.
  struct TCase {
    std::string out;
    const char* message;
    const char* reason;
  };
  std::vector<TCase> cases = {
      {dir + "/notes.txt/out", "cannot create the output folder", "Not a directory"},
      {dir + "/notes.txt", "cannot create the output folder", ""},
      {dir + "/taken", "mask.png", "Is a directory"},
  };
  // Permissions do not hold for the superuser.
  if (geteuid() != 0) {
    fs::create_directories(dir + "/locked");
    // Replaces the folder's permissions with read and enter only, so that creating "out" inside it
    // is refused.
    fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({dir + "/locked/out", "cannot create the output folder", "Permission denied"});
  }
  // The checks in this loop are expectations, so a failing case still lets the permissions be
  // restored below.
  for (const TCase& c : cases) {
    const TRun run = Run(dir + "/page.png --out " + c.out);
    EXPECT_EQ(run.status, 1) << c.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.out << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.out << ": " << run.err;
    // This is what opening a file in a folder that was never created would report; it must not
    // stand in for the real cause.
    EXPECT_EQ(run.err.find("No such file or directory"), std::string::npos) << c.out << ": " << run.err;
  }
  // The folder exists only when the test did not run as superuser. Adding the owner's rights makes
  // it writable again for later clearing.
  if (fs::exists(dir + "/locked")) {
    fs::permissions(dir + "/locked", fs::perms::owner_all, fs::perm_options::add);
  }
}

}  // namespace
