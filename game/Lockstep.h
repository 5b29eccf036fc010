#pragma once
// Taking turns with a scripted player ("debug lockstep=FILE"): each time the
// level logs a telemetry line the game waits, before its next frame, until
// the player has answered that line by writing the line's game time in
// milliseconds, followed by a newline, to FILE. A player that sets its keys
// before it answers has them in the game's event queue by the next frame, so
// however long it takes to decide (a busy machine may keep it from running
// for seconds) the game sees its keys at the same game time.
//
//   TLockstep lockstep(path);
//   ... a telemetry line of game time t was logged:
//   lockstep.Await(t, [&] { PumpMessages(); return !quit; });
//
// No file means no player taking turns: nothing waits. A player that does not
// answer within the guard's real time is logged and no longer waited for
// until its file changes, so a dead player never hangs the game.
#include <functional>

#include "core/String.h"
#include "core/Types.h"

class TLockstep {
 public:
  // Real time the game waits for one answer before it goes on alone.
  static constexpr uint32 kGuardMs = 10000;

  // An empty path turns taking turns off.
  explicit TLockstep(const TString& path, uint32 guardMs = kGuardMs);

  bool IsOn() const { return !m_path.IsEmpty(); }
  // Waits until the answer in the file reaches lineMs, the file is gone,
  // `pump` returns false (the game is quitting) or the guard runs out. The
  // window's events are pumped all the while, and once more after the
  // answer, so keys sent before it are read.
  void Await(uint64 lineMs, const std::function<bool()>& pump);

  // The game time a file's bytes answer: digits followed by a newline. False
  // for anything else, a write still under way among it.
  static bool ParseAnswer(const char* text, size_t size, uint64& ms);

 private:
  enum class TAnswer { kNoFile, kPending, kGiven };
  // The file's answer; `ms` is what it holds, or 0 when it holds none.
  TAnswer ReadAnswer(uint64 lineMs, uint64& ms) const;

  TString m_path;
  uint32 m_guardMs;
  // After the guard ran out: nothing waits until the file holds something
  // other than `m_silentAnswer`.
  bool m_silent = false;
  uint64 m_silentAnswer = 0;
};
