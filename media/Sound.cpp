/*
 * Loads sound files as streams or samples and plays them through channels on top of platform
 * audio. Init reads the per-file settings, and a sound copies its own from the manager as it
 * loads, so Init has to run before the first sound is loaded or that sound keeps the defaults. A
 * channel registers itself with the manager for its lifetime, holds a reference to its sound and
 * gets a platform handle only at its first Play.
 */
#include "media/Sound.h"

#include <cstring>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Xml.h"
#include "platform/Audio.h"
#include "platform/Clock.h"

namespace {

platform::TAudioVec ToAudio(const TVec3& v) { return platform::TAudioVec{v.x, v.y, v.z}; }

}  // namespace

// ---- resource -------------------------------------------------------------------

TResSound::~TResSound() {
  // Load fills at most one of the two handles, and 0 marks the one that was not created.
  if (sample != 0) {
    platform::AudioFreeSample(sample);
  }
  if (stream != 0) {
    platform::AudioFreeStream(stream);
  }
}

void TResSound::Load(TFileReader& reader) {
  const TString& path = reader.GetFileName();
  // Looked up before anything is opened, because looping is fixed when the stream or sample is
  // created.
  settings = TSoundManager::Instance().GetSettings(path.CStr());
  const TString file = NativePath(path);
  // The name decides, with its letter case: "Song.ogg" streams, "song.OGG"
  // is handed to the sample loader (which cannot read it).
  if (path.Length() > 3 && path.Find(".ogg") >= 0) {
    // Of the settings only loop is handed over here; volume and 3D position are applied by the
    // channel in Play.
    stream = platform::AudioCreateStream(file.CStr(), settings.loop);
    return;
  }
  platform::TSampleOptions options;
  options.loop = settings.loop;
  options.threed = settings.threed;
  options.maxPlaybacks = TSoundManager::kMaxPlaybacks;
  platform::TSampleLoadError error = platform::TSampleLoadError::None;
  sample = platform::AudioLoadSample(file.CStr(), options, &error);
  if (error == platform::TSampleLoadError::TooLong) {
    LogPrintf("TResSound::Load: \"%s\" is longer than %lld frames (five minutes) and is not loaded as a sample",
              path.CStr(), static_cast<long long>(platform::kMaxSampleFrames));
  }
  platform::AudioSetSampleDistances(sample, 0.0f, settings.maxDistance);
}

// ---- manager --------------------------------------------------------------------

TSoundManager& TSoundManager::Instance() {
  static TSoundManager instance;
  return instance;
}

TSoundManager::TSoundManager() { TResManager::Instance().RegisterCreator<TResSound>(0, "Sound"); }

TSoundManager::~TSoundManager() { Close(); }

void TSoundManager::Init(const char* deviceName, bool loopback) {
  m_deviceOpen = platform::AudioOpen(deviceName, loopback);
  if (!m_deviceOpen) {
    LogLine("TSoundManager::Init(): No audio device could be opened; the game runs without sound.");
  }
  platform::AudioSetRolloff(kRolloff);
  m_defaults = TSoundSettings{};
  // Emptied before reading, so a second Init does not keep entries that "sounds.xml" no longer
  // has.
  m_settings.SetCount(0);
  ReadSettings();
  // Set even without a device: everything then plays nothing, quietly.
  m_audioOpen = true;
}

void TSoundManager::ReadSettings() {
  TRefPtr<TResXml> xml = TResManager::Get<TResXml>("sounds.xml");
  if (!xml) {
    return;  // reported by the resource manager; every file plays with the defaults
  }
  const TXmlNode root = xml->GetRoot();
  for (int32 i = 0; i < root.GetChildCount(); ++i) {
    const TXmlNode child = root.GetChild(i);
    if (child.IsAttribute() || std::strcmp(child.GetName(), "sound") != 0) {
      continue;
    }
    const char* file = child.GetString("file", "");
    if (file == nullptr || file[0] == '\0') {
      continue;
    }
    TSoundSettings settings;
    settings.loop = child.GetBool("loop", false);
    // A radius of 15 is stored as 1500, and an entry without one gets 2000.
    settings.maxDistance = child.GetFloat("radius", 20.0f) * 100.0f;
    settings.volume = child.GetFloat("volume", 1.0f);
    settings.threed = child.GetBool("threed", false);
    // The key must be a bare file name: GetSettings strips the folders from the path it is given,
    // so an entry such as "sfx/door.wav" would never match.
    m_settings.Set(file, settings);
  }
}

void TSoundManager::Close() {
  // The flag makes a second call harmless to the platform layer, as when the destructor runs after
  // an explicit Close.
  if (m_audioOpen) {
    platform::AudioClose();
  }
  m_audioOpen = false;
  m_deviceOpen = false;
  m_settings.SetCount(0);
}

// The reference points into the manager's own storage, which Close and Init empty, so a caller
// that keeps settings must copy them, as TResSound::Load does.
const TSoundSettings& TSoundManager::GetSettings(const char* path) const {
  const int32 index = m_settings.Find(GetFileNamePart(path).CStr());
  return index >= 0 ? m_settings[index].value : m_defaults;
}

void TSoundManager::UpdateListener(const TMatrix& camera) {
  const TVec3 position = camera.GetRow(3);
  const TVec3 front = camera.GetRow(2);
  const TVec3 top = camera.GetRow(1);
  const uint64 now = platform::Milliseconds();
  const uint64 dt = now - m_listenerTime;
  TVec3 velocity;
  // Two calls within the same millisecond give dt = 0, which must not be divided by. Otherwise a
  // move of 3 units in 20 ms gives 0.15 units per millisecond. On the first call dt is the whole
  // clock reading, since m_listenerTime starts at 0.
  if (dt != 0) {
    velocity = (position - m_listenerPosition) * (1.0f / static_cast<float>(dt));
  }
  platform::AudioSetListener(ToAudio(position), ToAudio(velocity), ToAudio(front), ToAudio(top));
  m_listenerPosition = position;
  m_listenerTime = now;
}

bool TSoundManager::AddChannel(TSoundChannel* channel) {
  if (!Check(m_channelCount < kMaxChannels)) {
    return false;
  }
  m_channels[m_channelCount++] = channel;
  return true;
}

void TSoundManager::RemoveChannel(TSoundChannel* channel) {
  for (int32 i = 0; i < m_channelCount; ++i) {
    if (m_channels[i] == channel) {
      // Filling the gap with the last entry keeps the array dense without shifting it: removing B
      // from A, B, C, D leaves A, D, C. Indices are therefore not stable across a removal.
      m_channels[i] = m_channels[--m_channelCount];
      m_channels[m_channelCount] = nullptr;
      return;
    }
  }
  g_assertFailed = 1;
}

TSoundChannel* TSoundManager::GetChannel(int32 index) const {
  if (!Check(index >= 0 && index < m_channelCount)) {
    return nullptr;
  }
  return m_channels[index];
}

// ---- channel ----------------------------------------------------------------------

TSoundChannel::TSoundChannel() { TSoundManager::Instance().AddChannel(this); }

TSoundChannel::~TSoundChannel() {
  // The channel is stopped while `sound` still holds its reference; releasing first could destroy
  // the resource and free its sample or stream under a playing channel.
  platform::AudioChannelStop(handle);
  handle = 0;
  TSoundManager::Instance().RemoveChannel(this);
  sound.Release();
}

void TSoundChannel::SetSound(const TRefPtr<TResSound>& newSound) {
  if (platform::AudioChannelActivity(handle) == platform::TAudioActivity::Playing) {
    platform::AudioChannelStop(handle);
  }
  sound = newSound;
  // The old handle belongs to the previous sound, so clearing it makes the next Play fetch one
  // from the new sound.
  handle = 0;
}

void TSoundChannel::Set3DPosition() { platform::AudioChannelSet3DPosition(handle, ToAudio(position)); }

void TSoundChannel::Play(float volumeFactor) {
  if (!sound) {
    return;
  }
  // The handle is kept between plays, so later calls reuse the same channel instead of taking
  // another of the sample's playbacks.
  if (handle == 0) {
    if (sound->stream != 0) {
      handle = sound->stream;
    } else if (sound->sample != 0) {
      handle = platform::AudioSampleGetChannel(sound->sample);
    }
  }
  const TSoundSettings& settings = sound->GetSettings();
  if (settings.threed) {
    // Position and volume are set before the start, so the sound does not begin with old values. A
    // setting of 0.5 with a factor of 0.5 plays at 0.25.
    Set3DPosition();
  }
  platform::AudioChannelSetVolume(handle, settings.volume * volumeFactor);
  platform::AudioChannelPlay(handle);
}
