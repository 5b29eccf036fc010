#include "core/Thread.h"

#include <chrono>
#include <system_error>

#include "core/CrashLog.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "platform/Clock.h"

void TCriticalSection::Enter() {
  m_mutex.lock();
  m_lockCount.fetch_add(1, std::memory_order_relaxed);
}

void TCriticalSection::Leave() {
  m_lockCount.fetch_sub(1, std::memory_order_relaxed);
  m_mutex.unlock();
}

namespace {

constexpr auto kStopTimeout = std::chrono::milliseconds(5000);
constexpr uint32 kIdlePollMilliseconds = 10;

}  // namespace

TThreadable::~TThreadable() {
  // By now the subclass's members are destroyed, so a thread still inside Run
  // may be using freed memory: the subclass's destructor should have stopped
  // it. Stopping it here only limits the damage. A thread that ended by
  // itself is merely joined.
  if (IsRunning()) {
    Check(false);
    LogLine("TThreadable::~TThreadable: worker thread still running; the subclass destructor must call Stop");
  }
  Stop();
}

void TThreadable::Start() {
  Stop();
  m_lock.Enter();
  m_stopRequested = false;
  m_running = true;
  m_lock.Leave();

  std::promise<void> finished;
  m_finished = finished.get_future();
  try {
    m_thread = std::thread(&TThreadable::ThreadMain, this, std::move(finished));
  } catch (const std::system_error& error) {
    LogPrintf("TThreadable::Start: cannot create a thread: %s", error.what());
    m_lock.Enter();
    m_running = false;
    m_lock.Leave();
    m_finished = std::future<void>();
  }
}

void TThreadable::Stop() {
  if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
    Check(false);
    LogLine("TThreadable::Stop: called on the worker thread itself; ignored");
    return;
  }

  m_lock.Enter();
  const bool running = m_running;
  if (running) {
    m_stopRequested = true;
  }
  m_lock.Leave();

  if (!m_thread.joinable()) {
    return;
  }
  // A thread that ended by itself has only its last steps left, so the wait
  // ends at once; a running one sees the stop flag at its next poll.
  if (m_finished.valid() && m_finished.wait_for(kStopTimeout) == std::future_status::ready) {
    m_thread.join();
  } else {
    LogLine("TThreadable::Stop: worker thread did not end within 5000 ms; abandoned");
    m_thread.detach();
  }
  m_finished = std::future<void>();

  m_lock.Enter();
  m_running = false;
  m_lock.Leave();
}

bool TThreadable::IsRunning() {
  m_lock.Enter();
  const bool running = m_running;
  m_lock.Leave();
  return running;
}

void TThreadable::Run() {
  while (!IsStopRequested()) {
    platform::SleepMilliseconds(kIdlePollMilliseconds);
  }
}

bool TThreadable::IsStopRequested() {
  m_lock.Enter();
  const bool stop = m_stopRequested;
  m_lock.Leave();
  return stop;
}

void TThreadable::ThreadMain(std::promise<void> finished) {
  // A fault on this thread, a stack overflow included, is reported like one
  // on the game thread.
  PrepareThreadForCrashes();
  Run();
  // Ended by itself: mark the thread gone so the owner's next Start makes a
  // new one. The std::thread object cannot be joined from here; the owner
  // joins it at the next Start or Stop.
  m_lock.Enter();
  if (!m_stopRequested) {
    m_running = false;
  }
  m_lock.Leave();
  finished.set_value();
}
