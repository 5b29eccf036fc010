#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Memory.h"
#include "core/Thread.h"
#include "support/WaitFor.h"

namespace {

using testwait::WaitFor;

TEST(CriticalSection, RecursiveAndExclusive) {
  TCriticalSection lock;
  lock.Enter();
  lock.Enter();
  EXPECT_EQ(lock.LockCount(), 2);

  std::atomic<bool> otherEntered{false};
  std::thread other([&] {
    lock.Enter();
    otherEntered = true;
    lock.Leave();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(otherEntered);
  lock.Leave();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(otherEntered) << "still held once";
  lock.Leave();
  other.join();
  EXPECT_TRUE(otherEntered);
  EXPECT_EQ(lock.LockCount(), 0);
}

// Base Run; the most-derived destructor stops the thread, as every subclass must.
class TIdleThread : public TThreadable {
 public:
  ~TIdleThread() override { Stop(); }
};

// Counts its runs and, per run, works until told to stop or ends by itself
// after a given number of polls. The events log shows the order of runs.
class TCountingThread : public TThreadable {
 public:
  ~TCountingThread() override { Stop(); }

  void SetPollsBeforeEnding(int32 polls) { m_pollsBeforeEnding = polls; }
  int32 Runs() const { return m_runs; }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(m_eventsMutex);
    return m_events;
  }

 protected:
  void Run() override {
    const int32 run = ++m_runs;
    AddEvent("start " + std::to_string(run) + (IsStopRequested() ? " stopped" : ""));
    // Shared data is touched only under the lock, as the owner would.
    for (int32 poll = 0; m_pollsBeforeEnding < 0 || poll < m_pollsBeforeEnding; ++poll) {
      GetLock().Enter();
      m_work.push_back(poll);
      GetLock().Leave();
      if (IsStopRequested()) {
        AddEvent("stop " + std::to_string(run));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    AddEvent("end " + std::to_string(run));
  }

 private:
  void AddEvent(const std::string& event) {
    std::lock_guard<std::mutex> guard(m_eventsMutex);
    m_events.push_back(event);
  }

  std::atomic<int32> m_pollsBeforeEnding{-1};
  std::atomic<int32> m_runs{0};
  std::vector<int32> m_work;  // destroyed after the derived destructor's Stop
  std::mutex m_eventsMutex;
  std::vector<std::string> m_events;
};

TEST(Threadable, EndsByItselfAndStartsAgain) {
  TCountingThread thread;
  thread.SetPollsBeforeEnding(3);
  EXPECT_FALSE(thread.IsRunning());
  thread.Start();
  ASSERT_TRUE(WaitFor([&] { return !thread.IsRunning(); }));
  EXPECT_EQ(thread.Runs(), 1);

  // The owner's lazy pattern: start again when no thread runs.
  thread.Start();
  ASSERT_TRUE(WaitFor([&] { return thread.Runs() == 2 && !thread.IsRunning(); }));
  EXPECT_EQ(thread.Events(), (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2"}));
}

TEST(Threadable, StartOnRunningThreadStopsItFirst) {
  TCountingThread thread;
  thread.Start();
  ASSERT_TRUE(WaitFor([&] { return thread.Events().size() == 1; }));
  EXPECT_TRUE(thread.IsRunning());

  thread.Start();
  ASSERT_TRUE(WaitFor([&] { return thread.Events().size() == 3; }));
  EXPECT_TRUE(thread.IsRunning());
  // The first run saw the stop and ended before the second began, and the
  // second began with the flag cleared.
  const std::vector<std::string> events = thread.Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "start 1");
  EXPECT_EQ(events[1], "stop 1");
  EXPECT_EQ(events[2], "start 2");

  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.Events().back(), "stop 2");
}

TEST(Threadable, StopJoinsTheIdleLoop) {
  g_assertFailed = 0;
  auto thread = std::make_unique<TIdleThread>();
  thread->Start();
  EXPECT_TRUE(thread->IsRunning());
  thread->Stop();
  EXPECT_FALSE(thread->IsRunning());
  thread->Stop();  // a second stop has nothing to do
  thread->Start();
  thread.reset();  // the destructor stops the running loop
  EXPECT_EQ(g_assertFailed, 0);

  TIdleThread neverStarted;  // destroyed without any thread to wait for
  EXPECT_FALSE(neverStarted.IsRunning());
}

// A subclass that forgets to stop its thread: the base destructor reports it.
// It holds no members, so the late stop that follows harms nothing here.
class TForgetfulThread : public TThreadable {
 public:
  std::atomic<bool> m_inRun{false};

 protected:
  void Run() override {
    m_inRun = true;
    TThreadable::Run();
  }
};

TEST(Threadable, BaseDestructorChecksForAForgottenStop) {
  g_assertFailed = 0;
  {
    TForgetfulThread thread;
    thread.Start();
    // Destroyed only once the thread is inside Run, past its virtual call.
    ASSERT_TRUE(WaitFor([&] { return thread.m_inRun.load(); }));
  }
  EXPECT_EQ(g_assertFailed, 1);
  g_assertFailed = 0;
}

// Ignores the stop flag until released, to drive the 5000 ms limit.
class TStubbornThread : public TThreadable {
 public:
  explicit TStubbornThread(std::shared_future<void> release) : m_release(std::move(release)) {}
  ~TStubbornThread() override { Stop(); }

 protected:
  void Run() override { m_release.wait(); }

 private:
  std::shared_future<void> m_release;
};

TEST(Threadable, StopGivesUpAfterTheLimit) {
  std::promise<void> release;
  // Never deleted: the abandoned thread still touches the object as it ends,
  // and nothing can wait for it any more. Held by a static, so the leak
  // checker sees it kept on purpose.
  static TStubbornThread* const thread = new TStubbornThread(release.get_future().share());
  thread->Start();
  thread->Stop();  // returns after the limit with the thread abandoned
  EXPECT_FALSE(thread->IsRunning());
  thread->Start();  // a new thread, while the old one is still stuck
  EXPECT_TRUE(thread->IsRunning());
  release.set_value();
  thread->Stop();
  EXPECT_FALSE(thread->IsRunning());
}

}  // namespace
