/*
 * Runs one capture at a time: Start stores the callback and may launch a loop, the loop sends
 * frames through it, and Stop raises a flag, wakes the loop and joins it. The callback changes
 * only while no loop thread runs, so the sends read it without a lock.
 */
#include "platform/CameraDelivery.h"

#include <system_error>
#include <utility>

namespace platform {

TCameraResult TCameraDelivery::CheckStart(bool connected, TCameraImageType type, TCameraCallback callback) const {
  if (!connected) {
    return TCameraResult::NotConnected;
  }
  if (type != TCameraImageType::Rgb24 || callback == nullptr) {
    return TCameraResult::InvalidParameter;
  }
  if (m_delivering) {
    return TCameraResult::StillCapturing;
  }
  return TCameraResult::Ok;
}

// Call only after CheckStart passed: assigning over a thread still joinable would terminate the
// program.
bool TCameraDelivery::Start(TCameraCallback callback, void* user, std::function<void()> loop) {
  m_callback = callback;
  m_user = user;
  {
    std::lock_guard<std::mutex> guard(m_stopLock);
    m_stop = false;
  }
  if (loop) {
    try {
      m_thread = std::thread(std::move(loop));
    } catch (const std::system_error&) {
      m_callback = nullptr;
      m_user = nullptr;
      return false;
    }
  }
  m_delivering = true;
  return true;
}

void TCameraDelivery::Stop() {
  if (!m_delivering) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(m_stopLock);
    // Set under the lock, so a waiter between its test and its sleep cannot miss the wake.
    m_stop = true;
  }
  m_stopSignal.notify_all();
  if (m_thread.joinable()) {
    m_thread.join();
  }
  m_delivering = false;
  m_callback = nullptr;
  m_user = nullptr;
}

bool TCameraDelivery::WaitForStop(std::chrono::steady_clock::time_point due) {
  std::unique_lock<std::mutex> lock(m_stopLock);
  return m_stopSignal.wait_until(lock, due, [this] { return m_stop.load(); });
}

bool TCameraDelivery::SendFrame(int32_t width, int32_t height, const uint8_t* pixels) const {
  TCameraFrame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels = pixels;
  return m_callback(TCameraResult::Ok, &frame, m_user);
}

void TCameraDelivery::SendFailure(TCameraResult status) const { m_callback(status, nullptr, m_user); }

}  // namespace platform
