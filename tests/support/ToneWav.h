#pragma once
// A mono 16-bit WAV of a steady sine at 44100 Hz, written by hand so the
// sound tests need no encoder.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testfiles {

constexpr int kToneRate = 44100;

inline bool WriteToneWav(const std::string& path, double seconds, double frequency = 440.0) {
  const uint32_t frames = static_cast<uint32_t>(seconds * kToneRate);
  std::vector<int16_t> pcm(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    pcm[i] = static_cast<int16_t>(16000.0 * std::sin(2.0 * M_PI * frequency * i / kToneRate));
  }
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + frames * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kToneRate);
  u32(kToneRate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(frames * 2);
  f.write(reinterpret_cast<const char*>(pcm.data()), frames * 2);
  return bool(f);
}

}  // namespace testfiles
