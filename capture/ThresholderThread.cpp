#include "capture/ThresholderThread.h"

#include <algorithm>
#include <cstring>

#include "core/Memory.h"
#include "platform/Clock.h"

TThresholderThread::TThresholderThread(uint32 idleMilliseconds) : m_idleMilliseconds(idleMilliseconds) {}

TThresholderThread::~TThresholderThread() { Stop(); }

void TThresholderThread::Reset() {
  // The worker processes its slot without the lock; none may run while the
  // slots are resized.
  Stop();
  GetLock().Enter();
  m_thresholder.Init(kSide, kSide);
  for (TSlot& slot : m_slots) {
    slot.input.SetCount(kPixelCount);
    slot.output.SetCount(kPixelCount);
    std::memset(slot.input.Data(), 0, sizeof(uint32) * kPixelCount);
    std::memset(slot.output.Data(), m_thresholder.paperValue, kPixelCount);
  }
  m_currentSlot = 0;
  m_postedSequence = 0;
  GetLock().Leave();
}

void TThresholderThread::PostInput(const uint32* pixels, int32 pixelCount) {
  Check(pixelCount == kPixelCount);
  GetLock().Enter();
  TSlot& slot = m_slots[1 - m_currentSlot];
  if (slot.input.Count() != kPixelCount) {
    // Before Reset there is nowhere to put the input nor anything to run.
    Check(false);
    GetLock().Leave();
    return;
  }
  const int32 copied = std::clamp(pixelCount, 0, kPixelCount);
  if (copied > 0) {
    std::memcpy(slot.input.Data(), pixels, sizeof(uint32) * static_cast<size_t>(copied));
  }
  ++m_postedSequence;
  const bool startWorker = !m_workerActive;
  m_workerActive = true;
  GetLock().Leave();

  if (startWorker) {
    Start();
    if (!IsRunning()) {
      // No thread could be made (Start logged why), or it has already
      // been and gone: the next hand-over tries again.
      GetLock().Enter();
      m_workerActive = false;
      GetLock().Leave();
    }
  }
}

void TThresholderThread::FetchOutput(TArray<uint8>& output) {
  Check(output.Count() == kPixelCount);
  GetLock().Enter();
  const TSlot& slot = m_slots[1 - m_currentSlot];
  if (output.Count() != slot.output.Count()) {
    output.SetCount(slot.output.Count());
  }
  if (slot.output.Count() > 0) {
    std::memcpy(output.Data(), slot.output.Data(), static_cast<size_t>(slot.output.Count()));
  }
  GetLock().Leave();
}

void TThresholderThread::Run() {
  for (;;) {
    GetLock().Enter();
    if (IsStopRequested()) {
      m_workerActive = false;
      GetLock().Leave();
      return;
    }
    // Take over the slot just written; the game thread now writes and reads
    // the other one.
    const int32 taken = m_postedSequence;
    m_currentSlot = 1 - m_currentSlot;
    TSlot& slot = m_slots[m_currentSlot];
    GetLock().Leave();

    m_thresholder.Process(slot.input, slot.output);

    if (!WaitForInput(taken)) {
      return;
    }
  }
}

bool TThresholderThread::WaitForInput(int32 taken) {
  const uint64 start = platform::Milliseconds();
  for (;;) {
    GetLock().Enter();
    const bool stop = IsStopRequested();
    const bool newInput = m_postedSequence != taken;
    // Deciding to end and saying so happen in one locked step: a hand-over
    // after it finds no worker and starts one.
    const bool idle = !stop && !newInput && platform::Milliseconds() - start > m_idleMilliseconds;
    if (stop || idle) {
      m_workerActive = false;
    }
    GetLock().Leave();
    if (stop || idle) {
      return false;
    }
    if (newInput) {
      return true;
    }
    platform::SleepMilliseconds(kPollMilliseconds);
  }
}
