// Sound resources, channels and the sound manager, heard through OpenAL
// Soft's loopback device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "media/Sound.h"
#include "platform/Audio.h"
#include "support/ScratchLog.h"
#include "support/ToneWav.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = testfiles::kToneRate;

// Tests run in parallel in one folder: each gets a data folder of its own.
std::string DataFolder() {
  return std::string("SoundData-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
}

struct TLevels {
  double left = 0.0;
  double right = 0.0;
};

TLevels Listen(double seconds) {
  const int slice = 1024;
  std::vector<float> buffer(slice * 2);
  double l = 0.0;
  double r = 0.0;
  int counted = 0;
  for (int settle = 0; settle < 4; ++settle) {
    platform::AudioFeedStreams();
    platform::AudioRenderLoopback(buffer.data(), slice);
  }
  for (int frames = static_cast<int>(seconds * kRate); frames > 0; frames -= slice) {
    const int n = std::min(frames, slice);
    platform::AudioFeedStreams();
    platform::AudioRenderLoopback(buffer.data(), n);
    for (int i = 0; i < n; ++i) {
      l += buffer[2 * i] * buffer[2 * i];
      r += buffer[2 * i + 1] * buffer[2 * i + 1];
    }
    counted += n;
  }
  return TLevels{std::sqrt(l / counted), std::sqrt(r / counted)};
}

const char* kSoundsXml = R"(<?xml version="1.0" ?>
<sounds>
  <sound file="Step.wav" loop="true" radius="30" volume="0.5" threed="TRUE" />
  <sound file="Placed.wav" threed="1" radius="0.5" />
  <sound><file>Child.wav</file><loop>1</loop><volume>0.25</volume></sound>
  <sound file="NoRadius.wav" threed="true" />
  <sound file="BadNumbers.wav" radius="far" volume="loud" />
  <sound file="Replaced.wav" volume="0.1" />
  <sound file="Replaced.wav" volume="0.9" />
  <sound file="" volume="0.3" />
  <music file="Music.wav" loop="true" />
  <sound file="Song.ogg" loop="true" />
  <sound file="Once.ogg" />
</sounds>
)";

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = DataFolder();
    fs::create_directories(folder);
    std::ofstream(folder + "sounds.xml") << kSoundsXml;
    for (const char* name : {"Step.wav", "Placed.wav", "Flat.wav", "step.wav"}) {
      testfiles::WriteToneWav(folder + name, 1.0);
    }
    const fs::path song = fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/LevelEndSucceeded.ogg";  // five seconds
    for (const char* name : {"Song.ogg", "Once.ogg", "song.OGG"}) {
      fs::copy_file(song, fs::path(folder) / name, fs::copy_options::overwrite_existing);
    }
    SetDataFolder(folder.c_str());
    TSoundManager::Instance().Init(nullptr, true);
    ASSERT_TRUE(TSoundManager::Instance().IsDeviceOpen());
  }

  void TearDown() override {
    TResManager::Instance().Flush();
    TSoundManager::Instance().Close();
    SetDataFolder("");
  }

  static TRefPtr<TResSound> Sound(const char* name) { return TResManager::Get<TResSound>(name); }
  static const TSoundSettings& Settings(const char* path) { return TSoundManager::Instance().GetSettings(path); }
};

TEST_F(SoundTest, SettingsAreFoundByFileNameWithoutFolder) {
  struct TCase {
    const char* path;
    bool loop;
    float maxDistance;
    float volume;
    bool threed;
  };
  const TCase cases[] = {
      {"Step.wav", true, 3000.0f, 0.5f, true},
      {"sfx/Step.wav", true, 3000.0f, 0.5f, true},
      {"c:\\game\\Data\\sfx\\Step.wav", true, 3000.0f, 0.5f, true},
      {"sfx/step.wav", false, 20.0f, 1.0f, false},  // letter case counts
      {"Child.wav", true, 2000.0f, 0.25f, false},   // keys as child elements; no radius gives 20 × 100
      {"NoRadius.wav", false, 2000.0f, 1.0f, true},
      {"BadNumbers.wav", false, 2000.0f, 1.0f, false},  // numbers that do not convert keep their defaults
      {"Replaced.wav", false, 2000.0f, 0.9f, false},    // a later entry replaces an earlier one
      {"Music.wav", false, 20.0f, 1.0f, false},         // only "sound" elements count
      {"", false, 20.0f, 1.0f, false},
      {"Unknown.wav", false, 20.0f, 1.0f, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    const TSoundSettings& s = Settings(c.path);
    EXPECT_EQ(s.loop, c.loop);
    EXPECT_FLOAT_EQ(s.maxDistance, c.maxDistance);
    EXPECT_FLOAT_EQ(s.volume, c.volume);
    EXPECT_EQ(s.threed, c.threed);
  }
}

TEST_F(SoundTest, OggInTheNameMakesAStreamElseASample) {
  {
    // Resource names ignore letter case, so each spelling gets a fresh cache.
    const TRefPtr<TResSound> upper = Sound("song.OGG");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->stream, 0u);
  }
  TResManager::Instance().Flush();
  const TRefPtr<TResSound> song = Sound("Song.ogg");
  ASSERT_TRUE(song);
  EXPECT_NE(song->stream, 0u);
  EXPECT_EQ(song->sample, 0u);
  const TRefPtr<TResSound> step = Sound("Step.wav");
  ASSERT_TRUE(step);
  EXPECT_NE(step->sample, 0u);
  EXPECT_TRUE(step->GetSettings().threed);
  float minDistance = -1.0f;
  float maxDistance = -1.0f;
  ASSERT_TRUE(platform::AudioGetSampleDistances(step->sample, &minDistance, &maxDistance));
  EXPECT_EQ(minDistance, 0.0f);
  EXPECT_EQ(maxDistance, 3000.0f);
}

TEST_F(SoundTest, DamagedFilePlaysNothing) {
  std::ofstream(DataFolder() + "Broken.wav") << "RIFF? not at all";
  const TRefPtr<TResSound> broken = Sound("Broken.wav");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->sample, 0u);
  EXPECT_EQ(broken->stream, 0u);
  TSoundChannel channel;
  channel.SetSound(broken);
  channel.Play();
  EXPECT_EQ(channel.handle, 0u);
}

// The smallest FLAC file libsndfile opens: the stream marker and the stream
// information block, claiming the given number of frames of mono 16-bit
// sound at 44100 Hz (the field holds 36 bits).
std::string FlacHeader(uint64_t frames) {
  std::string bytes = "fLaC";
  bytes += std::string("\x80\x00\x00\x22", 4);      // last block, stream information, 34 bytes
  bytes += std::string("\x10\x00\x10\x00", 4);      // block sizes 4096..4096
  bytes += std::string(6, '\0');                       // frame sizes unknown
  const uint64_t packed = (uint64_t(44100) << 44) | (uint64_t(0) << 41) | (uint64_t(15) << 36) | (frames & ((uint64_t(1) << 36) - 1));
  for (int shift = 56; shift >= 0; shift -= 8) {
    bytes += char((packed >> shift) & 0xff);
  }
  bytes += std::string(16, '\0');  // no checksum
  return bytes;
}

// 8-bit mono WAV of silence, frames long.
std::string SilentWav8(uint32_t frames) {
  std::string bytes = "RIFF";
  auto u32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
  u32(36 + frames);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(8000);
  u16(1);
  u16(8);
  bytes += "data";
  u32(frames);
  bytes.append(frames, char(0x80));
  return bytes;
}

TEST_F(SoundTest, OverlongSampleIsRefusedWithALogLine) {
  // A header claiming 2^36 frames used to be believed and allocated in one
  // go; a file that really holds more than five minutes is decoded only up
  // to the bound. Both are refused with the file named in the log.
  testfiles::ScratchLog log;
  std::ofstream(DataFolder() + "Claims.wav", std::ios::binary) << FlacHeader(uint64_t(1) << 35);
  std::ofstream(DataFolder() + "Long.wav", std::ios::binary) << SilentWav8(uint32_t(platform::kMaxSampleFrames + 1));
  std::ofstream(DataFolder() + "Bounded.wav", std::ios::binary) << SilentWav8(8000);
  for (const char* name : {"Claims.wav", "Long.wav"}) {
    const TRefPtr<TResSound> sound = Sound(name);
    ASSERT_TRUE(sound) << name;
    EXPECT_EQ(sound->sample, 0u) << name;
    EXPECT_EQ(log.Count(std::string(name) + "\" is longer than 14400000 frames"), 1) << name;
  }
  fs::remove(DataFolder() + "Long.wav");
  EXPECT_NE(Sound("Bounded.wav")->sample, 0u);
  EXPECT_EQ(log.Count("is longer than"), 2);
}

TEST_F(SoundTest, ChannelsRegisterUpToTwoHundred) {
  TSoundManager& manager = TSoundManager::Instance();
  const int32 before = manager.GetChannelCount();
  std::vector<std::unique_ptr<TSoundChannel>> channels;
  for (int i = before; i < TSoundManager::kMaxChannels; ++i) {
    channels.push_back(std::make_unique<TSoundChannel>());
  }
  EXPECT_EQ(manager.GetChannelCount(), TSoundManager::kMaxChannels);
  g_assertFailed = 0;
  {
    TSoundChannel extra;  // the 201st: plays, but is not registered
    EXPECT_EQ(static_cast<int>(g_assertFailed), 1);
    EXPECT_EQ(manager.GetChannelCount(), TSoundManager::kMaxChannels);
    extra.SetSound(Sound("Flat.wav"));
    extra.Play();
    EXPECT_EQ(platform::AudioChannelActivity(extra.handle), platform::TAudioActivity::Playing);
  }
  // Removing one moves the last registered channel into its place.
  TSoundChannel* last = channels.back().get();
  TSoundChannel* third = channels[2].get();
  channels.erase(channels.begin() + 2);
  EXPECT_EQ(manager.GetChannelCount(), TSoundManager::kMaxChannels - 1);
  EXPECT_EQ(manager.GetChannel(before + 2), last);
  for (int32 i = 0; i < manager.GetChannelCount(); ++i) {
    EXPECT_NE(manager.GetChannel(i), third);
  }
  channels.clear();
  EXPECT_EQ(manager.GetChannelCount(), before);
}

TEST_F(SoundTest, PlayRestartsAndSetSoundStopsOnlyAPlayingChannel) {
  TSoundChannel channel;
  channel.SetSound(Sound("Once.ogg"));
  channel.Play();
  const uint32 stream = channel.handle;
  ASSERT_NE(stream, 0u);
  Listen(3.0);
  channel.Play();  // restarts: five seconds from here
  Listen(3.0);
  EXPECT_EQ(platform::AudioChannelActivity(stream), platform::TAudioActivity::Playing);
  platform::AudioChannelPause(stream);
  channel.Play();  // resumes: two seconds left
  Listen(2.5);
  EXPECT_EQ(platform::AudioChannelActivity(stream), platform::TAudioActivity::Stopped);

  // A paused channel is forgotten, not stopped.
  channel.Play();
  platform::AudioChannelPause(stream);
  channel.SetSound(Sound("Flat.wav"));
  EXPECT_EQ(channel.handle, 0u);
  EXPECT_EQ(platform::AudioChannelActivity(stream), platform::TAudioActivity::Paused);
  // A playing one is stopped.
  channel.Play();
  const uint32 sample = channel.handle;
  ASSERT_EQ(platform::AudioChannelActivity(sample), platform::TAudioActivity::Playing);
  channel.SetSound(Sound("Step.wav"));
  EXPECT_EQ(platform::AudioChannelActivity(sample), platform::TAudioActivity::Stopped);
  // The channel's destructor stops what it plays.
  platform::AudioChannelStop(stream);
}

TEST_F(SoundTest, StreamSharedByChannelsAndLoopingAsConfigured) {
  TSoundChannel first;
  TSoundChannel second;
  first.SetSound(Sound("Song.ogg"));
  second.SetSound(Sound("Song.ogg"));
  first.Play();
  second.Play();
  EXPECT_EQ(first.handle, second.handle);
  Listen(5.5);
  EXPECT_EQ(platform::AudioChannelActivity(first.handle), platform::TAudioActivity::Playing);
  const TLevels heard = Listen(0.5);
  EXPECT_GT(heard.left + heard.right, 0.005);
}

// The level hands the camera to the listener: a camera looking along +x has
// -z on its right.
TEST_F(SoundTest, ListenerFollowsTheCameraOrientation) {
  TMatrix camera;
  camera.SetRow(0, TVec3{0, 0, -1});  // right
  camera.SetRow(1, TVec3{0, 1, 0});   // top
  camera.SetRow(2, TVec3{1, 0, 0});   // front
  camera.SetRow(3, TVec3{5, 0, 5});   // position
  camera.m[3][3] = 1.0f;
  TSoundManager::Instance().UpdateListener(camera);

  TSoundChannel channel;
  channel.SetSound(Sound("Placed.wav"));  // audible to 50 units
  channel.position = TVec3{5, 0, -5};     // ten units to the camera's right
  channel.Play();
  TLevels heard = Listen(0.2);
  EXPECT_GT(heard.right, heard.left * 1.5);

  channel.position = TVec3{5, 0, 15};  // now on its left
  channel.Set3DPosition();
  heard = Listen(0.2);
  EXPECT_GT(heard.left, heard.right * 1.5);

  channel.position = TVec3{5, 0, 60};  // beyond the sound's radius
  channel.Set3DPosition();
  heard = Listen(0.2);
  EXPECT_LT(heard.left + heard.right, 1e-4);
}

TEST(SoundWithoutDevice, RunsSilentAndSaysSoOnce) {
  const testfiles::ScratchLog log;
  ASSERT_TRUE(log.IsOpen());
  SetErrorSink([](const char*, const char*) {});
  TSoundManager::Instance().Init("no such output device");
  EXPECT_TRUE(TSoundManager::Instance().IsAudioOpen());
  EXPECT_FALSE(TSoundManager::Instance().IsDeviceOpen());
  {
    TSoundChannel channel;
    channel.SetSound(TResManager::Get<TResSound>("Missing.wav"));
    for (int i = 0; i < 3; ++i) {
      channel.Play();
    }
    TSoundManager::Instance().UpdateListener(g_identityMatrix);
  }
  TResManager::Instance().Flush();
  TSoundManager::Instance().Close();
  SetErrorSink(nullptr);
  const std::string all = log.Text();
  const std::string line = "No audio device could be opened";
  const size_t first = all.find(line);
  ASSERT_NE(first, std::string::npos) << all;
  EXPECT_EQ(all.find(line, first + 1), std::string::npos);
}

}  // namespace
