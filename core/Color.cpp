#include "core/Color.h"

#include <cmath>

TColor::TColor(uint32 argb)
    : r(static_cast<float>(((argb >> 16) & 0xFF) / 255.0)),
      g(static_cast<float>(((argb >> 8) & 0xFF) / 255.0)),
      b(static_cast<float>((argb & 0xFF) / 255.0)),
      a(static_cast<float>(((argb >> 24) & 0xFF) / 255.0)) {}

namespace {

// Truncates toward zero and keeps the low 8 bits, so out-of-range channels
// wrap instead of saturating. A float of 2^32 or more is a multiple of 512,
// so its low 8 bits are 0, which is also what a channel beyond every integer
// (a colour in a data file can be anything) and not a number give.
uint32 ChannelByte(float channel) {
  const float scaled = channel * 255.0f;
  if (!(std::fabs(scaled) < 4294967296.0f)) {
    return 0;
  }
  return static_cast<uint32>(static_cast<int64>(scaled)) & 0xFFu;
}

}  // namespace

uint32 TColor::ToARGB() const {
  return (ChannelByte(a) << 24) | (ChannelByte(r) << 16) | (ChannelByte(g) << 8) | ChannelByte(b);
}

TColor TColor::Lerp(const TColor& a, const TColor& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
