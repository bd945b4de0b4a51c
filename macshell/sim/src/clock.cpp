/*
 * A clock for tests in which time moves only through sleeps or explicit advances, and the steady
 * and system readings always move together. By default a sleep advances time at once. With hold
 * on, sleepers block until another thread advances past their deadline. Wakers registered with
 * add_waker run after each advance so that other waiting loops can recheck the time.
 */
#include "orvane/macshell/sim/clock.hpp"

#include <thread>

namespace orvane_macshell::sim {

// Starts at the real wall time so that ages computed against real process facts stay sane.
VirtualClock::VirtualClock()
    : steady_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)),
      system_(std::chrono::system_clock::now()) {}

std::chrono::steady_clock::time_point VirtualClock::now() {
  std::lock_guard lock(mutex_);
  return steady_;
}

std::chrono::system_clock::time_point VirtualClock::system_now() {
  std::lock_guard lock(mutex_);
  return system_;
}

// Every sleep is recorded. The hook and wakers run after the lock is released so that they may
// call back into the clock.
void VirtualClock::sleep_for(std::chrono::nanoseconds d) {
  std::function<void(std::chrono::nanoseconds)> hook;
  bool advanced = false;
  {
    std::unique_lock lock(mutex_);
    sleeps_.push_back(d);
    if (hold_) {
      const auto deadline = steady_ + d;
      ++sleepers_;
      // Wakes wait_for_sleepers so a test can tell that this thread is parked.
      cv_.notify_all();
      // Blocks until an advance brings steady time to the deadline. A 5 ms sleep at time t waits
      // until advances total at least 5 ms.
      cv_.wait(lock, [&] { return steady_ >= deadline; });
      --sleepers_;
    } else {
      steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
      system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
      advanced = true;
    }
    hook = hook_;
  }
  if (advanced) {
    std::vector<std::function<void()>> wakers;
    {
      std::lock_guard lock(mutex_);
      wakers = wakers_;
    }
    for (auto& w : wakers) w();
  }
  if (hook) hook(d);
}

void VirtualClock::advance(std::chrono::nanoseconds d) {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
    system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    wakers = wakers_;
  }
  // Wakes held sleepers so they recheck their deadlines against the new time.
  cv_.notify_all();
  for (auto& w : wakers) w();
}

void VirtualClock::set_system_now(std::chrono::system_clock::time_point t) {
  std::lock_guard lock(mutex_);
  system_ = t;
}

void VirtualClock::set_hold(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
}

void VirtualClock::on_sleep(std::function<void(std::chrono::nanoseconds)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

std::vector<std::chrono::nanoseconds> VirtualClock::sleeps() {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

bool VirtualClock::wait_for_sleepers(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return sleepers_ >= n; });
}

void VirtualClock::add_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  wakers_.push_back(std::move(waker));
}

}  // namespace orvane_macshell::sim
