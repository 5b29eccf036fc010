// The video libraries stay out of the program until a video is made or
// opened: a start that never plays the trailer does not load them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/Video.h"
#include "support/ScratchFolder.h"

namespace {

bool VideoLibrariesLoaded() {
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find("libavcodec") != std::string::npos;
}

class TNoSink : public platform::TVideoSink {
 public:
  bool SetFormat(const platform::TVideoFormat& format) override {
    seen = format;
    return true;
  }
  void DeliverFrame(const uint8_t*) override {}
  platform::TVideoFormat seen;
};

TEST(VideoModule, TheVideoLibrariesLoadWithTheFirstVideo) {
  // No other test of this program touches a video.
  EXPECT_FALSE(VideoLibrariesLoaded()) << "linked into the program";
  testfiles::ScratchFolder folder;
  const std::string path = folder.Path("clip.webm");
  std::string error;
  std::unique_ptr<platform::TVideoWriter> writer =
      platform::TVideoWriter::Create(path.c_str(), 16, 12, 10, 100000, &error);
  ASSERT_NE(writer, nullptr) << error;
  EXPECT_TRUE(VideoLibrariesLoaded());
  const std::vector<uint8_t> frame(16 * 12 * 3, 0x80);
  ASSERT_TRUE(writer->AddFrame(frame.data(), &error)) << error;
  ASSERT_TRUE(writer->Finish(&error)) << error;

  TNoSink sink;
  platform::TVideoOpenResult result = platform::TVideoOpenResult::Unreadable;
  int32_t code = 0;
  std::unique_ptr<platform::TVideoPlayer> player =
      platform::TVideoPlayer::Open(path.c_str(), &sink, &result, &code, &error);
  ASSERT_NE(player, nullptr) << error;
  EXPECT_EQ(result, platform::TVideoOpenResult::Ok);
  EXPECT_EQ(sink.seen.width, 16);
  EXPECT_EQ(sink.seen.pitch, platform::VideoRowPitch(16));
}

}  // namespace
