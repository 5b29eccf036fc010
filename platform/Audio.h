#pragma once
// Sound output: samples, streams, channels, 3D positions and the listener,
// in the game's own terms, on OpenAL Soft.
//
// Everything is addressed by 32-bit handles, 0 meaning none. A sample is a
// decoded sound that up to `maxPlaybacks` channels play at once; a stream is
// decoded while it plays (a feeding thread tops up its buffers) and its handle
// is also its one channel. Every call on handle 0, on a handle that is gone,
// or while no device is open does nothing and reports failure, so the game
// runs silent without testing for sound everywhere.
//
// Positions, velocities and directions are in the game's left-handed frame
// (x right, y up, z forward); the layer alone converts to OpenAL's frame.
//
// Two volume groups scale what is heard: one for every sample channel, one
// for every stream, each 0..10000 (10000 = unchanged).
//
// Game thread only, apart from the layer's own feeding thread.
#include <cstdint>

namespace platform {

struct TAudioVec {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

enum class TAudioGroup { Samples, Streams };

enum class TAudioActivity { Stopped, Playing, Paused };

struct TSampleOptions {
  bool loop = false;
  // Positioned in 3D: played mono, silent at and beyond maxDistance, and when
  // every playback is busy a new one replaces the most distant. Otherwise a
  // new one replaces the quietest.
  bool threed = false;
  int32_t maxPlaybacks = 16;
};

// Opens the default output device (deviceName null) or the named one. With
// loopback set it opens OpenAL Soft's loopback device instead, whose output
// AudioRenderLoopback renders on request (stereo float): the listening tests
// use it. Returns false when no device opens; the layer then stays silent.
bool AudioOpen(const char* deviceName = nullptr, bool loopback = false, int32_t frequency = 44100);
// Stops the feeding thread and frees every sample, stream and the device.
void AudioClose();
bool AudioIsOpen();

// Renders frames of the loopback device's mix as interleaved left/right
// floats; false when the loopback device is not the one open.
bool AudioRenderLoopback(float* stereo, int32_t frames);

// How fast 3D sounds get quieter with distance: linear from full volume at
// the source to (1 - rolloff) at the maximum distance, silent beyond.
void AudioSetRolloff(float rolloff);

// Volume of a group, 0..10000; values outside are clamped.
void AudioSetGroupVolume(TAudioGroup group, int32_t volume);
int32_t AudioGetGroupVolume(TAudioGroup group);

// The listener: position, velocity, and the front and top directions.
void AudioSetListener(const TAudioVec& position, const TAudioVec& velocity, const TAudioVec& front,
                      const TAudioVec& top);

// A sample is decoded whole into memory: a sound effect longer than five
// minutes (at 48 kHz; more frames at any rate) is a stream or a damaged file.
constexpr int64_t kMaxSampleFrames = 5 * 60 * 48000;

enum class TSampleLoadError { None, Unreadable, TooLong };

// Loads a sample from a sound file (".wav" and whatever libsndfile reads),
// decoding it a piece at a time; 0 when the file cannot be read or holds (or
// claims to hold) more than kMaxSampleFrames, with the reason in error when
// one is given.
uint32_t AudioLoadSample(const char* path, const TSampleOptions& options, TSampleLoadError* error = nullptr);
void AudioFreeSample(uint32_t sample);
// Distances of a 3D sample: full volume up to minDistance, silent from
// maxDistance on.
bool AudioSetSampleDistances(uint32_t sample, float minDistance, float maxDistance);
bool AudioGetSampleDistances(uint32_t sample, float* minDistance, float* maxDistance);
// A new channel of the sample, stopped. It takes a place no channel holds
// yet; once all have been handed out, the place of an idle channel, and when
// all are busy one of them is taken over (an old handle whose place changed
// hands plays nothing). 0 on failure.
uint32_t AudioSampleGetChannel(uint32_t sample);

// Opens an Ogg Vorbis stream; its handle is also its channel. 0 on failure.
uint32_t AudioCreateStream(const char* path, bool loop);
void AudioFreeStream(uint32_t stream);

// Channel operations. Play resumes a paused channel and restarts any other
// from the beginning.
TAudioActivity AudioChannelActivity(uint32_t channel);
bool AudioChannelPlay(uint32_t channel);
bool AudioChannelStop(uint32_t channel);
bool AudioChannelPause(uint32_t channel);
bool AudioChannelSetVolume(uint32_t channel, float volume);
bool AudioChannelSet3DPosition(uint32_t channel, const TAudioVec& position);

// Tops up every playing stream's buffers. The feeding thread calls it every
// few milliseconds; tests that render the loopback device faster than real
// time call it between renders.
void AudioFeedStreams();

}  // namespace platform
