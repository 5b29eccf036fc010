/*
 * Plays sounds through OpenAL behind integer handles: samples decoded whole into one buffer, and
 * Ogg Vorbis streams decoded piece by piece. A single state object, guarded by a recursive lock,
 * holds the device, the sounds and the table that leads from sample channels to playbacks.
 * AudioSampleGetChannel hands out a place in a sample's fixed pool, while a stream's handle is
 * also its channel; FindChannel resolves both kinds for the channel calls. A feeder thread refills
 * the streams through AudioFeedStreams. AudioOpen must succeed before sounds can be loaded, and
 * AudioClose joins the feeder before it frees them all.
 */
#include "platform/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Stream buffering: four buffers of 4096 frames hold about a third of a
// second at 44100 Hz, far more than the feeding thread's period.
constexpr int kStreamBuffers = 4;
constexpr int kStreamBufferFrames = 4096;
constexpr int kFeedPeriodMs = 10;
// Upper bound on the playbacks of one sample, each of which can come to own an OpenAL source.
constexpr int kMaxPlaybacksLimit = 64;

// One place in a sample's pool. Its source is made when the place is first handed out and then
// stays with it, while the handle, volume and position change with each new owner.
struct TPlayback {
  ALuint source = 0;
  uint32_t handle = 0;  // the channel handle now owning this playback, 0 when free
  float volume = 1.0f;
  TAudioVec position;
};

// All playbacks share the one buffer. The playbacks vector gets its size at loading and keeps it,
// which is what makes the indices in TChannelRef valid.
struct TSample {
  ALuint buffer = 0;
  TSampleOptions options;
  float minDistance = 0.0f;
  float maxDistance = 20.0f;
  std::vector<TPlayback> playbacks;
};

// Held through a unique_ptr in the state, so the OggVorbis_File stays at one address from opening
// until ov_clear.
struct TStream {
  OggVorbis_File file{};
  bool fileOpen = false;
  bool loop = false;
  ALenum format = AL_FORMAT_MONO16;
  long rate = 44100;
  int channels = 1;
  ALuint source = 0;
  ALuint buffers[kStreamBuffers] = {};
  bool playing = false;  // started and not yet run out (paused counts as playing)
  bool decoderDone = false;  // end of file reached without looping
  std::vector<char> pcm;     // one buffer's decoded bytes, reused by every refill
  float volume = 1.0f;
};

// Where a sample channel handle points.
struct TChannelRef {
  uint32_t sample = 0;
  int32_t playback = 0;
};

using TLoopbackOpen = ALCdevice*(ALC_APIENTRY*)(const ALCchar*);
using TLoopbackRender = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

// The lock guards the device, the tables and the settings. It is recursive because AudioOpen calls
// AudioSetListener while already holding it. The feeder's stop flag has a mutex of its own, so the
// feeder can sleep without holding up the audio calls.
struct TAudioState {
  std::recursive_mutex lock;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  TLoopbackRender render = nullptr;
  float rolloff = 1.0f;
  // Samples first, then streams, each from 0 to 10000, where 10000 is a gain of 1.
  int32_t groupVolume[2] = {10000, 10000};
  TAudioVec listenerPosition;
  // One counter serves samples, streams and sample channels, so FindChannel can look a number up
  // in one table after the other.
  uint32_t nextHandle = 1;
  std::map<uint32_t, TSample> samples;
  std::map<uint32_t, std::unique_ptr<TStream>> streams;
  std::map<uint32_t, TChannelRef> sampleChannels;

  std::thread feeder;
  std::mutex feederLock;
  std::condition_variable feederWake;
  bool feederStop = false;
};

// Never destroyed: sounds and the sound manager may be torn down at exit after
// any other static, and must still find the state to free themselves in.
TAudioState& State() {
  static TAudioState* state = new TAudioState;
  return *state;
}

// OpenAL is right-handed with z pointing back toward the listener; the game's
// frame is left-handed with z forward, so z changes sign.
void ToAl(const TAudioVec& v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

float Distance(const TAudioVec& a, const TAudioVec& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int32_t& GroupVolume(TAudioGroup group) { return State().groupVolume[group == TAudioGroup::Samples ? 0 : 1]; }

float GroupGain(TAudioGroup group) { return static_cast<float>(GroupVolume(group)) / 10000.0f; }

// 0 stands for "no handle" throughout, so it is skipped when the counter wraps: after 0xFFFFFFFF
// comes 1.
uint32_t NewHandle() {
  TAudioState& s = State();
  uint32_t handle = s.nextHandle++;
  if (handle == 0) {
    handle = s.nextHandle++;
  }
  return handle;
}

// The gain of a sample playback: its volume in its group, and nothing at all
// for a 3D sound at or beyond its maximum distance.
void ApplyPlaybackGain(const TSample& sample, const TPlayback& playback) {
  // A place that was never handed out has no source yet; there is nothing to set.
  if (playback.source == 0) {
    return;
  }
  // A volume of 0.5 in a group set to 5000 gives 0.5 × 0.5 = 0.25.
  float gain = playback.volume * GroupGain(TAudioGroup::Samples);
  // The clamped distance model alone does not silence a far sound when the rolloff is below 1:
  // with 0.5, half the gain is left at the maximum distance and everywhere beyond it. Hence the
  // explicit cut.
  if (sample.options.threed && Distance(playback.position, State().listenerPosition) >= sample.maxDistance) {
    gain = 0.0f;
  }
  alSourcef(playback.source, AL_GAIN, std::max(gain, 0.0f));
}

// A flat sound: heard at the listener whatever the listener does.
void PlaceAtListener(ALuint source) {
  const ALfloat origin[3] = {0.0f, 0.0f, 0.0f};
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcefv(source, AL_POSITION, origin);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
}

// Sets everything that depends on where the sound is. It ends with the gain because the cut at the
// maximum distance depends on the position and distances too.
void ApplyPlaybackPlacement(const TSample& sample, const TPlayback& playback) {
  if (playback.source == 0) {
    return;
  }
  if (sample.options.threed) {
    ALfloat p[3];
    ToAl(playback.position, p);
    alSourcei(playback.source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcefv(playback.source, AL_POSITION, p);
    alSourcef(playback.source, AL_REFERENCE_DISTANCE, sample.minDistance);
    alSourcef(playback.source, AL_MAX_DISTANCE, sample.maxDistance);
    alSourcef(playback.source, AL_ROLLOFF_FACTOR, State().rolloff);
  } else {
    PlaceAtListener(playback.source);
  }
  ApplyPlaybackGain(sample, playback);
}

void ApplyStreamGain(const TStream& stream) {
  alSourcef(stream.source, AL_GAIN, std::max(stream.volume * GroupGain(TAudioGroup::Streams), 0.0f));
}

// Source 0, meaning none made yet, reads as stopped.
ALint SourceState(ALuint source) {
  ALint state = AL_STOPPED;
  if (source != 0) {
    alGetSourcei(source, AL_SOURCE_STATE, &state);
  }
  return state;
}

// A paused playback counts as busy, so its place is not handed on as if it were idle. A place
// without an owner is not busy whatever its source does.
bool PlaybackBusy(const TPlayback& playback) {
  const ALint state = SourceState(playback.source);
  return playback.handle != 0 && (state == AL_PLAYING || state == AL_PAUSED);
}

// ---- streams --------------------------------------------------------------

// Decodes up to one buffer of the stream into its pcm; wraps to the start
// when looping. Returns the number of bytes written.
long DecodeChunk(TStream& stream) {
  // Two bytes per 16-bit value: a stereo stream asks for 4096 × 2 × 2 = 16384 bytes.
  const long wanted = static_cast<long>(kStreamBufferFrames) * stream.channels * 2;
  std::vector<char>& pcm = stream.pcm;
  pcm.resize(static_cast<size_t>(wanted));
  long filled = 0;
  bool wrapped = false;
  while (filled < wanted && !stream.decoderDone) {
    int section = 0;
    // Asks for little-endian, 16-bit, signed values. ov_read may give far less than requested,
    // which is why the loop goes on until the buffer is full.
    const long got = ov_read(&stream.file, pcm.data() + filled, static_cast<int>(wanted - filled), 0, 2, 1, &section);
    if (got > 0) {
      filled += got;
      // Real audio re-arms the wrap, so a looping file shorter than one buffer can be repeated
      // several times within it.
      wrapped = false;
      continue;
    }
    // End of file (0) or a damaged packet (< 0): either ends this pass.
    if (stream.loop && !wrapped && ov_pcm_seek(&stream.file, 0) == 0) {
      wrapped = true;  // a second empty read right after wrapping means the file has no audio
      continue;
    }
    // Once set, further calls decode nothing and return 0 until RestartStream clears it.
    stream.decoderDone = true;
  }
  return filled;
}

// Returns false and leaves the buffer off the queue when nothing was decoded. The last piece of a
// file is queued at its real, shorter length.
bool QueueChunk(TStream& stream, ALuint buffer) {
  const long bytes = DecodeChunk(stream);
  if (bytes <= 0) {
    return false;
  }
  alBufferData(buffer, stream.format, stream.pcm.data(), static_cast<ALsizei>(bytes),
               static_cast<ALsizei>(stream.rate));
  alSourceQueueBuffers(stream.source, 1, &buffer);
  return true;
}

// The stop has to come first: OpenAL refuses to change the buffer of a playing or paused source.
// Setting buffer 0 then drops the whole queue, which frees the stream's buffers for refilling or
// deletion.
void UnqueueAll(TStream& stream) {
  alSourceStop(stream.source);
  alSourcei(stream.source, AL_BUFFER, 0);
}

// Starts from the beginning with as many buffers filled as the file can fill; a short file may use
// only one or two. If nothing could be queued, playing is still set here, and the next FeedStream
// finds the empty queue and clears it.
void RestartStream(TStream& stream) {
  UnqueueAll(stream);
  ov_pcm_seek(&stream.file, 0);
  stream.decoderDone = false;
  for (ALuint buffer : stream.buffers) {
    if (!QueueChunk(stream, buffer)) {
      break;
    }
  }
  ApplyStreamGain(stream);
  alSourcePlay(stream.source);
  stream.playing = true;
}

// Takes back the buffers that were heard and refills them. After the decoder's end QueueChunk
// leaves them off the queue, so it shrinks from four to none, and only then does the stream count
// as finished. Audio already queued is therefore heard to its end.
void FeedStream(TStream& stream) {
  if (!stream.playing) {
    return;
  }
  ALint processed = 0;
  alGetSourcei(stream.source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(stream.source, 1, &buffer);
    QueueChunk(stream, buffer);
  }
  ALint queued = 0;
  alGetSourcei(stream.source, AL_BUFFERS_QUEUED, &queued);
  // A paused source matches neither branch below, so feeding does not resume it.
  const ALint state = SourceState(stream.source);
  if (queued == 0) {
    stream.playing = false;  // played to its end
  } else if (state == AL_STOPPED) {
    alSourcePlay(stream.source);  // ran dry before we refilled it: carry on
  }
}

void FeederLoop() {
  TAudioState& s = State();
  std::unique_lock<std::mutex> wait(s.feederLock);
  while (!s.feederStop) {
    // The feeder's mutex is let go during the feeding, so AudioClose can set the stop flag without
    // waiting for the decoding.
    wait.unlock();
    AudioFeedStreams();
    wait.lock();
    // The predicate ends the sleep at once when a stop is requested, and also when the request
    // came just before the wait began.
    s.feederWake.wait_for(wait, std::chrono::milliseconds(kFeedPeriodMs), [&] { return s.feederStop; });
  }
}

// The queue is emptied and the source deleted before the buffers, because OpenAL does not delete a
// buffer that is still attached to a source. It also serves streams that were only partly set up:
// a zero source or an unopened file is passed over.
void FreeStreamObject(TStream& stream) {
  if (stream.source != 0) {
    UnqueueAll(stream);
    alDeleteSources(1, &stream.source);
    alDeleteBuffers(kStreamBuffers, stream.buffers);
  }
  if (stream.fileOpen) {
    ov_clear(&stream.file);
  }
}

// Sources go before the buffer they play, since an attached buffer cannot be deleted.
void FreeSampleObject(TSample& sample) {
  for (TPlayback& playback : sample.playbacks) {
    if (playback.source != 0) {
      alSourceStop(playback.source);
      alDeleteSources(1, &playback.source);
    }
  }
  if (sample.buffer != 0) {
    alDeleteBuffers(1, &sample.buffer);
  }
}

// ---- channels ---------------------------------------------------------------

struct TChannelTarget {
  // Either stream is set, or sample and playback are set together, or all three are null when the
  // channel leads nowhere.
  TSample* sample = nullptr;
  TPlayback* playback = nullptr;
  TStream* stream = nullptr;
};

// Turns a channel handle into pointers that hold only as long as the caller keeps the state's
// lock. Channel 0, a closed device and a channel whose place has passed to another owner all give
// an empty target, which callers must check before use.
TChannelTarget FindChannel(uint32_t channel) {
  TAudioState& s = State();
  TChannelTarget target;
  if (channel == 0 || s.context == nullptr) {
    return target;
  }
  auto stream = s.streams.find(channel);
  if (stream != s.streams.end()) {
    target.stream = stream->second.get();
    return target;
  }
  auto ref = s.sampleChannels.find(channel);
  if (ref == s.sampleChannels.end()) {
    return target;
  }
  auto sample = s.samples.find(ref->second.sample);
  if (sample == s.samples.end()) {
    return target;
  }
  TPlayback& playback = sample->second.playbacks[static_cast<size_t>(ref->second.playback)];
  if (playback.handle != channel) {
    return target;  // taken over by a newer channel
  }
  target.sample = &sample->second;
  target.playback = &playback;
  return target;
}

// Which playback of a full sample gives way to a new one.
int32_t PlaybackToReplace(const TSample& sample) {
  // For a 3D sample the playback farthest from the listener gives way, otherwise the quietest one.
  // The comparison is strict, so a tie keeps the lower index: volumes 0.5, 0.2, 0.2 give index 1.
  const TAudioVec listener = State().listenerPosition;
  int32_t best = 0;
  for (int32_t i = 1; i < static_cast<int32_t>(sample.playbacks.size()); ++i) {
    const TPlayback& candidate = sample.playbacks[static_cast<size_t>(i)];
    const TPlayback& chosen = sample.playbacks[static_cast<size_t>(best)];
    const bool better = sample.options.threed
                            ? Distance(candidate.position, listener) > Distance(chosen.position, listener)
                            : candidate.volume < chosen.volume;
    if (better) {
      best = i;
    }
  }
  return best;
}

// Re-applies the gain of every sample playback, or of the 3D ones only
// (whose gain also hangs on where the listener is).
void ApplySampleGains(bool threedOnly) {
  for (auto& [handle, sample] : State().samples) {
    if (threedOnly && !sample.options.threed) {
      continue;
    }
    for (const TPlayback& playback : sample.playbacks) {
      ApplyPlaybackGain(sample, playback);
    }
  }
}

// The context must stop being current before it is destroyed, and must be gone before the device
// is closed. Each step checks for null, so this also cleans up after an opening that failed
// halfway.
void CloseDevice() {
  TAudioState& s = State();
  if (s.context != nullptr) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
    s.context = nullptr;
  }
  if (s.device != nullptr) {
    alcCloseDevice(s.device);
    s.device = nullptr;
  }
  s.loopback = false;
  s.render = nullptr;
}

}  // namespace

bool AudioOpen(const char* deviceName, bool loopback, int32_t frequency) {
  // Called before the lock is taken: closing waits for the feeder thread, which itself needs the
  // lock to finish its round.
  AudioClose();
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  std::vector<ALCint> attributes = {ALC_FREQUENCY, frequency};
  if (loopback) {
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
      return false;
    }
    auto open = reinterpret_cast<TLoopbackOpen>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    s.render = reinterpret_cast<TLoopbackRender>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (open == nullptr || s.render == nullptr) {
      return false;
    }
    s.device = open(deviceName);
    // Plain stereo panning: the listening tests compare left and right.
    attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                         ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE});
    s.loopback = true;
  } else {
    s.device = alcOpenDevice(deviceName);
  }
  // OpenAL reads the attributes as pairs up to a terminating 0.
  attributes.push_back(0);
  if (s.device == nullptr) {
    CloseDevice();
    return false;
  }
  s.context = alcCreateContext(s.device, attributes.data());
  if (s.context == nullptr || alcMakeContextCurrent(s.context) != ALC_TRUE) {
    CloseDevice();
    return false;
  }
  // Gain falls in a straight line between a sound's two distances. With rolloff 1 and distances 5
  // and 20, a sound 10 away gets 1 - (10 - 5) / (20 - 5) = 0.67.
  alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
  // Opening resets the rolloff and group volumes, so values set earlier do not carry over; callers
  // set them again afterwards.
  s.rolloff = 1.0f;
  s.groupVolume[0] = s.groupVolume[1] = 10000;
  s.listenerPosition = TAudioVec{};
  AudioSetListener(TAudioVec{}, TAudioVec{}, TAudioVec{0.0f, 0.0f, 1.0f}, TAudioVec{0.0f, 1.0f, 0.0f});
  s.feederStop = false;
  // Started once everything else is in place. Its first round waits on the lock until this
  // function returns.
  s.feeder = std::thread(FeederLoop);
  return true;
}

void AudioClose() {
  TAudioState& s = State();
  // The lock must not be held here: the feeder takes it in AudioFeedStreams, so joining under it
  // could wait forever. Without a running feeder this part is skipped, which makes closing twice
  // harmless.
  if (s.feeder.joinable()) {
    {
      // Setting the flag under the mutex keeps the wake-up from falling between the feeder's check
      // of the flag and its sleep.
      std::lock_guard<std::mutex> wake(s.feederLock);
      s.feederStop = true;
    }
    s.feederWake.notify_all();
    s.feeder.join();
  }
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Sources and buffers are freed while their context is still current; CloseDevice comes last for
  // that reason.
  for (auto& [handle, stream] : s.streams) {
    FreeStreamObject(*stream);
  }
  s.streams.clear();
  for (auto& [handle, sample] : s.samples) {
    FreeSampleObject(sample);
  }
  s.samples.clear();
  s.sampleChannels.clear();
  CloseDevice();
}

bool AudioIsOpen() {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  return State().context != nullptr;
}

bool AudioRenderLoopback(float* stereo, int32_t frames) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (!s.loopback || s.device == nullptr || stereo == nullptr || frames <= 0) {
    return false;
  }
  // Writes interleaved left and right floats, so the caller's array needs room for 2 × frames
  // values. A loopback device moves on only by what is rendered here.
  s.render(s.device, stereo, frames);
  return true;
}

void AudioSetRolloff(float rolloff) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.rolloff = std::max(rolloff, 0.0f);
  if (s.context == nullptr) {
    return;
  }
  for (auto& [handle, sample] : s.samples) {
    // Flat samples keep the rolloff of 0 that PlaceAtListener gave them; changing it would tie
    // them to distance.
    if (!sample.options.threed) {
      continue;
    }
    for (const TPlayback& playback : sample.playbacks) {
      if (playback.source != 0) {
        alSourcef(playback.source, AL_ROLLOFF_FACTOR, s.rolloff);
      }
    }
  }
}

void AudioSetGroupVolume(TAudioGroup group, int32_t volume) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Stored even while no device is open, so AudioGetGroupVolume reports it, though the next
  // AudioOpen resets it.
  GroupVolume(group) = std::clamp(volume, 0, 10000);
  if (s.context == nullptr) {
    return;
  }
  if (group == TAudioGroup::Streams) {
    for (auto& [handle, stream] : s.streams) {
      ApplyStreamGain(*stream);
    }
    return;
  }
  ApplySampleGains(false);
}

int32_t AudioGetGroupVolume(TAudioGroup group) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  return GroupVolume(group);
}

void AudioSetListener(const TAudioVec& position, const TAudioVec& velocity, const TAudioVec& front,
                      const TAudioVec& top) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // With no device open the call is dropped entirely, including the stored position.
  if (s.context == nullptr) {
    return;
  }
  s.listenerPosition = position;
  ALfloat p[3];
  ALfloat v[3];
  // OpenAL wants the front vector and then the top vector in one array of six.
  ALfloat orientation[6];
  ToAl(position, p);
  ToAl(velocity, v);
  ToAl(front, orientation);
  ToAl(top, orientation + 3);
  alListenerfv(AL_POSITION, p);
  alListenerfv(AL_VELOCITY, v);
  alListenerfv(AL_ORIENTATION, orientation);
  // Moving the listener can carry 3D sounds across their maximum distance, so their cut is worked
  // out again.
  ApplySampleGains(true);
}

namespace {

// Decodes the whole file a piece at a time, so what is allocated follows
// what the file really holds, never what its header claims.
TSampleLoadError DecodeSample(SNDFILE* file, const SF_INFO& info, std::vector<short>& pcm) {
  if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0 || info.frames <= 0) {
    return TSampleLoadError::Unreadable;
  }
  // A count of SF_COUNT_MAX does not reject the file here; the loop below then limits it by what
  // is really decoded.
  if (info.frames > kMaxSampleFrames && info.frames != SF_COUNT_MAX) {
    return TSampleLoadError::TooLong;
  }
  constexpr sf_count_t kChunkFrames = 64 * 1024;
  const size_t channels = static_cast<size_t>(info.channels);
  sf_count_t decoded = 0;
  for (;;) {
    // Room for one more piece beyond what is already there. A file of 100000 frames reads 65536,
    // then 34464, then 0, and the final resize cuts the array back to 100000 frames. The loop
    // counts in frames, while the array holds one value per channel.
    pcm.resize(static_cast<size_t>(decoded + kChunkFrames) * channels);
    const sf_count_t got = sf_readf_short(file, pcm.data() + static_cast<size_t>(decoded) * channels, kChunkFrames);
    if (got <= 0) {
      break;
    }
    decoded += got;
    if (decoded > kMaxSampleFrames) {
      return TSampleLoadError::TooLong;
    }
  }
  pcm.resize(static_cast<size_t>(decoded) * channels);
  return decoded > 0 ? TSampleLoadError::None : TSampleLoadError::Unreadable;
}

}  // namespace

uint32_t AudioLoadSample(const char* path, const TSampleOptions& options, TSampleLoadError* error) {
  TSampleLoadError ignored = TSampleLoadError::None;
  TSampleLoadError& result = error != nullptr ? *error : ignored;
  // Set first, so each early return below reports a failure without setting it again.
  result = TSampleLoadError::Unreadable;
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.context == nullptr || path == nullptr) {
    return 0;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) {
    return 0;
  }
  std::vector<short> pcm;
  result = DecodeSample(file, info, pcm);
  sf_close(file);
  if (result != TSampleLoadError::None) {
    return 0;
  }
  result = TSampleLoadError::Unreadable;  // until the buffer holds it
  const sf_count_t frames = static_cast<sf_count_t>(pcm.size() / static_cast<size_t>(info.channels));
  int channels = info.channels;
  if (options.threed && channels == 2) {
    // OpenAL places only mono sources; a 3D sound is mixed down.
    for (sf_count_t i = 0; i < frames; ++i) {
      // Mixing in place works because frame i reads values 2i and 2i + 1, which lie at or after
      // the one being written. The sum is made in int, so 30000 + 20000 does not overflow before
      // it is halved to 25000.
      pcm[static_cast<size_t>(i)] = static_cast<short>((pcm[static_cast<size_t>(2 * i)] + pcm[static_cast<size_t>(2 * i + 1)]) / 2);
    }
    pcm.resize(static_cast<size_t>(frames));
    channels = 1;
  }
  TSample sample;
  sample.options = options;
  // At least one place is guaranteed, which AudioSampleGetChannel relies on when it picks an
  // index.
  sample.options.maxPlaybacks = std::clamp(options.maxPlaybacks, 1, kMaxPlaybacksLimit);
  sample.playbacks.resize(static_cast<size_t>(sample.options.maxPlaybacks));
  alGenBuffers(1, &sample.buffer);
  alBufferData(sample.buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
               static_cast<ALsizei>(pcm.size() * sizeof(short)), info.samplerate);
  // One check covers both calls above, as OpenAL keeps an error until it is read.
  if (alGetError() != AL_NO_ERROR) {
    FreeSampleObject(sample);
    return 0;
  }
  const uint32_t handle = NewHandle();
  s.samples.emplace(handle, std::move(sample));
  result = TSampleLoadError::None;
  return handle;
}

void AudioFreeSample(uint32_t handle) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto sample = s.samples.find(handle);
  if (sample == s.samples.end()) {
    return;
  }
  // Channels go along with their sample, so their handles lead nowhere afterwards. Places never
  // handed out hold 0, which is not a key in the table.
  for (const TPlayback& playback : sample->second.playbacks) {
    s.sampleChannels.erase(playback.handle);
  }
  FreeSampleObject(sample->second);
  s.samples.erase(sample);
}

bool AudioSetSampleDistances(uint32_t handle, float minDistance, float maxDistance) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto sample = s.samples.find(handle);
  if (sample == s.samples.end()) {
    return false;
  }
  // Keeps 0 <= minimum <= maximum: a request for 5 and 3 is stored as 5 and 5.
  sample->second.minDistance = std::max(minDistance, 0.0f);
  sample->second.maxDistance = std::max(maxDistance, sample->second.minDistance);
  // Sounds already playing take on the new distances at once.
  for (const TPlayback& playback : sample->second.playbacks) {
    ApplyPlaybackPlacement(sample->second, playback);
  }
  return true;
}

bool AudioGetSampleDistances(uint32_t handle, float* minDistance, float* maxDistance) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto sample = s.samples.find(handle);
  if (sample == s.samples.end()) {
    return false;
  }
  // Either pointer may be null when the caller wants only the other value.
  if (minDistance != nullptr) {
    *minDistance = sample->second.minDistance;
  }
  if (maxDistance != nullptr) {
    *maxDistance = sample->second.maxDistance;
  }
  return true;
}

// Hands out a channel that is set up but silent until AudioChannelPlay. Returns 0 for an unknown
// sample or when OpenAL cannot make another source.
uint32_t AudioSampleGetChannel(uint32_t handle) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto found = s.samples.find(handle);
  if (found == s.samples.end()) {
    return 0;
  }
  TSample& sample = found->second;
  // A place no channel holds comes first: an idle channel is still its
  // owner's, who may play it again. Only when every place has been handed
  // out does an idle one change hands, and only when all are busy is one
  // taken over.
  const int32_t count = static_cast<int32_t>(sample.playbacks.size());
  // Each search runs only while the one before found nothing, so index stays -1 until a place is
  // chosen.
  int32_t index = -1;
  for (int32_t i = 0; i < count && index < 0; ++i) {
    if (sample.playbacks[static_cast<size_t>(i)].handle == 0) {
      index = i;
    }
  }
  for (int32_t i = 0; i < count && index < 0; ++i) {
    if (!PlaybackBusy(sample.playbacks[static_cast<size_t>(i)])) {
      index = i;
    }
  }
  if (index < 0) {
    index = PlaybackToReplace(sample);
  }
  TPlayback& playback = sample.playbacks[static_cast<size_t>(index)];
  if (playback.source == 0) {
    alGenSources(1, &playback.source);
    alSourcei(playback.source, AL_BUFFER, static_cast<ALint>(sample.buffer));
    alSourcei(playback.source, AL_LOOPING, sample.options.loop ? AL_TRUE : AL_FALSE);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteSources(1, &playback.source);
      // Back to 0, so a later call tries to make the source again.
      playback.source = 0;
      return 0;
    }
  }
  alSourceStop(playback.source);
  // The former owner's handle is removed and replaced by a new one, so its later calls find no
  // channel and cannot disturb the new sound.
  s.sampleChannels.erase(playback.handle);
  playback.handle = NewHandle();
  playback.volume = 1.0f;
  playback.position = TAudioVec{};
  // Done after the reset of volume and position, so nothing of the previous owner's settings
  // remains on the reused source.
  ApplyPlaybackPlacement(sample, playback);
  s.sampleChannels[playback.handle] = TChannelRef{handle, index};
  return playback.handle;
}

// Opens the file and makes the source and buffers, but decodes nothing; the first audio is queued
// by AudioChannelPlay. The handle returned is used both as the stream and as its channel.
uint32_t AudioCreateStream(const char* path, bool loop) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.context == nullptr || path == nullptr) {
    return 0;
  }
  auto stream = std::make_unique<TStream>();
  if (ov_fopen(path, &stream->file) != 0) {
    return 0;
  }
  // Set only after a successful opening, because FreeStreamObject uses it to decide whether to
  // call ov_clear.
  stream->fileOpen = true;
  const vorbis_info* info = ov_info(&stream->file, -1);
  if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
    FreeStreamObject(*stream);
    return 0;
  }
  stream->loop = loop;
  // Channel count and rate are taken once here, and each chunk decoded later is queued with them.
  stream->channels = info->channels;
  stream->rate = info->rate;
  stream->format = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  alGenSources(1, &stream->source);
  alGenBuffers(kStreamBuffers, stream->buffers);
  PlaceAtListener(stream->source);
  if (alGetError() != AL_NO_ERROR) {
    FreeStreamObject(*stream);
    return 0;
  }
  ApplyStreamGain(*stream);
  const uint32_t handle = NewHandle();
  s.streams.emplace(handle, std::move(stream));
  return handle;
}

void AudioFreeStream(uint32_t handle) {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto stream = s.streams.find(handle);
  if (stream == s.streams.end()) {
    return;
  }
  // Holding the lock keeps the feeder from refilling this stream while it is being taken apart.
  FreeStreamObject(*stream->second);
  s.streams.erase(stream);
}

TAudioActivity AudioChannelActivity(uint32_t channel) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  const TChannelTarget target = FindChannel(channel);
  ALint state = AL_STOPPED;
  if (target.stream != nullptr) {
    // The stream's own flag decides, since its source may be stopped for a moment while more audio
    // is still to come.
    if (!target.stream->playing) {
      return TAudioActivity::Stopped;
    }
    state = SourceState(target.stream->source);
    // A stream that ran dry between two feeds is still playing.
    return state == AL_PAUSED ? TAudioActivity::Paused : TAudioActivity::Playing;
  }
  if (target.playback != nullptr) {
    state = SourceState(target.playback->source);
  }
  if (state == AL_PLAYING) {
    return TAudioActivity::Playing;
  }
  return state == AL_PAUSED ? TAudioActivity::Paused : TAudioActivity::Stopped;
}

// A paused sound goes on from where it was. Anything else starts at the beginning, including a
// sound that is already playing.
bool AudioChannelPlay(uint32_t channel) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  const TChannelTarget target = FindChannel(channel);
  if (target.stream != nullptr) {
    if (target.stream->playing && SourceState(target.stream->source) == AL_PAUSED) {
      alSourcePlay(target.stream->source);
    } else {
      RestartStream(*target.stream);
    }
    return true;
  }
  if (target.playback == nullptr) {
    return false;
  }
  const ALuint source = target.playback->source;
  if (SourceState(source) != AL_PAUSED) {
    // Rewinding makes a playing source start over as well. A paused one skips this to keep its
    // place.
    alSourceRewind(source);
  }
  alSourcePlay(source);
  return true;
}

bool AudioChannelStop(uint32_t channel) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  const TChannelTarget target = FindChannel(channel);
  if (target.stream != nullptr) {
    UnqueueAll(*target.stream);
    // Without clearing the flag, the feeder would still treat the stream as running. The handle
    // stays valid, and playing it again restarts the file.
    target.stream->playing = false;
    return true;
  }
  if (target.playback == nullptr) {
    return false;
  }
  alSourceStop(target.playback->source);
  return true;
}

bool AudioChannelPause(uint32_t channel) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  const TChannelTarget target = FindChannel(channel);
  ALuint source = 0;
  // A stream that is not playing leaves source at 0 and so returns false. A paused stream keeps
  // its playing flag, which is how AudioChannelPlay knows to resume it.
  if (target.stream != nullptr && target.stream->playing) {
    source = target.stream->source;
  } else if (target.playback != nullptr) {
    source = target.playback->source;
  }
  if (source == 0 || SourceState(source) != AL_PLAYING) {
    return false;
  }
  alSourcePause(source);
  return true;
}

bool AudioChannelSetVolume(uint32_t channel, float volume) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  const TChannelTarget target = FindChannel(channel);
  if (target.stream != nullptr) {
    // The volume is stored as given, and only the resulting gain is kept from going below 0.
    // Storing it lets a later group change work out the gain again.
    target.stream->volume = volume;
    ApplyStreamGain(*target.stream);
    return true;
  }
  if (target.playback == nullptr) {
    return false;
  }
  target.playback->volume = volume;
  ApplyPlaybackGain(*target.sample, *target.playback);
  return true;
}

bool AudioChannelSet3DPosition(uint32_t channel, const TAudioVec& position) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  const TChannelTarget target = FindChannel(channel);
  if (target.playback == nullptr || !target.sample->options.threed) {
    return false;  // streams and flat samples have no place
  }
  // The position is kept in the game's frame, since distances are measured there; the change of
  // sign for z happens only on the way to OpenAL.
  target.playback->position = position;
  ApplyPlaybackPlacement(*target.sample, *target.playback);
  return true;
}

// One round of refilling, run by the feeder about every 10 ms. The lock is held across all
// streams, so other audio calls wait while their chunks are decoded.
void AudioFeedStreams() {
  TAudioState& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.context == nullptr) {
    return;
  }
  for (auto& [handle, stream] : s.streams) {
    FeedStream(*stream);
  }
}

}  // namespace platform
