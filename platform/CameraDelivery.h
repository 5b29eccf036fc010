#pragma once
// What every camera kit does to deliver frames, whichever device stands
// behind it: the checks before a capture starts, the owner's callback, and
// the thread a streaming kit delivers on, with the stop request that ends it.
//
// A kit that delivers on the caller's own thread starts without a loop; a
// streaming kit hands over the loop its thread runs, which watches
// StopRequested (or waits in WaitForStop) and delivers through Send.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Camera.h"

namespace platform {

class TCameraDelivery {
 public:
  TCameraDelivery() = default;
  TCameraDelivery(const TCameraDelivery&) = delete;
  TCameraDelivery& operator=(const TCameraDelivery&) = delete;

  // The checks StartCapture makes before anything of the device's own:
  // connected, an Rgb24 capture with a callback, no delivery running.
  TCameraResult CheckStart(bool connected, TCameraImageType type, TCameraCallback callback) const;

  // Starts delivering to callback; with a loop, on a thread of its own that
  // runs the loop. False, and nothing started, when no thread could be had.
  bool Start(TCameraCallback callback, void* user, std::function<void()> loop = {});
  // Ends the delivery: asks the loop to end and waits for its thread. Once it
  // returns, the callback runs no more. Never call it from the loop.
  void Stop();

  // From Start until Stop (a loop that ended by itself still counts).
  bool IsDelivering() const { return m_delivering; }
  bool StopRequested() const { return m_stop.load(); }
  // Waits until the time given or until Stop asks, whichever is first; true
  // when Stop asked.
  bool WaitForStop(std::chrono::steady_clock::time_point due);

  // Hands the callback a frame of width x height RGB pixels; its answer
  // (false: deliver no more).
  bool SendFrame(int32_t width, int32_t height, const uint8_t* pixels) const;
  // Tells the callback that streaming ended by itself, with why.
  void SendFailure(TCameraResult status) const;

 private:
  TCameraCallback m_callback = nullptr;
  void* m_user = nullptr;
  bool m_delivering = false;
  std::thread m_thread;
  std::mutex m_stopLock;
  std::condition_variable m_stopSignal;
  std::atomic<bool> m_stop{false};  // written under m_stopLock
};

}  // namespace platform
