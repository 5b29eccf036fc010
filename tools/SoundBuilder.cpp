// SoundBuilder: writes the game's sound effects (".wav") and songs (".ogg")
// into a data folder. Everything is synthesised from fixed recipes with a
// fixed random seed, so every run writes the same bytes.
//
// Usage: SoundBuilder <output folder>
#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Frames per second for effects and songs alike. Changing it alters the byte content of each
// sound, but not its pitch or length, because both are worked out from seconds.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using TBuffer = std::vector<float>;

// A small linear congruential generator: the same noise on every machine.
class TNoise {
 public:
  explicit TNoise(uint32_t seed) : m_state(seed) {}
  float Next() {
    // Unsigned overflow wraps modulo 2^32, which the generator relies on.
    m_state = m_state * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly, so the result runs from -1 to just below 1 and is the
    // same wherever it is computed.
    return static_cast<float>(m_state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
  }

 private:
  uint32_t m_state;
};

// Rounds to the nearest frame for times of zero or more: 0.06 s gives 1323 frames.
int Frames(double seconds) { return static_cast<int>(seconds * kRate + 0.5); }

// Attack-decay envelope over the whole of a sound of the given length.
double Envelope(double t, double length, double attack, double release) {
  double gain = 1.0;
  if (attack > 0.0 && t < attack) {
    gain = t / attack;
  }
  // The smaller of the two ramps wins, so a short sound whose attack and release overlap has no
  // jump in level. With a length of 0.06 and a release of 0.036, the gain at 0.042 s is 0.018 /
  // 0.036 = 0.5. A release of 0 skips the ramp and holds the level to the end, as the looped
  // sounds need.
  if (release > 0.0 && t > length - release) {
    gain = std::min(gain, std::max(0.0, (length - t) / release));
  }
  return gain;
}

enum class TWave { Sine, Square, Saw, Triangle };

double Wave(TWave wave, double phase) {
  // Phase counts cycles, not radians, and only its fraction matters. The triangle starts at -1,
  // crosses 0 at a quarter cycle and peaks at 1 at the half.
  const double f = phase - std::floor(phase);
  switch (wave) {
    case TWave::Sine:
      return std::sin(2.0 * kPi * f);
    case TWave::Square:
      return f < 0.5 ? 1.0 : -1.0;
    case TWave::Saw:
      return 2.0 * f - 1.0;
    case TWave::Triangle:
      return f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
  }
  return 0.0;
}

// Adds a tone gliding exponentially from f0 to f1 (Hz) at the given start.
void AddTone(TBuffer& out, double start, double length, double f0, double f1, TWave wave, double gain,
             double attack = 0.005, double release = 0.05) {
  const int first = Frames(start);
  const int count = Frames(length);
  // The buffer only ever grows here, and samples are added to what it holds, so overlapping tones
  // mix and the order of calls does not matter for placement.
  if (static_cast<int>(out.size()) < first + count) {
    out.resize(static_cast<size_t>(first + count), 0.0f);
  }
  double phase = 0.0;
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The glide moves by equal ratios, which the ear hears as an even slide: from 1800 to 200 Hz
    // it passes 600 Hz at the halfway point. Both frequencies must be above zero; equal ones give
    // a steady tone.
    const double f = f0 * std::pow(f1 / f0, t / length);
    // Phase is summed frame by frame because the frequency changes; multiplying the current
    // frequency by the time would bend the pitch away from the intended glide.
    phase += f / kRate;
    out[static_cast<size_t>(first + i)] +=
        static_cast<float>(gain * Envelope(t, length, attack, release) * Wave(wave, phase));
  }
}

// Adds noise through a one-pole low-pass whose cut-off glides from c0 to c1
// (0..1 of the smoothing factor), shaped by an envelope.
void AddNoise(TBuffer& out, double start, double length, double c0, double c1, double gain, uint32_t seed,
              double attack = 0.005, double release = 0.05) {
  const int first = Frames(start);
  const int count = Frames(length);
  if (static_cast<int>(out.size()) < first + count) {
    out.resize(static_cast<size_t>(first + count), 0.0f);
  }
  // A fresh generator per call ties the noise to its seed alone, so adding or reordering other
  // sounds does not change this one.
  TNoise noise(seed);
  double low = 0.0;
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double c = c0 + (c1 - c0) * t / length;
    // Moves the output a fraction c of the way towards the new noise value. A c of 1 would pass
    // the noise unchanged; a small c follows slowly, which leaves a duller and also quieter
    // rumble.
    low += c * (noise.Next() - low);
    out[static_cast<size_t>(first + i)] += static_cast<float>(gain * Envelope(t, length, attack, release) * low);
  }
}

// Multiplies the buffer by a tremolo of the given rate and depth.
void Tremolo(TBuffer& out, double rate, double depth) {
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The factor swings between 1 and 1 - depth. A depth of 0.7 starts at 0.65, then moves between
    // 1.0 and 0.3. It applies to what the buffer holds at the time of the call, so layers to be
    // pulsed must be added before it.
    out[i] *= static_cast<float>(1.0 - depth * 0.5 * (1.0 + std::sin(2.0 * kPi * rate * t)));
  }
}

// Makes a sound loop without a click: the last `fade` seconds are cross-faded
// into the start and then cut off.
void MakeLoop(TBuffer& out, double fade) {
  const int n = Frames(fade);
  // The faded start and the tail must not overlap, so a buffer of at most two fades is left as it
  // is.
  if (static_cast<int>(out.size()) <= 2 * n) {
    return;
  }
  const size_t tail = out.size() - static_cast<size_t>(n);
  for (int i = 0; i < n; ++i) {
    // At i = 0 the weight is 0, so the first frame becomes the one that used to follow the last
    // kept frame, and the jump back to the start continues the waveform. A 1.1 s sound with a 0.1
    // s fade has 24255 frames; 2205 are folded into the start and 22050 remain, exactly one
    // second.
    const float w = static_cast<float>(i) / static_cast<float>(n);
    out[static_cast<size_t>(i)] = out[static_cast<size_t>(i)] * w + out[tail + static_cast<size_t>(i)] * (1.0f - w);
  }
  out.resize(tail);
}

// Scales the peak to the given level, so every effect sits at a like loudness.
void Normalise(TBuffer& out, float peak) {
  float highest = 0.0f;
  for (float v : out) {
    highest = std::max(highest, std::fabs(v));
  }
  // Silence has no peak to scale by, and dividing by it would fail.
  if (highest <= 0.0f) {
    return;
  }
  for (float& v : out) {
    // Scales up as well as down, so the gains in a recipe matter only relative to each other: a
    // mix peaking at 1.4 is halved to reach 0.7.
    v *= peak / highest;
  }
}

// Twelve semitones double the frequency: 0 gives 440 Hz, 12 gives 880 Hz and -9 about 261.6 Hz.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// ---- effects ----------------------------------------------------------------

struct TEffect {
  const char* name;
  // Builds a new buffer on each call; its level is free, since main normalises the result.
  std::function<TBuffer()> make;
};

TBuffer Blip(double f, double length) {
  TBuffer b;
  // The release takes the last 60 percent, so a 0.06 s blip starts to fade at 0.024 s.
  AddTone(b, 0.0, length, f, f, TWave::Triangle, 1.0, 0.002, length * 0.6);
  return b;
}

TBuffer Speech(uint32_t seed, double low, double high) {
  // Babble: short vowel-like syllables of random pitch, for a typed page.
  TBuffer b;
  TNoise pick(seed);
  double t = 0.0;
  while (t < 1.2) {
    // Next() + 1 lies in 0 to 2, giving syllables of 0.07 to 0.13 s. Length is drawn before pitch
    // from the same generator, so swapping the two draws would change the babble.
    const double length = 0.07 + 0.03 * (pick.Next() + 1.0);
    const double f = low + (high - low) * 0.5 * (pick.Next() + 1.0);
    AddTone(b, t, length, f, f * 0.9, TWave::Saw, 0.35, 0.01, 0.03);
    AddTone(b, t, length, f * 2.0, f * 1.8, TWave::Sine, 0.25, 0.01, 0.03);
    t += length + 0.02;
  }
  // The loop checks only where a syllable starts, so the last one can run past 1.2 s. This fixes
  // the length at 26460 frames whatever the seed draws.
  b.resize(static_cast<size_t>(Frames(1.2)), 0.0f);
  return b;
}

// In the recipes the trailing numbers are gain, attack and release for a tone; for noise the seed
// stands between gain and attack.
std::vector<TEffect> Effects() {
  return {
      {"MenuNav.wav", [] { return Blip(880.0, 0.06); }},
      {"MenuSelect.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 0.07, 660.0, 660.0, TWave::Triangle, 1.0);
         // Starts 0.01 s before the first tone ends, so the two notes join without a gap.
         AddTone(b, 0.06, 0.10, 990.0, 990.0, TWave::Triangle, 1.0);
         return b;
       }},
      {"InputChar.wav", [] { return Blip(1320.0, 0.04); }},
      {"InputBack.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 0.09, 620.0, 380.0, TWave::Triangle, 1.0);
         return b;
       }},
      {"InputError.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 0.22, 140.0, 130.0, TWave::Square, 0.6, 0.005, 0.03);
         return b;
       }},
      {"DialogNextPage.wav",
       [] {
         TBuffer b;  // a page turning: a swish of filtered noise
         AddNoise(b, 0.0, 0.18, 0.05, 0.6, 1.0, 11, 0.06, 0.08);
         return b;
       }},
      {"DialogSpeech.wav", [] { return Speech(21, 180.0, 320.0); }},
      {"DialogSpeech2.wav", [] { return Speech(22, 420.0, 700.0); }},
      {"DialogOpen.wav",
       [] {
         TBuffer b;
         for (int i = 0; i < 4; ++i) {
           // Each note is four semitones above the last and lasts 0.25 s while the next starts
           // after 0.06 s, so they pile up into a chord.
           AddTone(b, i * 0.06, 0.25, Note(3 + 4 * i), Note(3 + 4 * i), TWave::Sine, 0.6, 0.005, 0.2);
         }
         return b;
       }},
      {"Capture.wav",
       [] {
         TBuffer b;  // a camera shutter: two clicks
         AddNoise(b, 0.0, 0.04, 0.9, 0.4, 1.0, 31, 0.001, 0.03);
         AddNoise(b, 0.11, 0.05, 0.8, 0.3, 0.8, 32, 0.001, 0.04);
         return b;
       }},
      {"Print.wav",
       [] {
         TBuffer b;  // a printer: a stepping motor over paper noise
         AddTone(b, 0.0, 1.2, 220.0, 220.0, TWave::Square, 0.25, 0.05, 0.1);
         AddNoise(b, 0.0, 1.2, 0.3, 0.3, 0.8, 41, 0.05, 0.1);
         // Runs after both layers are in, so motor and paper noise pulse together twelve times a
         // second.
         Tremolo(b, 12.0, 0.7);
         return b;
       }},
      {"Transmit.wav",
       [] {
         TBuffer b;  // a modem burst, kept short: the level waits for it
         const double tones[] = {1200.0, 2200.0, 1800.0, 1200.0, 2400.0, 1600.0};
         for (int i = 0; i < 6; ++i) {
           AddTone(b, i * 0.09, 0.09, tones[i], tones[i], TWave::Sine, 0.7, 0.003, 0.01);
         }
         // The six tones of 0.09 s end at 0.54 s, exactly where this noise begins; the whole burst
         // lasts 0.74 s.
         AddNoise(b, 0.54, 0.2, 0.9, 0.9, 0.5, 51, 0.005, 0.1);
         return b;
       }},
      {"LevelStart.wav",
       [] {
         TBuffer b;
         const int notes[] = {-2, 2, 5, 10};
         for (int i = 0; i < 4; ++i) {
           // The first three notes last 0.02 s longer than the step between them and so overlap
           // slightly; the fourth is held, ending the jingle at 0.81 s.
           AddTone(b, i * 0.12, i == 3 ? 0.45 : 0.14, Note(notes[i]), Note(notes[i]), TWave::Square, 0.35, 0.005, 0.05);
         }
         return b;
       }},
      {"LevelEndFailed.wav",
       [] {
         TBuffer b;
         const int notes[] = {3, 2, 1, 0};
         for (int i = 0; i < 4; ++i) {
           const double f = Note(notes[i] - 12);
           // The notes fall by semitones an octave below the listed values, and the last also sags
           // to 94 percent of its pitch, from 220 to about 207 Hz.
           AddTone(b, i * 0.3, i == 3 ? 0.7 : 0.3, f, i == 3 ? f * 0.94 : f, TWave::Saw, 0.4, 0.01, 0.1);
         }
         return b;
       }},
      {"PlayerFootstep1.wav",
       [] {
         TBuffer b;
         AddNoise(b, 0.0, 0.08, 0.25, 0.05, 1.0, 61, 0.002, 0.06);
         AddTone(b, 0.0, 0.06, 120.0, 70.0, TWave::Sine, 0.6, 0.002, 0.04);
         return b;
       }},
      {"PlayerLand.wav",
       [] {
         TBuffer b;
         AddNoise(b, 0.0, 0.18, 0.3, 0.03, 1.0, 62, 0.002, 0.14);
         AddTone(b, 0.0, 0.16, 90.0, 45.0, TWave::Sine, 0.9, 0.002, 0.12);
         return b;
       }},
      {"PlayerAttacked.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 0.3, 700.0, 150.0, TWave::Saw, 0.6, 0.003, 0.1);
         AddNoise(b, 0.0, 0.12, 0.7, 0.2, 0.5, 63, 0.002, 0.08);
         return b;
       }},
      {"JetpackStart.wav",
       [] {
         TBuffer b;
         // The filter ends at 0.5, the value JetpackLoop holds and JetpackStop starts from, so the
         // three match in tone when played in turn. Change them together.
         AddNoise(b, 0.0, 0.35, 0.05, 0.5, 1.0, 71, 0.3, 0.02);
         return b;
       }},
      {"JetpackLoop.wav",
       [] {
         TBuffer b;
         // Attack and release are 0 so that the level is constant up to both ends; an envelope
         // would leave a dip at the seam.
         AddNoise(b, 0.0, 1.1, 0.5, 0.5, 1.0, 72, 0.0, 0.0);
         AddTone(b, 0.0, 1.1, 60.0, 60.0, TWave::Saw, 0.2, 0.0, 0.0);
         MakeLoop(b, 0.1);
         return b;
       }},
      {"JetpackStop.wav",
       [] {
         TBuffer b;
         AddNoise(b, 0.0, 0.35, 0.5, 0.05, 1.0, 73, 0.005, 0.3);
         return b;
       }},
      {"EnemySpin.wav",
       [] {
         TBuffer b;  // a whirring top: a buzz swept up and down four times a second
         AddTone(b, 0.0, 1.1, 180.0, 180.0, TWave::Saw, 0.5, 0.0, 0.0);
         AddNoise(b, 0.0, 1.1, 0.2, 0.2, 0.6, 81, 0.0, 0.0);
         // Must come before MakeLoop, so that the pulsing is cross-faded too. The loop is one
         // second long and holds four whole pulses.
         Tremolo(b, 4.0, 0.6);
         MakeLoop(b, 0.1);
         return b;
       }},
      {"FairyChase.wav",
       [] {
         TBuffer b;
         for (int i = 0; i < 6; ++i) {
           // Each note slides up two semitones, and the next starts three above the previous
           // start.
           AddTone(b, i * 0.05, 0.2, Note(12 + 3 * i), Note(14 + 3 * i), TWave::Sine, 0.5, 0.003, 0.15);
         }
         return b;
       }},
      {"KillEnemy.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 0.2, 1800.0, 200.0, TWave::Square, 0.4, 0.002, 0.05);
         // The burst starts 0.05 s before the falling tone ends, which hides the change from one
         // to the other.
         AddNoise(b, 0.15, 0.3, 0.8, 0.05, 1.0, 91, 0.002, 0.25);
         return b;
       }},
      {"CollectStar.wav",
       [] {
         TBuffer b;
         const int notes[] = {7, 11, 14, 19};
         for (int i = 0; i < 4; ++i) {
           AddTone(b, i * 0.06, 0.22, Note(notes[i]), Note(notes[i]), TWave::Sine, 0.6, 0.002, 0.18);
         }
         return b;
       }},
      {"CollectButterfly.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 0.4, Note(10), Note(17), TWave::Triangle, 0.6, 0.01, 0.25);
         Tremolo(b, 18.0, 0.8);
         return b;
       }},
      {"ElevatorUp.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 1.0, 90.0, 180.0, TWave::Saw, 0.4, 0.05, 0.2);
         AddNoise(b, 0.0, 1.0, 0.1, 0.2, 0.4, 101, 0.05, 0.2);
         return b;
       }},
      {"SpaceLaser.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 1.0, 2400.0, 300.0, TWave::Saw, 0.5, 0.005, 0.4);
         // Slightly detuned from the tone above, so the pair beats: 30 times a second at the
         // start, slowing to 10 at the end.
         AddTone(b, 0.0, 1.0, 2430.0, 310.0, TWave::Saw, 0.5, 0.005, 0.4);
         return b;
       }},
      {"LaserStart.wav",
       [] {
         TBuffer b;
         // Ends at 1200 Hz, the pitch at which LaserLoop runs and LaserStop begins.
         AddTone(b, 0.0, 0.4, 200.0, 1200.0, TWave::Square, 0.4, 0.01, 0.02);
         return b;
       }},
      {"LaserLoop.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 0.6, 1200.0, 1200.0, TWave::Square, 0.25, 0.0, 0.0);
         // 10 Hz above the square wave, which makes the hum throb ten times a second.
         AddTone(b, 0.0, 0.6, 1210.0, 1210.0, TWave::Saw, 0.25, 0.0, 0.0);
         AddNoise(b, 0.0, 0.6, 0.9, 0.9, 0.3, 111, 0.0, 0.0);
         MakeLoop(b, 0.05);
         return b;
       }},
      {"LaserStop.wav",
       [] {
         TBuffer b;
         AddTone(b, 0.0, 0.4, 1200.0, 150.0, TWave::Square, 0.4, 0.003, 0.2);
         return b;
       }},
      {"PlatformRaiseStart.wav",
       [] {
         TBuffer b;
         AddNoise(b, 0.0, 0.6, 0.02, 0.15, 1.0, 121, 0.2, 0.1);
         AddTone(b, 0.0, 0.6, 45.0, 70.0, TWave::Saw, 0.4, 0.2, 0.1);
         return b;
       }},
      {"PlatformRaiseStop.wav",
       [] {
         TBuffer b;
         AddNoise(b, 0.0, 0.3, 0.2, 0.02, 1.0, 122, 0.002, 0.25);
         AddTone(b, 0.0, 0.25, 70.0, 40.0, TWave::Sine, 0.8, 0.002, 0.2);
         return b;
       }},
  };
}

// ---- songs ------------------------------------------------------------------

struct TSong {
  const char* name;
  double beat;               // seconds per beat
  int root;                  // semitones from A4
  std::vector<int> melody;   // scale steps, one per beat; -100 rests
  // Should hold a quarter as many entries as the melody, as chords past its end are cut off: 32
  // steps go with 8 chords.
  std::vector<int> chords;   // root offsets in semitones, one per four beats
  bool loop;                 // a loop ends on its last bar line; a song that ends gets a short silence
};

// Degrees of a major scale, so the recipes can be written as steps.
int Degree(int step) {
  static const int major[] = {0, 2, 4, 5, 7, 9, 11};
  // Rounds the octave down for negative steps too, which keeps the table index within 0 to 6. Step
  // -1 gives octave -1 and index 6, so -12 + 11 = -1 semitone; step 9 gives octave 1 and index 2,
  // so 12 + 4 = 16.
  const int octave = step >= 0 ? step / 7 : (step - 6) / 7;
  return octave * 12 + major[step - octave * 7];
}

TBuffer RenderSong(const TSong& song) {
  TBuffer b;
  const double length = song.beat * static_cast<double>(song.melody.size());
  b.resize(static_cast<size_t>(Frames(length)), 0.0f);
  for (size_t i = 0; i < song.melody.size(); ++i) {
    // A rest must be caught before Degree, which would take it for a very low note.
    if (song.melody[i] == -100) {
      continue;
    }
    const double f = Note(song.root + Degree(song.melody[i]));
    // Sounding for 0.9 of a beat leaves a short gap, so repeated notes are heard apart.
    AddTone(b, song.beat * static_cast<double>(i), song.beat * 0.9, f, f, TWave::Triangle, 0.45, 0.01, song.beat * 0.4);
  }
  for (size_t bar = 0; bar < song.chords.size(); ++bar) {
    const double start = song.beat * 4.0 * static_cast<double>(bar);
    // The bass sits two octaves below the song's root, shifted by the bar's chord.
    const int r = song.root - 24 + song.chords[bar];
    for (int beat = 0; beat < 4; ++beat) {
      // Odd beats play the fifth, seven semitones up, so the bass alternates between two notes.
      const double f = Note(r + (beat % 2 == 1 ? 7 : 0));
      AddTone(b, start + song.beat * beat, song.beat * 0.8, f, f, TWave::Saw, 0.2, 0.01, song.beat * 0.3);
    }
    // A major triad an octave above the bass, held for the whole bar and fading over its last beat
    // to reach zero where the next bar begins.
    for (int third : {0, 4, 7}) {
      const double f = Note(r + 12 + third);
      AddTone(b, start, song.beat * 4.0, f, f, TWave::Sine, 0.08, 0.05, song.beat);
    }
  }
  // Everything must end within the song, so nothing is cut at the loop seam.
  b.resize(static_cast<size_t>(Frames(length)), 0.0f);
  if (!song.loop) {
    // Frames(0.2) is 4410 frames of silence, added after the cut to length, so the fanfare's 16
    // beats of 0.3 s become 5.0 s in total.
    for (size_t i = 0; i < static_cast<size_t>(Frames(0.2)); ++i) {
      b.push_back(0.0f);
    }
  }
  return b;
}

std::vector<TSong> Songs() {
  return {
      {"TitleSong.ogg", 0.3, -9, {0, 2, 4, 7, 6, 4, 2, 4, 5, 4, 2, 0, 1, 2, -100, -100,
                                  0, 2, 4, 7, 9, 7, 4, 2, 3, 2, 1, -1, 0, -100, -100, -100},
       {0, 5, 7, 0, 0, 5, 7, 0}, true},
      {"MenuSong.ogg", 0.25, -7, {4, -100, 4, 2, 0, -100, 2, 4, 5, 4, 2, -100, 1, -100, 2, -100,
                                  4, -100, 4, 5, 7, -100, 5, 4, 2, 1, 0, -100, 0, -100, -100, -100},
       {0, 0, 7, 7, 5, 5, 0, 0}, true},
      {"RecruitSong.ogg", 0.4, -12, {0, -100, 2, 3, 4, -100, 3, 2, 1, -100, 2, -100, 0, -100, -100, -100,
                                     4, -100, 5, 6, 7, -100, 6, 4, 3, -100, 1, -100, 0, -100, -100, -100},
       {0, 5, 7, 0, 0, 5, 7, 0}, true},
      {"SongA.ogg", 0.2, -5, {0, 2, 4, 2, 5, 4, 2, 0, 4, 5, 7, 5, 9, 7, 5, 4,
                              7, 5, 4, 2, 4, 2, 0, -1, 0, 2, 4, 2, 0, -100, 0, -100},
       {0, 5, 0, 7, 0, 5, 7, 0}, true},
      // The end-of-level fanfare: its length is the end screen's, a little
      // over the four seconds of the end scene.
      {"LevelEndSucceeded.ogg", 0.3, 3, {0, 2, 4, 7, -100, 4, 7, -100, 9, 8, 9, 11, 14, 14, 14, -100},
       {0, 5, 7, 0}, false},
  };
}

// ---- writers ----------------------------------------------------------------

bool WriteWav(const std::string& path, const TBuffer& samples) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "SoundBuilder: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  // Whole-number PCM: libsndfile's float conversion is exact enough, but
  // rounding here keeps the bytes independent of its clipping settings.
  std::vector<short> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    // The clamp keeps the product within a short: 1.0 becomes 32767 and -1.0 becomes -32767.
    pcm[i] = static_cast<short>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  }
  // With one channel, the number of samples written equals the number of frames.
  const bool ok = sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size())) ==
                  static_cast<sf_count_t>(pcm.size());
  sf_close(file);
  return ok;
}

bool WriteOgg(const std::string& path, const TBuffer& samples) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "SoundBuilder: cannot write %s\n", path.c_str());
    return false;
  }
  vorbis_info info;
  vorbis_info_init(&info);
  // One channel at variable bit rate with quality 0.3. On failure only the file and the info exist
  // yet, so only these are released.
  if (vorbis_encode_init_vbr(&info, 1, kRate, 0.3f) != 0) {
    std::fclose(out);
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x5A455048);  // a fixed serial number keeps the file byte-identical
  ogg_packet header, headerComment, headerCode;
  // The three header packets must enter the stream in this order, before any audio, or a decoder
  // cannot set itself up.
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  // Flushing forces the headers out even though they do not fill a page, so that audio starts on a
  // fresh page as the Vorbis format requires.
  while (ogg_stream_flush(&stream, &page) != 0) {
    std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
    std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
  }
  size_t position = 0;
  bool done = false;
  while (!done) {
    // Takes up to 1024 frames at a time. A song of 211680 frames gives 206 full chunks and one of
    // 736; the next pass finds 0 left.
    const size_t chunk = std::min<size_t>(1024, samples.size() - position);
    if (chunk == 0) {
      // Writing 0 frames tells the encoder that the input has ended, so it releases its last
      // blocks and marks the final packet.
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
      std::memcpy(buffer[0], samples.data() + position, chunk * sizeof(float));
      vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
      position += chunk;
    }
    // The encoder holds frames back until it has enough for a block, so a chunk may yield no block
    // or several; the loop drains what is ready before more is fed in.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        // Gives a page only when enough data has gathered or the stream has ended, so many packets
        // pass without a write.
        while (ogg_stream_pageout(&stream, &page) != 0) {
          std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), out);
          std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), out);
          // The page carrying the end-of-stream mark is what stops the outer loop, not the end of
          // the samples.
          if (ogg_page_eos(&page) != 0) {
            done = true;
          }
        }
      }
    }
  }
  // The info is cleared last because the encoder state points to it; the block likewise goes
  // before the state it was set up from.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // Closing flushes the buffered bytes, so a disk error at that point also makes the result false.
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: SoundBuilder <output folder>\n");
    return 2;
  }
  // The folder itself is not created here, so it must exist beforehand.
  const std::string folder = std::string(argv[1]) + "/";
  bool ok = true;
  for (const TEffect& effect : Effects()) {
    TBuffer samples = effect.make();
    Normalise(samples, 0.7f);
    // The write stands left of && so that it still runs after an earlier failure; the other way
    // round, one bad file would skip the rest.
    ok = WriteWav(folder + effect.name, samples) && ok;
  }
  for (const TSong& song : Songs()) {
    TBuffer samples = RenderSong(song);
    // Songs peak at 0.6 against 0.7 for effects, so effects stand out a little over the music.
    Normalise(samples, 0.6f);
    ok = WriteOgg(folder + song.name, samples) && ok;
  }
  // 1 reports that at least one file failed, while 2 is kept for wrong usage.
  return ok ? 0 : 1;
}
