#pragma once
// Waiting in tests for a condition another thread brings about (a kit's or a
// worker's thread). The limit only keeps a broken build from hanging; it is
// not a timing requirement.
#include <chrono>
#include <thread>

namespace testwait {

template <typename Condition>
bool WaitFor(Condition condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testwait
