/*
 * Runs two camera kits behind one interface: one that streams from V4L2 devices, faked here, and
 * one that plays picture files as if they came from a camera. A test takes a kit through Init,
 * Connect, SetMode and StartCapture in that order, since each step rests on the one before. Frames
 * and failures come back through Recorder::Callback while the test thread polls with WaitFor; the
 * stored frames are looked at directly only after Stop or the kit's destruction. The fake keeps
 * count of open descriptors and mapped buffers, so the V4L2 tests can also check that nothing is
 * left behind.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Camera.h"
#include "platform/CameraPictures.h"
#include "platform/CameraV4l2.h"
#include "platform/Image.h"
#include "support/FakeV4l2.h"
#include "support/NotAFile.h"
#include "support/ScratchFolder.h"
#include "support/WaitFor.h"

namespace {

using platform::TCameraFormat;
using platform::TCameraFrame;
using platform::TCameraImageType;
using platform::TCameraKit;
using platform::TCameraMode;
using platform::TCameraResult;
using testcamera::Device;
using testcamera::FakeDevice;
using testcamera::FakeFormat;
using testcamera::FakeV4l2;
using testcamera::Format;
using testwait::WaitFor;

// What the callback saw: copies of the frames and the failures.
struct Recorder {
  // Runs while the test thread may be polling, so it touches the vectors only under the mutex. The
  // user pointer is the Recorder given to StartCapture, which has to live as long as the capture
  // does. On a failure the frame pointer is not looked at.
  static bool Callback(TCameraResult status, const TCameraFrame* frame, void* user) {
    auto* self = static_cast<Recorder*>(user);
    std::lock_guard<std::mutex> guard(self->mutex);
    if (status != TCameraResult::Ok) {
      self->failures.push_back(status);
      return false;
    }
    self->sizes.push_back({frame->width, frame->height});
    // The pixels are copied because the tests look at them long after the callback has returned. A
    // 640 x 480 frame of 3 bytes per pixel gives 921600 bytes, taken as rows without padding.
    self->frames.emplace_back(
        frame->pixels, frame->pixels + size_t(frame->width) * size_t(frame->height) * size_t(frame->bytesPerPixel));
    return true;
  }

  size_t FrameCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return frames.size();
  }
  // Returns a copy, so the caller can compare it without holding the lock.
  std::vector<TCameraResult> Failures() {
    std::lock_guard<std::mutex> guard(mutex);
    return failures;
  }

  std::mutex mutex;
  // Entry n goes with sizes[n]; both grow under one lock. Tests index this vector without the
  // lock, which is sound only once the capture has ended, because a push_back can move the
  // storage.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::pair<int32_t, int32_t>> sizes;
  std::vector<TCameraResult> failures;
};

struct Kit {
  explicit Kit(std::vector<FakeDevice> devices) {
    auto owned = std::make_unique<FakeV4l2>(std::move(devices));
    // Taken before the move below, which hands the fake to the kit. The pointer serves to steer
    // and inspect the fake, and is good only while the kit lives.
    fake = owned.get();
    kit = platform::CreateV4l2CameraKit(std::move(owned));
  }
  // Asks for the count first and then for each name by index. The count must succeed even after
  // Init has answered NoDevices; it is then 0 and the list is empty.
  std::vector<std::string> Names() {
    int32_t count = 0;
    EXPECT_EQ(kit->GetDeviceCount(&count), TCameraResult::Ok);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
      std::string name;
      EXPECT_EQ(kit->GetDeviceName(i, &name), TCameraResult::Ok);
      names.push_back(name);
    }
    return names;
  }
  std::vector<TCameraMode> Modes() {
    int32_t count = 0;
    EXPECT_EQ(kit->GetModeCount(&count), TCameraResult::Ok);
    // A negative count would become a huge size_t, so it is raised to 0 first; the loop then does
    // nothing.
    std::vector<TCameraMode> modes(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(kit->GetMode(i, &modes[size_t(i)]), TCameraResult::Ok);
    }
    return modes;
  }
  // Connects device index and sets its 640 x 480 RGB mode.
  void ConnectVga(int32_t index) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(kit->Connect(index), TCameraResult::Ok);
    const std::vector<TCameraMode> modes = Modes();
    // The position in the list is the number SetMode expects, so the search keeps the index and
    // not the mode itself.
    for (size_t i = 0; i < modes.size(); ++i) {
      if (modes[i].width == 640 && modes[i].height == 480 && modes[i].format == TCameraFormat::Rgb24) {
        ASSERT_EQ(kit->SetMode(int32_t(i)), TCameraResult::Ok);
        return;
      }
    }
    FAIL() << "no 640x480 RGB mode";
  }

  FakeV4l2* fake = nullptr;
  std::unique_ptr<TCameraKit> kit;
};

std::string ModeText(const TCameraMode& mode) {
  return std::to_string(mode.width) + "x" + std::to_string(mode.height) +
         (mode.format == TCameraFormat::Rgb24 ? " rgb" : " other");
}

// Four nodes go in and three devices come out. Node 10 has to follow node 2, which a sort of the
// paths as text would turn round.
TEST(V4l2Camera, DevicesAreTheCaptureNodesInNumberOrderNamedByCard) {
  FakeDevice metadata = Device("/dev/video1", "Cam A metadata", {});
  // This node can stream but offers no video capture, so it must be left out of the list.
  metadata.caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  FakeDevice longName = Device("/dev/video10", std::string(32, 'L'), {});
  Kit kit({Device("/dev/video0", "Cam A", {}), metadata, Device("/dev/video2", "Cam B", {}), longName});
  ASSERT_EQ(kit.kit->Init(), TCameraResult::Ok);
  // A card name filling its whole field has no terminating zero.
  EXPECT_EQ(kit.Names(), (std::vector<std::string>{"Cam A", "Cam B", std::string(32, 'L')}));
  EXPECT_EQ(kit.fake->OpenCount(), 0) << "nodes are only opened to look at them";
  std::string name;
  // With three devices the valid indexes are 0 to 2, so 3 is the first past the end.
  EXPECT_EQ(kit.kit->GetDeviceName(3, &name), TCameraResult::InvalidDeviceIndex);
  EXPECT_EQ(kit.kit->Connect(-1), TCameraResult::InvalidDeviceIndex);
}

// An empty machine and one with only an output node are the same to the caller: Init says
// NoDevices, and the device count can still be asked.
TEST(V4l2Camera, NoCaptureNodeIsNoDevice) {
  FakeDevice output = Device("/dev/video0", "Encoder", {});
  output.caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  for (const auto& devices : {std::vector<FakeDevice>{}, std::vector<FakeDevice>{output}}) {
    Kit kit(devices);
    EXPECT_EQ(kit.kit->Init(), TCameraResult::NoDevices);
    EXPECT_EQ(kit.Names(), std::vector<std::string>{});
  }
}

// Each case pairs the formats a device offers with the modes the kit must make of them, in order.
// A size is listed once even if two formats have it: 640x480 comes as H264 and as MJPEG, and the
// convertible one decides, so it reads rgb. 1920x1080 comes as H264 alone and reads other.
TEST(V4l2Camera, ModesAreFrameSizesRgbWheneverLibv4l2Converts) {
  struct Case {
    const char* name;
    std::vector<FakeFormat> formats;
    std::vector<std::string> modes;
  };
  FakeFormat range = Format(V4L2_PIX_FMT_YUYV, {{160, 120}, {1280, 960}});
  // The two sizes now are the ends of a range instead of two fixed sizes. The kit lists both ends
  // and adds 640x480 when it lies between them, hence three modes.
  range.stepwise = true;
  const Case cases[] = {
      {"own RGB24", {Format(V4L2_PIX_FMT_RGB24, {{640, 480}, {320, 240}})}, {"640x480 rgb", "320x240 rgb"}},
      {"YUYV", {Format(V4L2_PIX_FMT_YUYV, {{640, 480}})}, {"640x480 rgb"}},
      {"MJPEG beside H264",
       {Format(V4L2_PIX_FMT_H264, {{1920, 1080}, {640, 480}}), Format(V4L2_PIX_FMT_MJPEG, {{640, 480}})},
       {"1920x1080 other", "640x480 rgb"}},
      {"only H264", {Format(V4L2_PIX_FMT_H264, {{640, 480}})}, {"640x480 other"}},
      {"a range holding 640x480", {range}, {"160x120 rgb", "640x480 rgb", "1280x960 rgb"}},
  };
  for (const Case& c : cases) {
    Kit kit({Device("/dev/video0", "Cam", c.formats)});
    ASSERT_EQ(kit.kit->Init(), TCameraResult::Ok) << c.name;
    ASSERT_EQ(kit.kit->Connect(0), TCameraResult::Ok) << c.name;
    std::vector<std::string> modes;
    for (const TCameraMode& mode : kit.Modes()) {
      modes.push_back(ModeText(mode));
    }
    EXPECT_EQ(modes, c.modes) << c.name;
  }
}

TEST(V4l2Camera, SetModeTakesOnlyTheExactFormatTheDeviceAgrees) {
  // libv4l2 converts the YUYV, so RGB24 is set on the device.
  Kit converted({Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_YUYV, {{640, 480}})})});
  ASSERT_EQ(converted.kit->Init(), TCameraResult::Ok);
  converted.ConnectVga(0);
  EXPECT_EQ(converted.fake->LastFormat(0).pixelformat, uint32_t(V4L2_PIX_FMT_RGB24));

  // A device that answers RGB24 with its own format is refused.
  FakeDevice stubborn = Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_YUYV, {{640, 480}})});
  // VIDIOC_S_FMT may succeed and still hand back another format than the one asked for, so the kit
  // has to compare the answer and not just the return code.
  stubborn.convertsToRgb = false;
  Kit refused({stubborn});
  ASSERT_EQ(refused.kit->Init(), TCameraResult::Ok);
  ASSERT_EQ(refused.kit->Connect(0), TCameraResult::Ok);
  EXPECT_EQ(refused.kit->SetMode(0), TCameraResult::FormatNotSupported);
  // The device has a single mode, so 1 is past the end. A bad index is told apart from a mode the
  // device turns down.
  EXPECT_EQ(refused.kit->SetMode(1), TCameraResult::InvalidMode);
  Recorder recorder;
  // No mode has been agreed, so the start must fail too, instead of streaming in whatever format
  // the device holds.
  EXPECT_EQ(refused.kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder),
            TCameraResult::FormatNotSupported);
}

TEST(V4l2Camera, FramesArePackedRgbRowsFromTheTop) {
  FakeDevice padded = Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_MJPEG, {{640, 480}})});
  // A row is 1920 bytes of pixels and 64 of padding, 1984 in all. The kit has to step through the
  // device's buffer by 1984 but deliver 1920 per row, or the picture would slant from the second
  // row on.
  padded.bytesPerLine = 640 * 3 + 64;
  Kit kit({padded});
  ASSERT_EQ(kit.kit->Init(), TCameraResult::Ok);
  kit.ConnectVga(0);
  Recorder recorder;
  ASSERT_EQ(kit.kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder), TCameraResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return recorder.FrameCount() >= 6; }));
  ASSERT_EQ(kit.kit->Stop(), TCameraResult::Ok);
  // Stop must not return while a callback can still come. A straggler would raise the count during
  // the 20 ms below, and the loops after it read the frames without the lock on the strength of
  // this.
  const size_t delivered = recorder.FrameCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(recorder.FrameCount(), delivered) << "no frame after Stop returned";

  // More frames than buffers: the buffers went back to the device.
  for (size_t n = 0; n < recorder.frames.size(); ++n) {
    ASSERT_EQ(recorder.sizes[n], (std::pair<int32_t, int32_t>{640, 480}));
    const std::vector<uint8_t>& frame = recorder.frames[n];
    ASSERT_EQ(frame.size(), 640u * 480u * 3u);
    // Rows 0 and 1 give away a wrong row step or a flipped picture; the last row and column give
    // away one that was cut short.
    for (uint32_t y : {0u, 1u, 240u, 479u}) {
      for (uint32_t x : {0u, 1u, 333u, 639u}) {
        uint8_t expected[3];
        // The expected colours depend on the frame number, so passing n also shows that no frame
        // was skipped, repeated or swapped.
        testcamera::PaintPixel(int32_t(n), x, y, expected);
        // For example, pixel (333, 1) starts at byte (640 + 333) * 3 = 2919.
        const uint8_t* got = frame.data() + (size_t(y) * 640 + x) * 3;
        ASSERT_EQ(got[0], expected[0]) << "frame " << n << " at " << x << "," << y;
        ASSERT_EQ(got[1], expected[1]) << "frame " << n << " at " << x << "," << y;
        ASSERT_EQ(got[2], expected[2]) << "frame " << n << " at " << x << "," << y;
      }
    }
  }
  // The mappings must be gone after Stop already; the descriptor has until Disconnect.
  EXPECT_EQ(kit.fake->MappedCount(), 0);
  EXPECT_EQ(kit.kit->Disconnect(), TCameraResult::Ok);
  EXPECT_EQ(kit.fake->OpenCount(), 0);
}

TEST(V4l2Camera, UnplugMidStreamIsReportedOnceAndStopDoesNotBlock) {
  FakeDevice camera = Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_YUYV, {{640, 480}})});
  // The loss comes after a set number of frames and not after a time, so the test can ask for
  // exactly 5.
  camera.unplugAfterFrames = 5;
  Kit kit({camera});
  ASSERT_EQ(kit.kit->Init(), TCameraResult::Ok);
  kit.ConnectVga(0);
  Recorder recorder;
  ASSERT_EQ(kit.kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder), TCameraResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return !recorder.Failures().empty(); }));
  // The first failure is in; the extra time lets a second report turn up, if there is one.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(recorder.Failures(), std::vector<TCameraResult>{TCameraResult::DeviceGone});
  EXPECT_EQ(recorder.FrameCount(), 5u);

  // Nothing is left to stop on a device that is gone; clean-up still frees
  // the buffers and the descriptor.
  EXPECT_EQ(kit.kit->Stop(), TCameraResult::Ok);
  EXPECT_EQ(kit.fake->MappedCount(), 0);
  // There was no Disconnect, so this start is asked of the lost device and must answer DeviceGone,
  // not the general StartFailed.
  EXPECT_EQ(kit.kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder), TCameraResult::DeviceGone);
  // Uninit comes without a Disconnect before it, so it has to close the descriptor itself.
  EXPECT_EQ(kit.kit->Uninit(), TCameraResult::Ok);
  EXPECT_EQ(kit.fake->OpenCount(), 0);
}

TEST(V4l2Camera, UnplugBetweenFramesWhileTheOwnerStops) {
  // The owner's calls fail with ENODEV too; Stop and Disconnect still end
  // cleanly whichever side notices first.
  Kit kit({Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_YUYV, {{640, 480}})})});
  ASSERT_EQ(kit.kit->Init(), TCameraResult::Ok);
  kit.ConnectVga(0);
  Recorder recorder;
  ASSERT_EQ(kit.kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder), TCameraResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return recorder.FrameCount() >= 2; }));
  kit.fake->Unplug(0);
  EXPECT_EQ(kit.kit->Stop(), TCameraResult::Ok);
  // If the streaming side meets the loss before Stop ends it, there is one report; if Stop comes
  // first, there is none. Both are right, and only a second report is an error.
  EXPECT_LE(recorder.Failures().size(), 1u);
  EXPECT_EQ(kit.kit->Disconnect(), TCameraResult::Ok);
  EXPECT_EQ(kit.fake->MappedCount(), 0);
  EXPECT_EQ(kit.fake->OpenCount(), 0);
}

TEST(V4l2Camera, StartFailureLeavesNothingBehind) {
  Kit kit({Device("/dev/video0", "Cam", {Format(V4L2_PIX_FMT_YUYV, {{640, 480}})})});
  ASSERT_EQ(kit.kit->Init(), TCameraResult::Ok);
  kit.ConnectVga(0);
  Recorder recorder;
  // In the usual V4L2 order the buffers are already mapped when streaming is switched on, so a
  // failure at this call leaves the kit something to undo.
  kit.fake->FailNext(VIDIOC_STREAMON, EBUSY);
  EXPECT_EQ(kit.kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder), TCameraResult::StartFailed);
  EXPECT_EQ(kit.fake->MappedCount(), 0);
  // And the next start works.
  ASSERT_EQ(kit.kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder), TCameraResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return recorder.FrameCount() >= 1; }));
  EXPECT_EQ(kit.kit->Stop(), TCameraResult::Ok);
}

// Pictures ---------------------------------------------------------------

// A w x h picture of four coloured quadrants, the colours given
// top-left, top-right, bottom-left, bottom-right.
std::vector<uint8_t> Quadrants(int32_t w, int32_t h, const uint32_t colours[4]) {
  std::vector<uint8_t> words(size_t(w) * size_t(h) * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The lower half adds 2 and the right half adds 1: in a 40 x 40 picture, pixel (25, 10)
      // gives 0 + 1, the top-right colour. With an odd size the middle row or column belongs to
      // the lower or right half.
      const uint32_t colour = colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      uint8_t* word = words.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
      word[0] = uint8_t(colour);        // blue
      word[1] = uint8_t(colour >> 8);   // green
      word[2] = uint8_t(colour >> 16);  // red
      word[3] = 0xFF;
    }
  }
  return words;
}

void WritePicture(const std::string& path, int32_t w, int32_t h, const uint32_t colours[4]) {
  std::string error;
  const std::vector<uint8_t> words = Quadrants(w, h, colours);
  ASSERT_TRUE(platform::WritePngFile(path.c_str(), platform::TGpuFormat::XRGB8, w, h, words.data(), &error)) << error;
}

// The RGB of a frame pixel, as 0xRRGGBB.
uint32_t PixelAt(const std::vector<uint8_t>& frame, int32_t x, int32_t y) {
  // The row length is fixed, so this fits only frames 640 pixels wide. Red comes first here, the
  // reverse of the byte order Quadrants writes.
  const uint8_t* p = frame.data() + (size_t(y) * 640 + size_t(x)) * 3;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The files are written as b, a, c and must play as a, b, c. The upper-case extension counts as a
// picture and the text file does not. Seven frames are two full rounds and the start of a third,
// so the return to the first picture is seen twice.
TEST(PictureCamera, PlaysAFolderInNameOrderScaledOverAndOver) {
  testfiles::ScratchFolder folder;
  const uint32_t first[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const uint32_t second[4] = {0x102030, 0x102030, 0x102030, 0x102030};
  const uint32_t third[4] = {0x808080, 0x000000, 0x000000, 0x808080};
  WritePicture(folder.Path("b.png"), 64, 48, second);
  WritePicture(folder.Path("a.png"), 40, 40, first);  // another shape: stretched to 4:3
  WritePicture(folder.Path("c.PNG"), 1280, 960, third);
  folder.Write("notes.txt", "not a picture");

  auto kit = platform::CreatePictureCameraKit(folder.Path());
  ASSERT_EQ(kit->Init(), TCameraResult::Ok);
  int32_t count = 0;
  ASSERT_EQ(kit->GetDeviceCount(&count), TCameraResult::Ok);
  // A folder is one camera, however many pictures it holds.
  EXPECT_EQ(count, 1);
  ASSERT_EQ(kit->Connect(0), TCameraResult::Ok);
  ASSERT_EQ(kit->GetModeCount(&count), TCameraResult::Ok);
  ASSERT_EQ(count, 1);
  TCameraMode mode;
  ASSERT_EQ(kit->GetMode(0, &mode), TCameraResult::Ok);
  EXPECT_EQ(ModeText(mode), "640x480 rgb");
  ASSERT_EQ(kit->SetMode(0), TCameraResult::Ok);

  Recorder recorder;
  ASSERT_EQ(kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder), TCameraResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return recorder.FrameCount() >= 7; }));
  ASSERT_EQ(kit->Stop(), TCameraResult::Ok);

  const uint32_t* expected[3] = {first, second, third};
  // More frames may have come in before Stop, but only these seven are sure to exist. Frame 6 is
  // the first picture again, as 6 % 3 = 0.
  for (size_t n = 0; n < 7; ++n) {
    const uint32_t* colours = expected[n % 3];
    const std::vector<uint8_t>& frame = recorder.frames[n];
    ASSERT_EQ(recorder.sizes[n], (std::pair<int32_t, int32_t>{640, 480}));
    // These points are the centres of the quadrants, far from the edges where scaling may blend
    // neighbouring colours.
    EXPECT_EQ(PixelAt(frame, 160, 120), colours[0]) << "frame " << n << " top left";
    EXPECT_EQ(PixelAt(frame, 480, 120), colours[1]) << "frame " << n << " top right";
    EXPECT_EQ(PixelAt(frame, 160, 360), colours[2]) << "frame " << n << " bottom left";
    EXPECT_EQ(PixelAt(frame, 480, 360), colours[3]) << "frame " << n << " bottom right";
  }
}

// A path to a file makes a camera of that one picture, named by the path. The picture already has
// the mode's size, so even the corner pixels can be compared exactly.
TEST(PictureCamera, OneFileIsTheWholeShow) {
  testfiles::ScratchFolder folder;
  const uint32_t colours[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  WritePicture(folder.Path("page.png"), 640, 480, colours);
  auto kit = platform::CreatePictureCameraKit(folder.Path("page.png"));
  ASSERT_EQ(kit->Init(), TCameraResult::Ok);
  std::string name;
  ASSERT_EQ(kit->GetDeviceName(0, &name), TCameraResult::Ok);
  EXPECT_EQ(name, folder.Path("page.png"));
  ASSERT_EQ(kit->Connect(0), TCameraResult::Ok);
  ASSERT_EQ(kit->SetMode(0), TCameraResult::Ok);
  Recorder recorder;
  ASSERT_EQ(kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder), TCameraResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return recorder.FrameCount() >= 2; }));
  // Destroyed while playing: the kit stops its own thread.
  kit.reset();
  EXPECT_EQ(recorder.frames[1], recorder.frames[0]);
  EXPECT_EQ(PixelAt(recorder.frames[0], 0, 0), 0x112233u);
  EXPECT_EQ(PixelAt(recorder.frames[0], 639, 479), 0xAABBCCu);
}

TEST(PictureCamera, WhatCannotBePlayedIsSaid) {
  testfiles::ScratchFolder folder;
  folder.Write("empty/readme.txt", "nothing here");
  folder.Write("broken/a.png", "\x89PNG\r\n\x1a\n but cut short");
  struct Case {
    std::string path;
    TCameraResult init;
    TCameraResult connect;
  };
  // A damaged picture gets past Init and is noticed by Connect, which says ImageUnreadable. After
  // a failed Init, Connect answers NotInitialized whatever the cause was.
  const Case cases[] = {
      {folder.Path("missing"), TCameraResult::FileNotFound, TCameraResult::NotInitialized},
      {folder.Path("empty"), TCameraResult::NoDevices, TCameraResult::NotInitialized},
      {folder.Path("broken"), TCameraResult::Ok, TCameraResult::ImageUnreadable},
  };
  for (const Case& c : cases) {
    auto kit = platform::CreatePictureCameraKit(c.path);
    EXPECT_EQ(kit->Init(), c.init) << c.path;
    EXPECT_EQ(kit->Connect(0), c.connect) << c.path;
  }
}

TEST(PictureCamera, APipeOrDeviceIsNoPicture) {
  // As the camera's one file it is unreadable; as a folder's entry it is no
  // picture of the folder's and the others play. Nothing waits on the pipe
  // or reads the device on and on.
  testfiles::ScratchFolder folder;
  const uint32_t colours[4] = {0x203040, 0x203040, 0x203040, 0x203040};
  for (const testfiles::TNotAFile& file : testfiles::PipeAndDevice(folder.Path("pipe.png"))) {
    // Opening or reading a pipe that nobody writes to can block for ever, so the check is not made
    // directly in the test but through TrueInAChild, and it reports by its return value.
    EXPECT_TRUE(testfiles::TrueInAChild([&] {
      auto kit = platform::CreatePictureCameraKit(file.path);
      return kit->Init() == TCameraResult::Ok && kit->Connect(0) == TCameraResult::ImageUnreadable;
    })) << file.what
        << " as the camera's file";

    testfiles::ScratchFolder pictures;
    // The link is named like a picture and sorts before b.png, so the kit meets it first and
    // cannot dismiss it by its extension.
    std::filesystem::create_symlink(file.path, pictures.Path("a.png"));
    WritePicture(pictures.Path("b.png"), 8, 6, colours);
    EXPECT_TRUE(testfiles::TrueInAChild([&] {
      auto kit = platform::CreatePictureCameraKit(pictures.Path());
      Recorder recorder;
      if (kit->Init() != TCameraResult::Ok || kit->Connect(0) != TCameraResult::Ok ||
          kit->SetMode(0) != TCameraResult::Ok ||
          kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder) != TCameraResult::Ok ||
          !WaitFor([&] { return recorder.FrameCount() >= 3; })) {
        return false;
      }
      kit->Stop();
      for (const std::vector<uint8_t>& frame : recorder.frames) {
        // Only b.png can supply this colour, so one frame of another colour means the link took a
        // turn in the show.
        if (PixelAt(frame, 320, 240) != 0x203040u) {
          return false;
        }
      }
      return true;
    })) << file.what
        << " in the camera's folder";
  }
}

TEST(PictureCamera, AFolderIsDecodedAsItPlaysNotWhole) {
  // Decoded whole, these pictures would take 640 x 480 x 3 bytes each:
  // some 2.7 GB.
  testfiles::ScratchFolder folder;
  constexpr int kPictures = 3000;
  for (int i = 0; i < kPictures; ++i) {
    // The factor repeats one byte in all three channels: i = 5 gives 0x050505. Shades come round
    // again after 256 pictures, which does no harm, as only the first five are compared.
    const uint32_t shade = uint32_t(i % 256) * 0x010101u;
    const uint32_t colours[4] = {shade, shade, shade, shade};
    char name[32];
    // The padding with zeros makes name order the same as number order; without it, 10.png would
    // sort before 2.png.
    std::snprintf(name, sizeof(name), "%05d.png", i);
    WritePicture(folder.Path(name), 4, 4, colours);
  }
  auto kit = platform::CreatePictureCameraKit(folder.Path());
  ASSERT_EQ(kit->Init(), TCameraResult::Ok);
  ASSERT_EQ(kit->Connect(0), TCameraResult::Ok);
  EXPECT_LE(platform::DecodedPictureCount(*kit), 1u) << "after connecting";
  ASSERT_EQ(kit->SetMode(0), TCameraResult::Ok);
  Recorder recorder;
  ASSERT_EQ(kit->StartCapture(TCameraImageType::Rgb24, Recorder::Callback, &recorder), TCameraResult::Ok);
  ASSERT_TRUE(WaitFor([&] { return recorder.FrameCount() >= 5; }));
  ASSERT_EQ(kit->Stop(), TCameraResult::Ok);
  // The lower bound shows that the counter does count; the upper one must hold however long the
  // folder is.
  EXPECT_GE(platform::DecodedPictureCount(*kit), 1u);
  EXPECT_LE(platform::DecodedPictureCount(*kit), 2u) << "while playing";
  // Played in order, each picture as it came.
  for (size_t n = 0; n < 5; ++n) {
    EXPECT_EQ(PixelAt(recorder.frames[n], 320, 240), uint32_t(n) * 0x010101u) << n;
  }
  ASSERT_EQ(kit->Disconnect(), TCameraResult::Ok);
  // Disconnect gives up the last decoded picture too, so a kit that is kept but not connected
  // holds none.
  EXPECT_EQ(platform::DecodedPictureCount(*kit), 0u);
}

TEST(CameraKit, EnvironmentChoosesThePicturePlayer) {
  testfiles::ScratchFolder folder;
  const uint32_t colours[4] = {0, 0, 0, 0};
  WritePicture(folder.Path("page.png"), 8, 6, colours);
  const char* previous = getenv("ZEPHRANE_CAMERA");
  // Copied at once, because the setenv below may invalidate the text getenv pointed to.
  const std::string saved = previous != nullptr ? previous : "";

  setenv("ZEPHRANE_CAMERA", folder.Path("page.png").c_str(), 1);
  auto kit = platform::AcquireCameraKit();
  ASSERT_EQ(kit->Init(), TCameraResult::Ok);
  std::string name;
  ASSERT_EQ(kit->GetDeviceName(0, &name), TCameraResult::Ok);
  EXPECT_EQ(name, folder.Path("page.png"));

  // A name that is not there falls back to the webcams.
  setenv("ZEPHRANE_CAMERA", folder.Path("gone").c_str(), 1);
  kit = platform::AcquireCameraKit();
  // The machine may have webcams or none, so the result is not checked. All that is asked is that
  // no device bears the name of the missing path.
  kit->Init();
  int32_t count = 0;
  kit->GetDeviceCount(&count);
  for (int32_t i = 0; i < count; ++i) {
    kit->GetDeviceName(i, &name);
    EXPECT_NE(name, folder.Path("gone"));
  }

  // The variable belongs to the whole process, so later tests would see a change left here. One
  // that was unset is removed, not set to an empty string; previous serves only as a flag by now.
  if (previous != nullptr) {
    setenv("ZEPHRANE_CAMERA", saved.c_str(), 1);
  } else {
    unsetenv("ZEPHRANE_CAMERA");
  }
}

}  // namespace
