/*
 * Holds the game after a telemetry line until the number in a file reaches that line's time. Await
 * polls through ReadAnswer, which reopens the file each time and leaves the digits to ParseAnswer.
 * The silent state outlasts a call, so one timeout spares later calls the wait.
 */
#include "game/Lockstep.h"

#include <cstdio>

#include "core/Log.h"
#include "platform/Clock.h"

TLockstep::TLockstep(const TString& path, uint32 guardMs) : m_path(path), m_guardMs(guardMs) {}

bool TLockstep::ParseAnswer(const char* text, size_t size, uint64& ms) {
  ms = 0;
  size_t i = 0;
  // More digits than a 64-bit count of milliseconds can hold are no answer.
  for (; i < size && i < 19 && text[i] >= '0' && text[i] <= '9'; ++i) {
    ms = ms * 10 + uint64(text[i] - '0');
  }
  // Without the newline check, a write of "1500" cut off after "15" would pass for 15. A twentieth
  // digit fails here too.
  if (i == 0 || i >= size || text[i] != '\n') {
    ms = 0;
    return false;
  }
  return true;
}

TLockstep::TAnswer TLockstep::ReadAnswer(uint64 lineMs, uint64& ms) const {
  ms = 0;
  std::FILE* file = std::fopen(m_path.CStr(), "rb");
  if (file == nullptr) {
    return TAnswer::kNoFile;
  }
  char text[32];
  const size_t size = std::fread(text, 1, sizeof(text), file);
  std::fclose(file);
  if (!ParseAnswer(text, size, ms)) {
    return TAnswer::kPending;
  }
  // A later answer covers this line: 2000 satisfies 1500. With 1000 the result is pending, but ms
  // still carries 1000 to Await.
  return ms >= lineMs ? TAnswer::kGiven : TAnswer::kPending;
}

void TLockstep::Await(uint64 lineMs, const std::function<bool()>& pump) {
  if (!IsOn()) {
    return;
  }
  uint64 ms = 0;
  TAnswer answer = ReadAnswer(lineMs, ms);
  if (m_silent) {
    if (answer == TAnswer::kNoFile || ms == m_silentAnswer) {
      return;
    }
    m_silent = false;
    LogPrintf("Lockstep: the player answers again");
  }
  const uint64 start = platform::Milliseconds();
  for (;;) {
    // The pump after the read: keys sent before the answer was written are
    // in the queue by the time it is read.
    const bool running = pump();
    if (!running || answer != TAnswer::kPending) {
      return;
    }
    if (platform::Milliseconds() - start >= m_guardMs) {
      break;
    }
    platform::SleepMilliseconds(1);
    answer = ReadAnswer(lineMs, ms);
  }
  // Keeping the last number read lets later calls tell a stale answer from a new one.
  m_silent = true;
  m_silentAnswer = ms;
  LogPrintf("Lockstep: no answer to the telemetry line of t=%.3f in %u ms; the game goes on without waiting until the "
            "player answers again",
            double(lineMs) / 1000.0, m_guardMs);
}
