// The kiosk trailer the data builder makes: small, the game's 4:3 shape, a
// few seconds long, and showing its title card once it has faded in. A sheet
// of frames is kept under the build folder for a person to look at.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Image.h"
#include "platform/Video.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTrailer = fs::path(ZEPHRANE_BUILD_DIR) / "bin" / "Data" / "trailer.webm";

// Keeps copies of the frames due at chosen times after the start.
class FrameGrabber : public platform::TVideoSink {
 public:
  bool SetFormat(const platform::TVideoFormat& format) override {
    m_format = format;
    return true;
  }
  void DeliverFrame(const uint8_t* pixels) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_latest.assign(pixels, pixels + size_t(m_format.pitch) * size_t(m_format.height));
    ++m_delivered;
  }
  // The newest frame as XRGB words, rows from the top.
  std::vector<uint32_t> Latest() {
    std::lock_guard<std::mutex> hold(m_mutex);
    std::vector<uint32_t> words(size_t(m_format.width) * size_t(m_format.height));
    for (int32_t y = 0; y < m_format.height && !m_latest.empty(); ++y) {
      const uint8_t* row = &m_latest[size_t(m_format.height - 1 - y) * size_t(m_format.pitch)];
      for (int32_t x = 0; x < m_format.width; ++x) {
        const uint8_t* p = row + x * 3;
        words[size_t(y) * size_t(m_format.width) + size_t(x)] =
            0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    }
    return words;
  }
  int Delivered() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_delivered;
  }
  const platform::TVideoFormat& Format() const { return m_format; }

 private:
  platform::TVideoFormat m_format;
  std::mutex m_mutex;
  std::vector<uint8_t> m_latest;
  int m_delivered = 0;
};

float Brightness(uint32_t word) {
  return float((word >> 16 & 0xFF) + (word >> 8 & 0xFF) + (word & 0xFF)) / 3.0f;
}

TEST(TrailerData, IsASmallFourByThreeVideoWithItsTitleShowing) {
  ASSERT_TRUE(fs::exists(kTrailer)) << kTrailer;
  EXPECT_LT(fs::file_size(kTrailer), 1024u * 1024u);

  FrameGrabber grabber;
  platform::TVideoOpenResult result = platform::TVideoOpenResult::Unreadable;
  int32_t code = 0;
  std::string error;
  std::unique_ptr<platform::TVideoPlayer> player =
      platform::TVideoPlayer::Open(kTrailer.c_str(), &grabber, &result, &code, &error);
  ASSERT_NE(player, nullptr) << error;
  EXPECT_EQ(grabber.Format().width, 640);
  EXPECT_EQ(grabber.Format().height, 480);

  // Frames a second apart from the start: the fade-in, the title, the
  // underline, the motto.
  ASSERT_TRUE(player->Run());
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::vector<uint32_t>> frames;
  for (int second = 0; second < 4; ++second) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(200 + 900 * second));
    frames.push_back(grabber.Latest());
  }
  // The video lasts about four seconds: it has ended after five.
  bool completed = false;
  while (!completed && std::chrono::steady_clock::now() < start + std::chrono::seconds(5)) {
    completed = player->TakeCompleted();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(completed);
  player->Stop();
  EXPECT_GE(grabber.Delivered(), 80);

  // The frames side by side, for a person to look at.
  std::vector<uint32_t> sheet(size_t(640) * 4 * 480);
  for (size_t i = 0; i < frames.size(); ++i) {
    for (int32_t y = 0; y < 480; ++y) {
      std::memcpy(&sheet[(size_t(y) * 4 + i) * 640], &frames[i][size_t(y) * 640], 640 * 4);
    }
  }
  const std::string png = (fs::path(ZEPHRANE_BUILD_DIR) / "trailer-frames.png").string();
  EXPECT_TRUE(platform::WritePngFile(png.c_str(), platform::TGpuFormat::XRGB8, 640 * 4, 480, sheet.data(), &error))
      << error;

  // Once faded in, the title's white letters stand in the upper middle.
  const std::vector<uint32_t>& titled = frames[3];
  int bright = 0;
  for (int32_t y = 110; y < 230; ++y) {
    for (int32_t x = 120; x < 520; ++x) {
      bright += Brightness(titled[size_t(y) * 640 + size_t(x)]) > 200.0f ? 1 : 0;
    }
  }
  EXPECT_GT(bright, 4000) << "the title should show; see " << png;
  // The first frame is still nearly black.
  float first = 0.0f;
  for (uint32_t word : frames[0]) {
    first += Brightness(word);
  }
  EXPECT_LT(first / float(frames[0].size()), 40.0f);
}

}  // namespace
