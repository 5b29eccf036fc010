// libFuzzer target: the bytes of a sound file, opened the way the game opens
// its sounds: as a sample (plain and placed in 3D, which mixes stereo down)
// and as a stream that is then played and fed for a few buffers. OpenAL
// Soft's loopback device mixes, so no sound output is needed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "platform/Audio.h"

namespace {

std::string g_samplePath;
std::string g_streamPath;

void Mix(int32_t frames) {
  float buffer[2 * 256];
  for (; frames > 0; frames -= 256) {
    platform::AudioFeedStreams();
    platform::AudioRenderLoopback(buffer, 256);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string stem = "sound_fuzz_input." + std::to_string(::getpid());
  g_samplePath = stem + ".wav";
  g_streamPath = stem + ".ogg";
  std::atexit([] {
    platform::AudioClose();
    std::remove(g_samplePath.c_str());
    std::remove(g_streamPath.c_str());
  });
  if (!platform::AudioOpen(nullptr, true)) {
    std::fprintf(stderr, "sound fuzz: the loopback device does not open\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInputFile(g_samplePath, data, size) || !WriteInputFile(g_streamPath, data, size)) {
    return 0;
  }
  for (bool threed : {false, true}) {
    platform::TSampleOptions options;
    options.threed = threed;
    const uint32_t sample = platform::AudioLoadSample(g_samplePath.c_str(), options);
    const uint32_t channel = platform::AudioSampleGetChannel(sample);
    platform::AudioChannelPlay(channel);
    Mix(512);
    platform::AudioFreeSample(sample);
  }
  for (bool loop : {false, true}) {
    const uint32_t stream = platform::AudioCreateStream(g_streamPath.c_str(), loop);
    platform::AudioChannelPlay(stream);
    Mix(4 * 4096);
    platform::AudioFreeStream(stream);
  }
  return 0;
}
