#pragma once
// MainThread: the thread that owns windows, the pill and alerts.

#include <functional>

namespace orvane_macshell::platform {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // True on the main thread.
  virtual bool is_main() = 0;
  // Queues `task` to run on the main thread later; never waits. Tasks run in posting order.
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` on the main thread and returns when it has run (inline when already there).
  virtual void post_and_wait(std::function<void()> task) = 0;
};

}  // namespace orvane_macshell::platform
