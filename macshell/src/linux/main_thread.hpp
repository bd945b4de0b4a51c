#pragma once
// The main thread of a GTK desktop: tasks run on GLib's default main context, in posting order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "orvane/macshell/platform/main_thread.hpp"

namespace orvane_macshell::linux_desktop {

class GlibMainThread final : public platform::MainThread {
 public:
  // The creating thread is main; it must be the thread that runs the GLib loop.
  GlibMainThread();

  bool is_main() override;
  void post(std::function<void()> task) override;
  void post_and_wait(std::function<void()> task) override;

 private:
  static int dispatch(void* self);
  void run_queued();

  const std::thread::id main_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
};

}  // namespace orvane_macshell::linux_desktop
