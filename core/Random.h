#pragma once
// TRandom: the system's one random source, the Mersenne Twister MT19937 with
// the older seeding rule (each state word the previous one times 69069). The
// global generator is always seeded with 1, so every run draws the same
// sequence. Game thread only: there is no lock.
#include "core/Types.h"

class TRandom {
 public:
  static constexpr int32 kStateWords = 624;

  // The global generator, seeded with 1 on the first call.
  static TRandom& Instance();

  // A generator never seeded seeds itself with (seed | 1) on its first draw.
  TRandom();

  // state[0] = seed, state[i] = state[i - 1] * 69069; the next draw regenerates.
  void Seed(uint32 seed);

  // An integer in [0, n], both ends included: floor(k n / 65535) in unsigned
  // 32-bit arithmetic with k the top 16 bits of a draw. n is returned only
  // when k = 65535, one draw in 65536. Keep n below 65537 so k n cannot wrap.
  int32 Int(int32 n);
  // A float in [0, x], both ends included: x k / 65535.
  float Float(float x);

  // Regenerates the 624 state words and returns the first tempered word.
  uint32 Reload();

 private:
  uint32 NextWord();

  uint32 m_state[kStateWords + 1];  // one spare word
  uint32* m_next;                   // the next state word to temper
  uint32 m_seed;
  int32 m_left;                     // words left before the next regeneration
};
