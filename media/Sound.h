#pragma once
// Sound: effects and songs as resources, the playable channels game objects
// hold, and the one sound manager with the per-file settings of "sounds.xml",
// the registry of live channels and the 3D listener.
//
// A sound file is a TResSound (kind "Sound", no version word): a name holding
// ".ogg" becomes a stream (the songs: one channel shared by every player of
// the file), anything else a sample that up to 16 channels play at once.
// How a file plays (loop, volume, 3D and its audible distance) comes from
// "sounds.xml", read once when audio opens.
//
// Code that starts, pauses, tests or stops a channel beyond what TSoundChannel
// offers, or sets the global sample and stream volumes (0..10000) and the 3D
// roll-off, calls platform/Audio.h with the channel's handle.
//
// Game thread only.
#include "core/Matrix.h"
#include "core/NamedArray.h"
#include "core/RefCount.h"
#include "core/Resource.h"
#include "core/Vector.h"

struct TSoundSettings {
  bool loop = false;
  float maxDistance = 20.0f;  // the file's radius × 100
  float volume = 1.0f;
  bool threed = false;
};

class TResSound : public TResBase {
 public:
  TResSound() = default;
  ~TResSound() override;

  // Opens the file named by the reader (the stream itself is not read) as a
  // stream or a sample, as its settings say. A file that cannot be opened
  // leaves both handles 0: channels of it play nothing.
  void Load(TFileReader& reader) override;
  void Unload() override {}

  bool IsStream() const { return stream != 0; }
  const TSoundSettings& GetSettings() const { return settings; }

  uint32 sample = 0;  // 0 when none
  uint32 stream = 0;  // 0 when none
  // The file's settings as they were when it loaded; a copy, so a sound that
  // outlives a second reading of "sounds.xml" keeps valid settings.
  TSoundSettings settings;
};

class TSoundChannel;

class TSoundManager {
 public:
  static constexpr int32 kMaxChannels = 200;
  static constexpr int32 kMaxPlaybacks = 16;
  static constexpr float kRolloff = 0.5f;

  static TSoundManager& Instance();

  // Opens audio on the default output (or the named device; the listening
  // tests ask for the loopback device) and reads "sounds.xml". When no device
  // opens the game goes on silent; that is logged here, once.
  void Init(const char* deviceName = nullptr, bool loopback = false);
  // Closes audio and empties the settings ("Closing Audio"; the destructor
  // does the same).
  void Close();

  // Init has run, whether or not a device opened.
  bool IsAudioOpen() const { return m_audioOpen; }
  // A device is playing what the game sends.
  bool IsDeviceOpen() const { return m_deviceOpen; }

  // The settings of the file name after the last "\\" or "/" of path, matched
  // exactly (letter case counts); the defaults when it has no entry.
  const TSoundSettings& GetSettings(const char* path) const;
  const TSoundSettings& GetDefaultSettings() const { return m_defaults; }

  // Moves the listener to the camera: position row 3, front row 2, top row 1,
  // with the velocity since the last call in units per millisecond.
  void UpdateListener(const TMatrix& camera);

  // The registry of live channels, kept by the channels themselves. Adding
  // beyond kMaxChannels sets the check flag and leaves the channel out;
  // removing one that is not there sets the check flag. The last channel
  // takes the place of a removed one.
  bool AddChannel(TSoundChannel* channel);
  void RemoveChannel(TSoundChannel* channel);
  int32 GetChannelCount() const { return m_channelCount; }
  TSoundChannel* GetChannel(int32 index) const;

 private:
  TSoundManager();
  ~TSoundManager();
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  void ReadSettings();

  TNamedArray<TSoundSettings> m_settings;
  TSoundSettings m_defaults;
  bool m_audioOpen = false;
  bool m_deviceOpen = false;
  TVec3 m_listenerPosition;
  uint64 m_listenerTime = 0;
  TSoundChannel* m_channels[kMaxChannels] = {};
  int32 m_channelCount = 0;
};

// A playable instance of a sound with its own 3D position. Game objects hold
// them as members; while one exists it is registered with the manager.
class TSoundChannel {
 public:
  TSoundChannel();
  ~TSoundChannel();
  TSoundChannel(const TSoundChannel&) = delete;
  TSoundChannel& operator=(const TSoundChannel&) = delete;

  // Stops the channel when it is playing (a paused one is left paused and
  // forgotten), takes the new sound and forgets the handle.
  void SetSound(const TRefPtr<TResSound>& newSound);
  // Applies `position` to the playing sound; set the position first.
  void Set3DPosition();
  // Plays the sound at its settings' volume × factor: a sample channel
  // restarts (one sound at a time), a paused channel resumes. The first play
  // takes a channel of the sample, or the stream's one channel.
  void Play(float volumeFactor = 1.0f);

  uint32 handle = 0;  // 0 until the first play
  TRefPtr<TResSound> sound;
  TVec3 position;
};
