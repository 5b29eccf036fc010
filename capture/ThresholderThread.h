#pragma once
// Thresholding the 256 x 256 live preview of the page away from the game
// thread.
//
// Each preview frame the game thread fetches the last finished ink mask and
// hands over the newest rectified preview. Two slots let it write the next
// input and read the last output while the worker processes the other slot.
// The worker starts on the first hand-over that finds it not running and ends
// by itself after a while without new input, so it runs only while the
// preview is shown.
//
// Calling order: construct, Reset once, then per preview frame FetchOutput
// followed by PostInput, all on one thread (the game's).
#include "capture/InkThresholder.h"
#include "core/Array.h"
#include "core/Thread.h"
#include "core/Types.h"

class TThresholderThread : public TThreadable {
 public:
  static constexpr int32 kSide = 256;
  static constexpr int32 kPixelCount = kSide * kSide;
  // How long the worker waits for new input before it ends.
  static constexpr uint32 kIdleMilliseconds = 1000;
  static constexpr uint32 kPollMilliseconds = 10;

  struct TSlot {
    TArray<uint32> input;  // 32-bit words, bytes blue, green, red, alpha in memory
    TArray<uint8> output;  // the page mask: 255 paper, 0 ink
  };

  // idleMilliseconds: the wait without input after which the worker ends
  // (tests shorten it).
  explicit TThresholderThread(uint32 idleMilliseconds = kIdleMilliseconds);
  // Stops the worker before the slots and the thresholder it uses go away.
  ~TThresholderThread() override;

  // Sets the thresholder up for 256 x 256 and sizes the slots: inputs black,
  // outputs all paper, so the first fetch shows a blank page.
  void Reset();

  // Copies a new input into the game thread's slot and starts the worker
  // when it is not running. The count must be kPixelCount (the check flag is
  // raised otherwise; at most one slot is copied).
  void PostInput(const uint32* pixels, int32 pixelCount);
  void PostInput(const TArray<uint32>& pixels) { PostInput(pixels.Data(), pixels.Count()); }

  // Copies the last finished mask (a blank page before the first). The
  // array should hold kPixelCount bytes (the check flag is raised
  // otherwise); it is resized to the mask.
  void FetchOutput(TArray<uint8>& output);

 protected:
  void Run() override;

 private:
  // Waits for a hand-over newer than taken: true when one came, false when
  // the worker is to end (stop asked, or idle too long).
  bool WaitForInput(int32 taken);

  const uint32 m_idleMilliseconds;
  // Under the lock: how many inputs were handed over since Reset.
  int32 m_postedSequence = 0;
  TSlot m_slots[2];
  // Under the lock: the slot the worker owns; the other is the game thread's.
  int32 m_currentSlot = 0;
  TInkThresholder m_thresholder;
  // Under the lock: a worker has been started and has not yet decided to
  // end. The worker clears it in the same locked step in which it finds no
  // new input, so a hand-over either reaches a worker that will process it
  // or starts a new one.
  bool m_workerActive = false;
};
