#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "capture/ThresholderThread.h"
#include "core/Memory.h"
#include "support/WaitFor.h"

namespace {

using testwait::WaitFor;

constexpr int32 kSide = TThresholderThread::kSide;
// Short enough to keep the tests quick, long enough for one thresholding of
// a preview even under a sanitizer.
constexpr uint32 kIdleMilliseconds = 100;

// A light grey preview with one dark square of ink whose top-left corner is
// at (x, y); each test picture has its square elsewhere.
TArray<uint32> Preview(int32 x, int32 y) {
  TArray<uint32> pixels;
  pixels.SetCount(kSide * kSide);
  for (int32 row = 0; row < kSide; ++row) {
    for (int32 column = 0; column < kSide; ++column) {
      const bool ink = column >= x && column < x + 24 && row >= y && row < y + 24;
      const uint32 level = ink ? 30 : 215;
      pixels[row * kSide + column] = 0xFF000000u | level << 16 | level << 8 | level;
    }
  }
  return pixels;
}

struct Picture {
  int32 x;
  int32 y;
};
constexpr Picture kA{60, 70};
constexpr Picture kB{150, 90};
constexpr Picture kC{100, 160};

// The square's centre is ink and the other pictures' squares are paper.
bool IsMaskOf(const TArray<uint8>& mask, Picture picture) {
  for (const Picture& other : {kA, kB, kC}) {
    const uint8 centre = mask[(other.y + 12) * kSide + other.x + 12];
    const bool same = other.x == picture.x && other.y == picture.y;
    if (centre != (same ? 0 : 255)) {
      return false;
    }
  }
  return true;
}

bool IsBlank(const TArray<uint8>& mask) {
  for (int32 i = 0; i < mask.Count(); ++i) {
    if (mask[i] != 255) {
      return false;
    }
  }
  return mask.Count() == kSide * kSide;
}

class ThresholderThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread->Reset();
    output.SetCount(kSide * kSide);
  }

  void Post(Picture picture) { thread->PostInput(Preview(picture.x, picture.y)); }
  TArray<uint8>& Fetch() {
    thread->FetchOutput(output);
    return output;
  }
  bool WaitIdle() {
    return WaitFor([&] { return !thread->IsRunning(); });
  }

  // About 200 kB of thresholder: on the heap.
  std::unique_ptr<TThresholderThread> thread = std::make_unique<TThresholderThread>(kIdleMilliseconds);
  TArray<uint8> output;
};

TEST_F(ThresholderThreadTest, HandsBackThePreviousInputsMaskAndEndsWhenIdle) {
  EXPECT_TRUE(IsBlank(Fetch())) << "masks start as paper";
  EXPECT_FALSE(thread->IsRunning());

  Post(kA);
  EXPECT_TRUE(thread->IsRunning()) << "the first hand-over starts the worker";
  ASSERT_TRUE(WaitIdle()) << "ends by itself without new input";
  // The worker thresholded A in its own slot; the game's slot still has the
  // blank page.
  EXPECT_TRUE(IsBlank(Fetch()));

  // The next hand-over starts a new worker, which takes B's slot and hands
  // A's over.
  Post(kB);
  EXPECT_TRUE(thread->IsRunning());
  ASSERT_TRUE(WaitFor([&] { return IsMaskOf(Fetch(), kA); }));
  ASSERT_TRUE(WaitIdle());
  Post(kC);
  ASSERT_TRUE(WaitFor([&] { return IsMaskOf(Fetch(), kB); }));
}

TEST_F(ThresholderThreadTest, OnlyTheNewestOfSeveralHandOversIsThresholded) {
  for (int32 i = 0; i < 20; ++i) {
    Post(i % 2 == 0 ? kA : kB);
  }
  Post(kC);
  ASSERT_TRUE(WaitIdle());
  // Whatever the worker skipped, it ended on the newest input.
  Post(kA);
  ASSERT_TRUE(WaitFor([&] { return IsMaskOf(Fetch(), kC); }));
}

// A worker whose last steps after deciding to end take a while, so a
// hand-over can be made to land between that decision and the thread's end.
class TSlowEndingThresholder : public TThresholderThread {
 public:
  TSlowEndingThresholder() : TThresholderThread(1) {}
  ~TSlowEndingThresholder() override { Stop(); }

  std::atomic<bool> ending{false};

 protected:
  void Run() override {
    ending = false;
    TThresholderThread::Run();
    ending = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
};

// A hand-over just as the worker decides it has waited long enough must
// either reach that worker or start a new one: no input may be left lying in
// a slot with no worker to process it.
TEST_F(ThresholderThreadTest, HandOverNeverRacesTheIdleExit) {
  auto slow = std::make_unique<TSlowEndingThresholder>();
  slow->Reset();
  slow->PostInput(Preview(kA.x, kA.y));
  ASSERT_TRUE(WaitFor([&] { return slow->ending.load(); }));
  ASSERT_TRUE(slow->IsRunning()) << "the thread has not ended yet";
  slow->PostInput(Preview(kB.x, kB.y));
  ASSERT_TRUE(WaitFor([&] { return !slow->IsRunning(); }));
  // B was thresholded: the next hand-over's worker swaps its mask to the
  // game's side (with B left lying, A's would stay there).
  slow->PostInput(Preview(kC.x, kC.y));
  ASSERT_TRUE(WaitFor([&] { return !slow->IsRunning(); }));
  slow->FetchOutput(output);
  EXPECT_TRUE(IsMaskOf(output, kB));
}

TEST_F(ThresholderThreadTest, DestroyedOrResetWhileRunning) {
  thread = std::make_unique<TThresholderThread>();  // the real idle second
  thread->Reset();
  Post(kA);
  Post(kB);
  ASSERT_TRUE(thread->IsRunning());
  const auto start = std::chrono::steady_clock::now();
  thread->Reset();  // stops the worker before it resizes the slots
  EXPECT_FALSE(thread->IsRunning());
  EXPECT_TRUE(IsBlank(Fetch()));
  Post(kC);
  ASSERT_TRUE(thread->IsRunning());
  thread.reset();
  // Not a timing requirement: only that the stop flag was seen, long before
  // the idle second or the 5 s stop limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(ThresholderThreadTest, WrongCountsRaiseTheCheckFlagAndStayInTheSlot) {
  g_assertFailed = 0;
  TArray<uint32> large = Preview(kA.x, kA.y);
  large.SetCount(kSide * kSide + 100);
  thread->PostInput(large);
  EXPECT_EQ(g_assertFailed, 1);
  ASSERT_TRUE(WaitIdle());

  g_assertFailed = 0;
  TArray<uint8> small;
  small.SetCount(10);
  thread->FetchOutput(small);
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_EQ(small.Count(), kSide * kSide) << "resized to the mask";

  // Before Reset there is no slot to post into and nothing starts.
  g_assertFailed = 0;
  auto fresh = std::make_unique<TThresholderThread>(kIdleMilliseconds);
  fresh->PostInput(Preview(kA.x, kA.y));
  EXPECT_EQ(g_assertFailed, 1);
  EXPECT_FALSE(fresh->IsRunning());
  g_assertFailed = 0;
}

}  // namespace
