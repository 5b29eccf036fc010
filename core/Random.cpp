#include "core/Random.h"

namespace {

constexpr int32 kN = TRandom::kStateWords;
constexpr int32 kM = 397;
constexpr uint32 kMatrixA = 0x9908B0DFu;
constexpr uint32 kUpperBit = 0x80000000u;
constexpr uint32 kLowerBits = 0x7FFFFFFFu;

uint32 Temper(uint32 y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  return y ^ (y >> 18);
}

}  // namespace

TRandom& TRandom::Instance() {
  static TRandom instance = [] {
    TRandom random;
    random.Seed(1);
    return random;
  }();
  return instance;
}

// left = -1 marks a generator never seeded: its first draw takes left below -1
// and Reload seeds it before regenerating.
TRandom::TRandom() : m_state{}, m_next(m_state), m_seed(0), m_left(-1) {}

void TRandom::Seed(uint32 seed) {
  m_seed = seed;
  m_state[0] = seed;
  for (int32 i = 1; i < kN; ++i) {
    m_state[i] = m_state[i - 1] * 69069u;
  }
  m_left = 0;
}

uint32 TRandom::Reload() {
  if (m_left < -1) {
    Seed(m_seed | 1u);
  }
  m_left = kN - 1;
  m_next = m_state + 1;
  for (int32 i = 0; i < kN; ++i) {
    const uint32 joined = (m_state[i] & kUpperBit) | (m_state[(i + 1) % kN] & kLowerBits);
    m_state[i] = m_state[(i + kM) % kN] ^ (joined >> 1) ^ ((joined & 1u) != 0 ? kMatrixA : 0u);
  }
  return Temper(m_state[0]);
}

uint32 TRandom::NextWord() {
  --m_left;
  if (m_left < 0) {
    return Reload();
  }
  return Temper(*m_next++);
}

int32 TRandom::Int(int32 n) {
  const uint32 k = NextWord() >> 16;
  return static_cast<int32>((k * static_cast<uint32>(n)) / 65535u);
}

float TRandom::Float(float x) {
  const uint32 k = NextWord() >> 16;
  // x k is exact for k = 0 and 65535, which keeps both ends reachable.
  return static_cast<float>(x * static_cast<float>(k) / 65535.0);
}
