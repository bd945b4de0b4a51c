/*
 * Runs posted tasks on the thread that drives GLib's default main context, keeping at most one
 * idle source pending for the whole queue. post_and_wait runs the task inline when already on the
 * main thread, because waiting there would block the loop that has to run it; from any other
 * thread it posts a wrapper and blocks on the condition variable until the wrapper records
 * completion or an exception, which it then rethrows in the caller.
 */
#include "linux/main_thread.hpp"

#include <glib.h>

#include <exception>
#include <memory>

namespace orvane_macshell::linux_desktop {

GlibMainThread::GlibMainThread() : main_(std::this_thread::get_id()) {}

bool GlibMainThread::is_main() { return std::this_thread::get_id() == main_; }

void GlibMainThread::post(std::function<void()> task) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    schedule = !scheduled_;
    scheduled_ = true;
  }
  // One idle source drains the whole queue, so tasks keep their posting order.
  if (schedule) g_idle_add(&GlibMainThread::dispatch, this);
}

int GlibMainThread::dispatch(void* self) {
  static_cast<GlibMainThread*>(self)->run_queued();
  return G_SOURCE_REMOVE;
}

void GlibMainThread::run_queued() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        // The flag is cleared under the same lock as the empty check, so a post racing the end of
        // a drain either lands in this queue or sees no source pending and adds a fresh one; no
        // task is left stranded.
        scheduled_ = false;
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void GlibMainThread::post_and_wait(std::function<void()> task) {
  if (is_main()) {
    task();
    return;
  }
  struct Result {
    bool done = false;
    std::exception_ptr error;
  };
  auto result = std::make_shared<Result>();
  post([this, result, task = std::move(task)] {
    std::exception_ptr error;
    try {
      task();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      result->error = error;
      result->done = true;
    }
    done_.notify_all();
  });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return result->done; });
  if (result->error) std::rethrow_exception(result->error);
}

}  // namespace orvane_macshell::linux_desktop
