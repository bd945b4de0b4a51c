#pragma once
// The main thread as a pumped queue. In tests the test thread is main and pumps; the shell
// adopts its GLib thread and sets a waker that schedules `pump` on the GLib main context.
//
// post_and_wait waits on a condition, not on the host loop: GLib's g_main_context_invoke runs
// inline only for the context's owner and otherwise returns before the task has run. A wait
// that can never end (the main thread is itself waiting on the caller) throws
// MainThreadDeadlock instead of hanging.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "orvane/macshell/platform/main_thread.hpp"

namespace orvane_macshell::sim {

// Thrown by post_and_wait off the main thread when its task cannot run because the main thread
// is blocked; the task is withdrawn and never runs.
class MainThreadDeadlock : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class QueueMainThread final : public platform::MainThread {
 public:
  // The creating thread is main.
  QueueMainThread();

  bool is_main() override;
  void post(std::function<void()> task) override;
  void post_and_wait(std::function<void()> task) override;

  // Controls.
  // Makes the calling thread main.
  void adopt_current_thread();
  // Called (on the posting thread) after each post, so a host loop can schedule `pump`.
  void set_waker(std::function<void()> waker);
  // Runs every queued task on the calling thread (which should be main); how many ran.
  std::size_t pump();
  // Pumps until `done` holds or `timeout` (real time) passes; whether `done` held.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  std::size_t pending();
  // Runs `wait` on the main thread marked as blocked: meanwhile (and for any waiter already
  // queued) post_and_wait from another thread throws MainThreadDeadlock at once.
  void blocking_wait(const std::function<void()>& wait);
  // post_and_wait gives up with MainThreadDeadlock when its task has not started within
  // `limit` of real time (absent: waits for ever, as a shell must while an alert is open).
  void set_wait_limit(std::optional<std::chrono::milliseconds> limit);

 private:
  struct Waiter;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread::id main_;
  std::deque<std::function<void()>> queue_;
  std::function<void()> waker_;
  std::size_t main_blocked_ = 0;
  std::optional<std::chrono::milliseconds> wait_limit_;
};

}  // namespace orvane_macshell::sim
