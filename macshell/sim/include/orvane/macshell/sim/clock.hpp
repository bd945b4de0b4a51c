#pragma once
// Clocks of this machine: the real one, and a virtual one for tests.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "orvane/macshell/platform/clock.hpp"

namespace orvane_macshell::sim {

using RealClock = platform::SystemClock;

// Virtual time. By default a sleep advances the clock by its length and returns at once;
// with hold on, a sleeper blocks until a test advances the clock past its deadline.
class VirtualClock final : public platform::Clock {
 public:
  VirtualClock();

  std::chrono::steady_clock::time_point now() override;
  std::chrono::system_clock::time_point system_now() override;
  void sleep_for(std::chrono::nanoseconds d) override;

  // Test controls.
  // Moves both clocks forward and wakes sleepers and waiters.
  void advance(std::chrono::nanoseconds d);
  void set_system_now(std::chrono::system_clock::time_point t);
  void set_hold(bool hold);
  // Called on the sleeping thread after each sleep's time has passed (before it returns).
  void on_sleep(std::function<void(std::chrono::nanoseconds)> hook);
  // Every sleep requested so far, in order.
  std::vector<std::chrono::nanoseconds> sleeps();
  // Waits (real time, bounded) until at least `n` threads are blocked in a held sleep.
  bool wait_for_sleepers(std::size_t n, std::chrono::milliseconds timeout);
  // Registers a function called after every advance (for run loops waiting on virtual time).
  void add_waker(std::function<void()> waker);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::chrono::steady_clock::time_point steady_;
  std::chrono::system_clock::time_point system_;
  bool hold_ = false;
  std::size_t sleepers_ = 0;
  std::vector<std::chrono::nanoseconds> sleeps_;
  std::function<void(std::chrono::nanoseconds)> hook_;
  std::vector<std::function<void()>> wakers_;
};

}  // namespace orvane_macshell::sim
