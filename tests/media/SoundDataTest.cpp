// The game's own sound data: every file the game plays exists in the built
// data folder, opens, and plays as the code that uses it needs (a sound that
// something waits for must end; a loop the code stops must loop; a sound the
// code places must be 3D, and one it does not place must not be).
#include <gtest/gtest.h>

#include <string>

#include "core/Path.h"
#include "media/Sound.h"
#include "platform/Audio.h"

namespace {

struct TExpected {
  const char* file;
  bool loop;
  bool threed;
};

// Every sound file the game names, with its loop and 3D flags.
const TExpected kSounds[] = {
    {"TitleSong.ogg", true, false},        {"MenuSong.ogg", true, false},
    {"RecruitSong.ogg", true, false},      {"SongA.ogg", true, false},
    {"LevelEndSucceeded.ogg", false, false}, {"LevelEndFailed.wav", false, false},
    {"Transmit.wav", false, false},        {"Capture.wav", false, false},
    {"Print.wav", false, false},           {"MenuNav.wav", false, false},
    {"MenuSelect.wav", false, false},      {"InputChar.wav", false, false},
    {"InputBack.wav", false, false},       {"InputError.wav", false, false},
    {"DialogNextPage.wav", false, false},  {"DialogSpeech.wav", true, false},
    {"DialogSpeech2.wav", true, false},    {"DialogOpen.wav", false, false},
    {"LevelStart.wav", false, false},      {"PlayerFootstep1.wav", false, true},
    {"PlayerLand.wav", false, true},       {"PlayerAttacked.wav", false, false},
    {"JetpackStart.wav", false, true},     {"JetpackStop.wav", false, true},
    {"JetpackLoop.wav", true, true},       {"EnemySpin.wav", true, true},
    {"FairyChase.wav", false, true},       {"KillEnemy.wav", false, true},
    {"CollectStar.wav", false, false},     {"CollectButterfly.wav", false, false},
    {"ElevatorUp.wav", false, true},       {"SpaceLaser.wav", false, false},
    {"LaserStart.wav", false, false},      {"LaserLoop.wav", true, false},
    {"LaserStop.wav", false, false},       {"PlatformRaiseStart.wav", false, true},
    {"PlatformRaiseStop.wav", false, true},
};

TEST(SoundData, EveryGameSoundExistsOpensAndPlaysAsItsUsersNeed) {
  SetDataFolder(TString(ZEPHRANE_BUILD_DIR) + "/bin/Data/");
  TSoundManager::Instance().Init(nullptr, true);
  for (const TExpected& expected : kSounds) {
    SCOPED_TRACE(expected.file);
    const TSoundSettings& settings = TSoundManager::Instance().GetSettings(expected.file);
    EXPECT_EQ(settings.loop, expected.loop);
    EXPECT_EQ(settings.threed, expected.threed);
    if (expected.threed) {
      // An explicit radius, and one that reaches across a good part of the level.
      EXPECT_NE(settings.maxDistance, 2000.0f);
      EXPECT_GE(settings.maxDistance, 30.0f);
    }
    const TRefPtr<TResSound> sound = TResManager::Get<TResSound>(expected.file);
    ASSERT_TRUE(sound);
    const bool isSong = std::string(expected.file).find(".ogg") != std::string::npos;
    EXPECT_NE(isSong ? sound->stream : sound->sample, 0u);
  }
  TResManager::Instance().Flush();
  TSoundManager::Instance().Close();
  SetDataFolder("");
}

}  // namespace
