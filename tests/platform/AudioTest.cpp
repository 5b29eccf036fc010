// Listening tests: OpenAL Soft's loopback device mixes on request, and the
// tests measure what a player would hear on the left and right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "support/ToneWav.h"

namespace {

using platform::TAudioActivity;
using platform::TAudioGroup;
using platform::TAudioVec;

constexpr int kRate = testfiles::kToneRate;

struct TLevels {
  double left = 0.0;
  double right = 0.0;
  double Total() const { return left + right; }
};

// Renders the given time (feeding streams between short slices, as the
// feeding thread would in real time) and returns the RMS of each side. The
// mixer glides to new gains and positions over its first few slices; those
// are rendered but not measured.
TLevels Listen(double seconds) {
  const int slice = 1024;
  int settle = 4;
  int frames = static_cast<int>(seconds * kRate);
  std::vector<float> buffer(slice * 2);
  double sumLeft = 0.0;
  double sumRight = 0.0;
  int counted = 0;
  while (frames > 0) {
    const int n = std::min(frames, slice);
    platform::AudioFeedStreams();
    EXPECT_TRUE(platform::AudioRenderLoopback(buffer.data(), n));
    if (settle-- > 0) {
      continue;
    }
    for (int i = 0; i < n; ++i) {
      sumLeft += buffer[2 * i] * buffer[2 * i];
      sumRight += buffer[2 * i + 1] * buffer[2 * i + 1];
    }
    counted += n;
    frames -= n;
  }
  if (counted == 0) {
    return TLevels{};
  }
  return TLevels{std::sqrt(sumLeft / counted), std::sqrt(sumRight / counted)};
}

std::string SongPath(const char* name) { return std::string(ZEPHRANE_BUILD_DIR) + "/bin/Data/" + name; }

// Tests run in parallel in one folder: each writes a tone file of its own.
std::string TonePath() {
  return std::string("Tone-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::AudioOpen(nullptr, true));
    ASSERT_TRUE(testfiles::WriteToneWav(TonePath(), 2.0, 440.0));
  }
  void TearDown() override { platform::AudioClose(); }

  static void PlaceListener(TAudioVec front) {
    platform::AudioSetListener(TAudioVec{}, TAudioVec{}, front, TAudioVec{0.0f, 1.0f, 0.0f});
  }

  static uint32_t PlayTone(bool threed, TAudioVec position = {}, float volume = 1.0f) {
    platform::TSampleOptions options;
    options.threed = threed;
    options.loop = true;
    const uint32_t sample = platform::AudioLoadSample(TonePath().c_str(), options);
    EXPECT_NE(sample, 0u);
    platform::AudioSetSampleDistances(sample, 0.0f, 100.0f);
    const uint32_t channel = platform::AudioSampleGetChannel(sample);
    EXPECT_NE(channel, 0u);
    platform::AudioChannelSet3DPosition(channel, position);
    platform::AudioChannelSetVolume(channel, volume);
    EXPECT_TRUE(platform::AudioChannelPlay(channel));
    return channel;
  }
};

// Which ear hears a sound depends on where the listener faces. The game's
// frame is left-handed: facing +z, +x is to the right; facing +x, -z is.
TEST_F(AudioTest, PlacedSoundIsLouderOnTheListenersSide) {
  struct TCase {
    TAudioVec front;
    TAudioVec source;
    bool rightLouder;
  };
  const TCase cases[] = {
      {{0, 0, 1}, {10, 0, 0}, true},   {{0, 0, 1}, {-10, 0, 0}, false},
      {{1, 0, 0}, {0, 0, -10}, true},  {{1, 0, 0}, {0, 0, 10}, false},
      {{0, 0, -1}, {10, 0, 0}, false},
  };
  for (const TCase& c : cases) {
    PlaceListener(c.front);
    const uint32_t channel = PlayTone(true, c.source);
    const TLevels heard = Listen(0.2);
    platform::AudioChannelStop(channel);
    SCOPED_TRACE(testing::Message() << "front " << c.front.x << "," << c.front.z << " source " << c.source.x << ","
                                    << c.source.z);
    ASSERT_GT(heard.Total(), 0.01);
    if (c.rightLouder) {
      EXPECT_GT(heard.right, heard.left * 1.5);
    } else {
      EXPECT_GT(heard.left, heard.right * 1.5);
    }
  }
}

TEST_F(AudioTest, PlacedSoundFadesWithDistanceAndIsSilentFromItsMaximum) {
  PlaceListener({0, 0, 1});
  platform::AudioSetRolloff(0.5f);
  const uint32_t channel = PlayTone(true, {0, 0, 1});
  const double near = Listen(0.2).Total();
  platform::AudioChannelSet3DPosition(channel, {0, 0, 50});
  const double half = Listen(0.2).Total();
  platform::AudioChannelSet3DPosition(channel, {0, 0, 100});
  const double atMaximum = Listen(0.2).Total();
  // Linear roll-off 0.5: three quarters of the volume half way out.
  EXPECT_NEAR(half / near, 0.75 / 0.995, 0.05);
  EXPECT_LT(atMaximum, 1e-4);
  // Moving the listener counts like moving the sound.
  platform::AudioSetListener({0, 0, 60}, {}, {0, 0, 1}, {0, 1, 0});
  EXPECT_GT(Listen(0.2).Total(), near * 0.5);
}

TEST_F(AudioTest, VolumeGroupsScaleTheirOwnChannelsOnly) {
  const uint32_t sample = PlayTone(false);
  const double full = Listen(0.2).Total();
  ASSERT_GT(full, 0.01);
  platform::AudioSetGroupVolume(TAudioGroup::Samples, 5000);
  EXPECT_NEAR(Listen(0.2).Total() / full, 0.5, 0.03);
  platform::AudioSetGroupVolume(TAudioGroup::Streams, 0);
  EXPECT_NEAR(Listen(0.2).Total() / full, 0.5, 0.03);
  platform::AudioSetGroupVolume(TAudioGroup::Samples, 0);
  EXPECT_LT(Listen(0.2).Total(), 1e-5);
  platform::AudioChannelStop(sample);

  // A stream follows the stream group and ignores the sample group.
  const uint32_t stream = platform::AudioCreateStream(SongPath("TitleSong.ogg").c_str(), true);
  ASSERT_NE(stream, 0u);
  platform::AudioSetGroupVolume(TAudioGroup::Streams, 10000);
  ASSERT_TRUE(platform::AudioChannelPlay(stream));
  const double song = Listen(1.0).Total();
  EXPECT_GT(song, 0.005);
  platform::AudioSetGroupVolume(TAudioGroup::Streams, 0);
  EXPECT_LT(Listen(0.2).Total(), 1e-5);
  // Values outside 0..10000 are clamped.
  platform::AudioSetGroupVolume(TAudioGroup::Streams, 20000);
  EXPECT_EQ(platform::AudioGetGroupVolume(TAudioGroup::Streams), 10000);
}

TEST_F(AudioTest, LoopingStreamPlaysOnPastItsEndAndOtherStreamsStop) {
  // The fanfare lasts five seconds.
  const std::string path = SongPath("LevelEndSucceeded.ogg");
  const uint32_t looping = platform::AudioCreateStream(path.c_str(), true);
  ASSERT_NE(looping, 0u);
  ASSERT_TRUE(platform::AudioChannelPlay(looping));
  Listen(5.5);
  EXPECT_EQ(platform::AudioChannelActivity(looping), TAudioActivity::Playing);
  // The start of the song, heard again.
  EXPECT_GT(Listen(0.5).Total(), 0.005);
  platform::AudioFreeStream(looping);

  const uint32_t once = platform::AudioCreateStream(path.c_str(), false);
  ASSERT_TRUE(platform::AudioChannelPlay(once));
  Listen(5.5);
  EXPECT_EQ(platform::AudioChannelActivity(once), TAudioActivity::Stopped);
  EXPECT_LT(Listen(0.3).Total(), 1e-5);
}

TEST_F(AudioTest, PlayRestartsAndResumesPaused) {
  // Pausing a stream and playing it again resumes where it was; playing a
  // stopped or playing one starts it over.
  const uint32_t stream = platform::AudioCreateStream(SongPath("LevelEndSucceeded.ogg").c_str(), false);
  ASSERT_TRUE(platform::AudioChannelPlay(stream));
  Listen(3.0);
  ASSERT_TRUE(platform::AudioChannelPause(stream));
  EXPECT_EQ(platform::AudioChannelActivity(stream), TAudioActivity::Paused);
  Listen(1.0);
  ASSERT_TRUE(platform::AudioChannelPlay(stream));  // resumes: about two seconds left
  Listen(2.5);
  EXPECT_EQ(platform::AudioChannelActivity(stream), TAudioActivity::Stopped);

  ASSERT_TRUE(platform::AudioChannelPlay(stream));  // from the start again: five seconds
  Listen(3.0);
  ASSERT_TRUE(platform::AudioChannelPlay(stream));  // restarts while playing
  Listen(3.0);
  EXPECT_EQ(platform::AudioChannelActivity(stream), TAudioActivity::Playing);
}

TEST_F(AudioTest, FullSampleGivesTheMostDistantOrQuietestPlaybackAway) {
  platform::TSampleOptions placed;
  placed.threed = true;
  placed.loop = true;
  const uint32_t sample = platform::AudioLoadSample(TonePath().c_str(), placed);
  platform::AudioSetSampleDistances(sample, 0.0f, 1000.0f);
  std::vector<uint32_t> channels;
  for (int i = 0; i < 16; ++i) {
    const uint32_t channel = platform::AudioSampleGetChannel(sample);
    ASSERT_NE(channel, 0u);
    // Playback 5 is the farthest from the listener at the origin.
    platform::AudioChannelSet3DPosition(channel, TAudioVec{i == 5 ? 90.0f : static_cast<float>(i), 0.0f, 0.0f});
    platform::AudioChannelPlay(channel);
    channels.push_back(channel);
  }
  const uint32_t seventeenth = platform::AudioSampleGetChannel(sample);
  ASSERT_NE(seventeenth, 0u);
  EXPECT_EQ(platform::AudioChannelActivity(channels[5]), TAudioActivity::Stopped);
  EXPECT_FALSE(platform::AudioChannelPlay(channels[5]));  // its handle is gone
  for (int i = 0; i < 16; ++i) {
    if (i != 5) {
      EXPECT_EQ(platform::AudioChannelActivity(channels[static_cast<size_t>(i)]), TAudioActivity::Playing) << i;
    }
  }

  platform::TSampleOptions flat;
  flat.loop = true;
  const uint32_t flatSample = platform::AudioLoadSample(TonePath().c_str(), flat);
  channels.clear();
  for (int i = 0; i < 16; ++i) {
    const uint32_t channel = platform::AudioSampleGetChannel(flatSample);
    platform::AudioChannelSetVolume(channel, i == 9 ? 0.1f : 0.8f);
    platform::AudioChannelPlay(channel);
    channels.push_back(channel);
  }
  // A playback that has ended frees its place before anything is taken over.
  platform::AudioChannelStop(channels[3]);
  const uint32_t reused = platform::AudioSampleGetChannel(flatSample);
  EXPECT_EQ(platform::AudioChannelActivity(channels[9]), TAudioActivity::Playing);
  platform::AudioChannelPlay(reused);
  platform::AudioSampleGetChannel(flatSample);
  EXPECT_EQ(platform::AudioChannelActivity(channels[9]), TAudioActivity::Stopped);
}

// Game objects keep the channel they got on their first play and play it
// again later (two menus' hover sound, two fairies' chase sound): a new
// channel of the same sample must not take the place of an idle one while
// the sample has places no channel was ever given.
TEST_F(AudioTest, IdleChannelKeepsItsPlaceWhileOthersAreFree) {
  const uint32_t sample = platform::AudioLoadSample(TonePath().c_str(), platform::TSampleOptions{});
  ASSERT_NE(sample, 0u);
  const uint32_t first = platform::AudioSampleGetChannel(sample);
  ASSERT_TRUE(platform::AudioChannelPlay(first));
  ASSERT_TRUE(platform::AudioChannelStop(first));  // played and done, as a short effect would be
  const uint32_t second = platform::AudioSampleGetChannel(sample);
  ASSERT_NE(second, 0u);
  EXPECT_TRUE(platform::AudioChannelPlay(first));
  EXPECT_EQ(platform::AudioChannelActivity(first), TAudioActivity::Playing);
  EXPECT_TRUE(platform::AudioChannelPlay(second));
  EXPECT_EQ(platform::AudioChannelActivity(first), TAudioActivity::Playing);
}

TEST(AudioWithoutDevice, StaysSilentAndHandsOutNoHandles) {
  ASSERT_FALSE(platform::AudioOpen("no such output device"));
  EXPECT_FALSE(platform::AudioIsOpen());
  EXPECT_EQ(platform::AudioLoadSample(TonePath().c_str(), platform::TSampleOptions{}), 0u);
  EXPECT_EQ(platform::AudioCreateStream(SongPath("TitleSong.ogg").c_str(), true), 0u);
  EXPECT_EQ(platform::AudioSampleGetChannel(0), 0u);
  EXPECT_FALSE(platform::AudioChannelPlay(0));
  EXPECT_EQ(platform::AudioChannelActivity(0), TAudioActivity::Stopped);
  float buffer[8];
  EXPECT_FALSE(platform::AudioRenderLoopback(buffer, 4));
  platform::AudioClose();
}

TEST(AudioFiles, DamagedFilesGiveNoHandle) {
  ASSERT_TRUE(platform::AudioOpen(nullptr, true));
  FILE* f = std::fopen("Damaged.wav", "wb");
  std::fputs("RIFF\x10\0\0\0WAVEjunk", f);
  std::fclose(f);
  f = std::fopen("Damaged.ogg", "wb");
  std::fputs("OggS but not really", f);
  std::fclose(f);
  EXPECT_EQ(platform::AudioLoadSample("Damaged.wav", platform::TSampleOptions{}), 0u);
  EXPECT_EQ(platform::AudioLoadSample("Missing.wav", platform::TSampleOptions{}), 0u);
  EXPECT_EQ(platform::AudioCreateStream("Damaged.ogg", false), 0u);
  EXPECT_EQ(platform::AudioCreateStream("Missing.ogg", false), 0u);
  platform::AudioClose();
}

}  // namespace
