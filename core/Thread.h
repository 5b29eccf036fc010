#pragma once
// Worker threads: a recursive lock and the base of the system's own worker
// threads (the thresholder of the live ink preview).
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "core/Types.h"

// A lock that the thread holding it may enter again. Not shared between
// processes. Code holding a TThreadable's lock takes no other lock.
class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter();
  void Leave();

  // Enter calls not yet matched by Leave, counted in one byte; for inspection.
  uint8 LockCount() const { return m_lockCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint8> m_lockCount{0};
  std::recursive_mutex m_mutex;
};

// An object owning one worker thread that runs its virtual Run, with a stop
// flag and a lock shared by the thread and its owner.
//
// Lifecycle: no thread -> running (Start) -> either ended by itself (Run
// returned without a stop being asked) or stopped (the owner asked and
// waited). Start on a running thread stops it first.
//
// The most-derived class's destructor must call Stop(): once it returns, its
// members are gone while Run may still be using them. The base destructor
// only checks that this was done.
class TThreadable {
 public:
  virtual ~TThreadable();
  TThreadable(const TThreadable&) = delete;
  TThreadable& operator=(const TThreadable&) = delete;

  // Stops a thread still running, clears the stop flag and starts a new
  // thread running Run. A thread that ended by itself is joined first,
  // without waiting.
  void Start();

  // Asks a running thread to stop and waits for it at most 5000 ms. A thread
  // that does not end in time is abandoned with a log line.
  void Stop();

  // True from Start until the thread ended by itself or was stopped.
  bool IsRunning();

 protected:
  TThreadable() = default;

  // Runs on the worker thread. Subclasses test IsStopRequested often enough to
  // end well within 5000 ms. The base version polls every 10 ms until asked
  // to stop.
  virtual void Run();

  bool IsStopRequested();
  // Guards what the thread shares with its owner, the stop flag included.
  TCriticalSection& GetLock() { return m_lock; }

 private:
  void ThreadMain(std::promise<void> finished);

  bool m_stopRequested = false;
  TCriticalSection m_lock;
  std::thread m_thread;              // joinable until joined at the next Start or Stop
  std::future<void> m_finished;      // ready once the thread's body has returned
  bool m_running = false;            // under m_lock: cleared by the thread when it ends by itself
};
