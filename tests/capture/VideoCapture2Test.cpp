/*
 * Drives TVideoCapture2 over a fake V4L2 layer and, in the last test, over a kit that plays a
 * picture file. Constructing the capture already searches the devices and connects, so a test that
 * reads the log creates its ScratchLog first. Frames then arrive through VidCapImageCallback
 * between Start and Stop, and GetFrame shows the latest one. The tests compare log lines by their
 * text and count, which makes the wording of those lines part of what is checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/DotDetector.h"
#include "capture/PagePose.h"
#include "capture/VideoCapture2.h"
#include "platform/CameraPictures.h"
#include "platform/CameraV4l2.h"
#include "support/FakeV4l2.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"
#include "support/WaitFor.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

using testcamera::Device;
using testcamera::FakeDevice;
using testcamera::FakeFormat;
using testcamera::FakeV4l2;
using testcamera::Format;
using testwait::WaitFor;

// A camera connection over fake devices; the fake stays reachable.
struct Camera {
  // Connecting happens inside this constructor. When no device fits, the kit is already released
  // on return and `fake` must not be used, so the tests of failed connections only look at
  // `capture` and the log.
  explicit Camera(std::vector<FakeDevice> devices) {
    auto owned = std::make_unique<FakeV4l2>(std::move(devices));
    // The raw pointer has to be taken before the move below, which leaves `owned` null.
    fake = owned.get();
    capture = std::make_unique<TVideoCapture2>(platform::CreateV4l2CameraKit(std::move(owned)));
  }
  // The fake belongs to the kit; it goes when the kit is released.
  FakeV4l2* fake = nullptr;
  std::unique_ptr<TVideoCapture2> capture;
};

const char kNoDevices[] = "TVideoCapture2::TVideoCapture2(): No devices found.";
const char kNoModes[] = "TVideoCapture2::TVideoCapture2(): No modes found matching 640x480 24bit.";
const char kConnected[] = "TVideoCapture2::TVideoCapture2(): Connected at 640x480 24bit.";

TEST(VideoCapture2, StatusNames) {
  // The table samples both sides of the range ends: 0x1006 has a name and 0x1007 has none,
  // 0x80001029 has one and 0x8000102A has none. Values inside a gap, such as 0x2, must also give
  // UNKNOWN instead of a neighbour's name.
  const std::pair<uint32, const char*> cases[] = {
      {0x0, "CVRES_SUCCESS"},
      {0x1, "CVRES_STATUS"},
      {0x2, "UNKNOWN"},
      {0x1000, "CVRES_VIDCAP_STATUS"},
      {0x1006, "CVRES_VIDCAP_ALREADY_STOPPED"},
      {0x1007, "UNKNOWN"},
      {0x2000, "CVRES_IMAGE_STATUS"},
      {0x3002, "CVRES_FILE_EOF"},
      {0x4000, "CVRES_DLL_STATUS"},
      {0x80000000, "CVRES_ERROR"},
      {0x80000005, "CVRES_INVALID_PARAMETER"},
      {0x80000006, "UNKNOWN"},
      {0x80001000, "CVRES_VIDCAP_ERROR"},
      {0x8000101C, "CVRES_VIDCAP_CAPTURE_DEVICE_DISCONNECTED"},
      {0x80001020, "CVRES_VIDCAP_NO_DEVICES"},
      {0x80001029, "CVRES_VIDCAP_CAPABILITY_CHECK_FAILED"},
      {0x8000102A, "UNKNOWN"},
      {0x80002000, "CVRES_IMAGE_ERROR"},
      {0x8000200E, "CVRES_IMAGE_INVALID_CALLBACK"},
      {0x8000200F, "UNKNOWN"},
      {0x80003009, "CVRES_FILE_INVALID_BUFFER"},
      {0x8000300A, "UNKNOWN"},
      {0x80004000, "CVRES_DLL_ERROR"},
      {0xFFFFFFFF, "UNKNOWN"},
  };
  for (const auto& c : cases) {
    // Codes with the top bit set turn negative in the cast, which is how failures are told from
    // plain status values.
    EXPECT_STREQ(VidCapResultName(static_cast<int32>(c.first)), c.second) << std::hex << c.first;
  }
  // Every kit failure is a failure code with a name.
  for (int32 r = int32(platform::TCameraResult::Failed); r <= int32(platform::TCameraResult::ImageUnreadable); ++r) {
    // The loop steps through the enumerators by value, so it relies on the failures lying without
    // gaps between Failed and ImageUnreadable. A result added after ImageUnreadable would not be
    // covered until the bound is moved.
    const int32 status = VidCapStatus(static_cast<platform::TCameraResult>(r));
    EXPECT_LT(status, 0) << r;
    EXPECT_STRNE(VidCapResultName(status), "UNKNOWN") << r;
  }
}

TEST(VideoCapture2, NoKitOrNoDeviceIsNoCamera) {
  FakeDevice output = Device("/dev/video0", "Encoder", {});
  // Without the video capture bit the node exists but is no camera, so the kit has a device to
  // look at and still reports none.
  output.caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  for (const bool withKit : {false, true}) {
    testfiles::ScratchLog log;
    std::unique_ptr<TVideoCapture2> capture;
    if (withKit) {
      capture = std::make_unique<TVideoCapture2>(
          platform::CreateV4l2CameraKit(std::make_unique<FakeV4l2>(std::vector<FakeDevice>{output})));
    } else {
      // A null kit must end in the same state as a kit without cameras. Only the line about Init
      // is missing, since there is nothing to initialise.
      capture = std::make_unique<TVideoCapture2>(nullptr);
    }
    EXPECT_FALSE(capture->connected);
    EXPECT_EQ(capture->kitCapture, nullptr) << "the kit is released";
    const TVideoCapture2::TFrameBytes frame = capture->GetFrame();
    EXPECT_EQ(frame.bytes, nullptr);
    EXPECT_EQ(frame.count, 0);
    // Start on an unconnected capture must return without touching the released kit.
    capture->Start();
    EXPECT_FALSE(capture->capturing);
    EXPECT_EQ(log.Count(kNoDevices), 1) << log.Text();
    if (withKit) {
      EXPECT_EQ(log.Count("TVideoCapture2: VidCap::Init failed: CVRES_VIDCAP_NO_DEVICES."), 1) << log.Text();
    }
  }
}

TEST(VideoCapture2, DeviceWithoutTheModeIsDisconnected) {
  testfiles::ScratchLog log;
  // Each format fails on one count: YUYV is there only at 320x240, and H264 has the right size but
  // is not taken as a source of 24-bit pictures.
  Camera camera({Device("/dev/video0", "Small Cam",
                        {Format(V4L2_PIX_FMT_YUYV, {{320, 240}}), Format(V4L2_PIX_FMT_H264, {{640, 480}})})});
  EXPECT_FALSE(camera.capture->connected);
  EXPECT_EQ(camera.capture->kitCapture, nullptr);
  EXPECT_EQ(camera.capture->GetFrame().bytes, nullptr);
  const std::vector<std::string> lines = log.Lines();
  // Exactly two lines also means that a device without the mode is not reported as "No devices
  // found". The assertion has to be fatal because the lines are indexed next.
  ASSERT_EQ(lines.size(), 2u) << log.Text();
  EXPECT_NE(lines[0].find("TVideoCapture2::TVideoCapture2(): Connecting to device \"Small Cam\""), std::string::npos);
  EXPECT_NE(lines[1].find(kNoModes), std::string::npos);
}

TEST(VideoCapture2, SecondDeviceWithTheModeIsTaken) {
  testfiles::ScratchLog log;
  Camera camera({Device("/dev/video0", "First", {Format(V4L2_PIX_FMT_YUYV, {{320, 240}})}),
                 Device("/dev/video1", "Second", {Format(V4L2_PIX_FMT_MJPEG, {{1280, 720}, {640, 480}})})});
  ASSERT_TRUE(camera.capture->connected);
  EXPECT_EQ(camera.fake->OpenCount(), 1) << "the first device was disconnected";
  // The device lists only MJPEG, yet the format set on it is RGB24: the capture asks for converted
  // pictures and never sees the compressed ones.
  EXPECT_EQ(camera.fake->LastFormat(1).pixelformat, uint32_t(V4L2_PIX_FMT_RGB24));
  EXPECT_EQ(log.Count("Connecting to device \"First\""), 1);
  EXPECT_EQ(log.Count(kNoModes), 1);
  EXPECT_EQ(log.Count("Connecting to device \"Second\""), 1);
  EXPECT_EQ(log.Count(kConnected), 1);
  // Passing over a device that lacks the mode is normal and must not be logged as a failure.
  EXPECT_EQ(log.Count("failed"), 0) << log.Text();
}

TEST(VideoCapture2, ConvertedFramesArriveBottomRowFirstAfterBlack) {
  Camera camera({Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_YUYV, {{640, 480}})})});
  ASSERT_TRUE(camera.capture->connected);
  TVideoCapture2& capture = *camera.capture;

  // Before any frame: a black one, never leftover memory.
  TVideoCapture2::TFrameBytes frame = capture.GetFrame();
  ASSERT_EQ(frame.count, 640 * 480 * 3);
  EXPECT_EQ(std::vector<uint8>(frame.bytes, frame.bytes + frame.count), std::vector<uint8>(size_t(frame.count), 0));

  // Stop without capture calls nothing.
  const int callsBefore = camera.fake->CallCount();
  capture.Stop();
  EXPECT_EQ(camera.fake->CallCount(), callsBefore);

  capture.Start();
  ASSERT_TRUE(capture.capturing);
  // Frames are delivered outside the test's own thread, so it polls. Stopping before the
  // comparison keeps a later frame from changing the buffer between two rows.
  ASSERT_TRUE(WaitFor([&] { return camera.fake->FramesDelivered() >= 3; }));
  capture.Stop();
  EXPECT_FALSE(capture.capturing);

  frame = capture.GetFrame();
  ASSERT_EQ(frame.count, 640 * 480 * 3);
  // Buffer row i holds the picture's row 479 - i.
  int32 frameNumber = -1;
  // Both ends, a neighbour of the first row and one from the middle: buffer row 0 must hold
  // picture row 479, row 1 row 478, row 240 row 239 and row 479 row 0.
  for (int32 row : {0, 1, 240, 479}) {
    const uint8* pixel = frame.bytes + size_t(row) * 640 * 3 + 5 * 3;
    uint8 expected[3];
    if (frameNumber < 0) {
      // More than three frames may have arrived before Stop, so the number is read back from the
      // first sampled pixel. It is then kept for the other rows, so a buffer mixed from two frames
      // fails as well.
      frameNumber = pixel[1] >> 2;
    }
    testcamera::PaintPixel(frameNumber, 5, uint32_t(479 - row), expected);
    EXPECT_EQ(pixel[0], expected[0]) << "row " << row;
    EXPECT_EQ(pixel[1], expected[1]) << "row " << row;
    EXPECT_EQ(pixel[2], expected[2]) << "row " << row;
  }
}

TEST(VideoCapture2, FrameOfAnotherSizeIsDroppedWithALine) {
  testfiles::ScratchLog log;
  Camera camera({Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_RGB24, {{640, 480}})})});
  ASSERT_TRUE(camera.capture->connected);
  std::vector<uint8> small(320 * 240 * 3, 0x77);
  platform::TCameraFrame image;
  image.width = 320;
  image.height = 240;
  image.pixels = small.data();
  // The callback is called directly, without Start, so the outcome doesn't depend on timing. A
  // frame of the wrong size is dropped but still answered with true; only the failed result below
  // gives false.
  EXPECT_TRUE(VidCapImageCallback(platform::TCameraResult::Ok, &image, camera.capture.get()));
  EXPECT_EQ(log.Count("TVideoCapture2::ImageCallback(): Incorrect format"), 1);
  const TVideoCapture2::TFrameBytes frame = camera.capture->GetFrame();
  // The buffer is still the black one from connecting; a copied frame would show 0x77 here.
  EXPECT_EQ(frame.bytes[0], 0) << "the previous frame stays";
  // A failed result comes without an image, so the result has to be examined before the image
  // pointer is used.
  EXPECT_FALSE(VidCapImageCallback(platform::TCameraResult::CaptureError, nullptr, camera.capture.get()));
  EXPECT_EQ(log.Count("TVideoCapture2::ImageCallback(): Failed: CVRES_VIDCAP_CAPTURE_ERROR"), 1);
}

TEST(VideoCapture2, UnplugMidStreamIsLoggedOnceAndTheLastFrameStays) {
  testfiles::ScratchLog log;
  FakeDevice device = Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_MJPEG, {{640, 480}})});
  device.unplugAfterFrames = 4;
  Camera camera({device});
  ASSERT_TRUE(camera.capture->connected);
  camera.capture->Start();
  ASSERT_TRUE(WaitFor([&] { return log.Count("ImageCallback(): Failed") > 0; }));
  // Leaves time for a second failure line to appear; without the pause the count of one below
  // would prove little.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));

  const TVideoCapture2::TFrameBytes frame = camera.capture->GetFrame();
  ASSERT_EQ(frame.count, 640 * 480 * 3);
  // Buffer row 479 is the picture's top row. The value 7 at column 7 comes from the painted
  // pattern, so a buffer blanked by the unplugging would fail.
  EXPECT_EQ(frame.bytes[(479 * 640 + 7) * 3 + 2], 7) << "the last frame delivered stays";
  // The game leaves the command center and comes back: nothing blocks and the
  // only further line is the refused start.
  camera.capture->Stop();
  camera.capture->Start();
  // Destroying the capture before the counts brings any line from its disconnecting into the log.
  // The fake goes with it, so `camera.fake` may not be used from here on.
  camera.capture.reset();
  EXPECT_EQ(log.Count("TVideoCapture2::ImageCallback(): Failed: CVRES_VIDCAP_CAPTURE_DEVICE_DISCONNECTED"), 1)
      << log.Text();
  EXPECT_EQ(log.Count("VidCap::Stop failed"), 0) << log.Text();
  EXPECT_EQ(log.Count("VidCap::Disconnect failed"), 0) << log.Text();
  EXPECT_EQ(log.Count("TVideoCapture2: VidCap::StartImageCap failed: CVRES_VIDCAP_CAPTURE_DEVICE_DISCONNECTED."), 1)
      << log.Text();
}

TEST(VideoCapture2, StartFailureIsLoggedAndCaptureStaysOff) {
  testfiles::ScratchLog log;
  Camera camera({Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_YUYV, {{640, 480}})})});
  ASSERT_TRUE(camera.capture->connected);
  // Only the next buffer request fails. The second Start must therefore succeed, which shows that
  // the failed one left nothing half started.
  camera.fake->FailNext(VIDIOC_REQBUFS, EBUSY);
  camera.capture->Start();
  EXPECT_FALSE(camera.capture->capturing);
  EXPECT_EQ(log.Count("TVideoCapture2: VidCap::StartImageCap failed: CVRES_VIDCAP_START_ERR."), 1) << log.Text();
  camera.capture->Start();
  EXPECT_TRUE(camera.capture->capturing);
}

// A picture of the page rendered top row first goes through the picture
// camera and GetFrame into the dot detector and the page pose, which must find
// the page's corners where they were drawn, in page-corner order.
TEST(VideoCapture2, PictureOfThePageGivesItsCornersInOrder) {
  pagesim::TFrameParams params;
  params.ink = pagesim::DefaultInk();
  pagesim::TSyntheticFrame rendered;
  pagesim::RenderFrame(params, rendered);
  testfiles::ScratchFolder folder;
  const std::string path = folder.Path("page.png");
  ASSERT_TRUE(pagesim::WritePng(path.c_str(), pagesim::kFrameWidth, pagesim::kFrameHeight, 3, rendered.rgb.Data()));

  TVideoCapture2 capture(platform::CreatePictureCameraKit(path));
  ASSERT_TRUE(capture.connected);
  capture.Start();
  ASSERT_TRUE(capture.capturing);
  TVideoCapture2::TFrameBytes frame;
  // GetFrame gives an all-black buffer until the first picture arrives, so any byte other than
  // zero marks a real frame.
  ASSERT_TRUE(WaitFor([&] {
    frame = capture.GetFrame();
    for (int32 i = 0; i < frame.count; ++i) {
      if (frame.bytes[i] != 0) {
        return true;
      }
    }
    return false;
  }));
  // `frame` only points at memory the capture owns. Stopping first keeps the picture still while
  // the detector reads it.
  capture.Stop();

  auto detector = std::make_unique<TDotDetector>();
  detector->Detect(frame.bytes, frame.count);
  TPagePose pose;
  ASSERT_TRUE(pose.Search(*detector, 5.0f, 6.0f));
  for (int32 c = 0; c < 4; ++c) {
    // Image units with buffer row 0 at the bottom, back to picture pixels.
    const float x = pose.imageCorners[c].x * pagesim::kFrameWidth;
    // Flips the vertical axis: with a height of 480, a y of 0.25 becomes 479 - 120 = 359.
    const float y = float(pagesim::kFrameHeight - 1) - pose.imageCorners[c].y * pagesim::kFrameHeight;
    // Corner c is compared with corner c, so a pose that finds the right outline but starts at
    // another corner fails too.
    EXPECT_NEAR(x, rendered.corners[c][0], 3.0f) << "corner " << c;
    EXPECT_NEAR(y, rendered.corners[c][1], 3.0f) << "corner " << c;
  }
}

}  // namespace
