/*
 * A main thread simulated by a task queue: tasks posted from any thread are queued and run only
 * when the main thread calls pump or pump_until. post_and_wait runs inline on the main thread and
 * otherwise blocks until the task has run, rethrowing any exception it threw. To surface deadlocks
 * it throws MainThreadDeadlock if the task has not started while the main thread is inside
 * blocking_wait, or once the optional wait limit passes. The task is then withdrawn, so a later
 * pump skips it.
 */
#include "orvane/macshell/sim/main_thread.hpp"

#include <exception>

#include <fmt/format.h>

namespace orvane_macshell::sim {

// The constructing thread counts as main until adopt_current_thread is called.
QueueMainThread::QueueMainThread() : main_(std::this_thread::get_id()) {}

bool QueueMainThread::is_main() {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_;
}

void QueueMainThread::post(std::function<void()> task) {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    waker = waker_;
  }
  cv_.notify_all();
  // The waker runs outside the lock, so it may post or pump without deadlocking.
  if (waker) waker();
}

struct QueueMainThread::Waiter {
  enum class State { Queued, Running, Done, Withdrawn } state = State::Queued;
  std::exception_ptr error;
};

void QueueMainThread::post_and_wait(std::function<void()> task) {
  if (is_main()) {
    task();
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  post([this, task = std::move(task), waiter] {
    {
      std::lock_guard lock(mutex_);
      // A withdrawn task is skipped. State changes happen under mutex_, so the waiting caller and
      // the pump agree on whether the task runs.
      if (waiter->state == Waiter::State::Withdrawn) return;
      waiter->state = Waiter::State::Running;
    }
    std::exception_ptr error;
    // An exception is caught here and carried to the waiting caller instead of escaping pump.
    try {
      task();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      waiter->error = error;
      waiter->state = Waiter::State::Done;
    }
    cv_.notify_all();
  });
  std::unique_lock lock(mutex_);
  const auto limit = wait_limit_;
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
  for (;;) {
    if (waiter->state == Waiter::State::Done) break;
    // The deadlock checks apply only while the task is queued; once it is running, the caller
    // waits without limit for it to end.
    if (waiter->state == Waiter::State::Queued) {
      // Withdrawn so that a later pump cannot run a task whose caller has gone.
      if (main_blocked_ > 0) {
        waiter->state = Waiter::State::Withdrawn;
        throw MainThreadDeadlock(
            "main thread: post_and_wait from another thread while the main thread is blocked waiting; "
            "it would deadlock (a modal alert asked for by a task the main thread waits on?)");
      }
      if (limit && std::chrono::steady_clock::now() >= deadline) {
        waiter->state = Waiter::State::Withdrawn;
        throw MainThreadDeadlock(
            fmt::format("main thread: a post_and_wait task did not start within {} ms; the main thread is "
                        "not pumping, probably because it waits on the posting thread (deadlock)",
                        limit->count()));
      }
    }
    // With a 200 ms limit, a task still queued 200 ms later wakes the caller, which then throws on
    // the next pass.
    if (limit && waiter->state == Waiter::State::Queued)
      cv_.wait_until(lock, deadline);
    else
      cv_.wait(lock);
  }
  if (waiter->error) std::rethrow_exception(waiter->error);
}

// Marks the main thread as blocked while wait runs, so a post_and_wait from another thread throws
// instead of hanging. The guard restores the count even if wait throws.
void QueueMainThread::blocking_wait(const std::function<void()>& wait) {
  {
    std::lock_guard lock(mutex_);
    ++main_blocked_;
  }
  // Wakes callers already waiting, so they see the block and throw.
  cv_.notify_all();
  struct Unblock {
    QueueMainThread* self;
    ~Unblock() {
      std::lock_guard lock(self->mutex_);
      --self->main_blocked_;
    }
  } unblock{this};
  wait();
}

void QueueMainThread::set_wait_limit(std::optional<std::chrono::milliseconds> limit) {
  std::lock_guard lock(mutex_);
  wait_limit_ = limit;
}

void QueueMainThread::adopt_current_thread() {
  std::lock_guard lock(mutex_);
  main_ = std::this_thread::get_id();
}

void QueueMainThread::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

// Runs tasks until the queue is empty, including tasks that earlier tasks post. Each task runs
// without the lock.
std::size_t QueueMainThread::pump() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++ran;
  }
}

// Pumps, checks done, then sleeps until a post or the deadline. At the deadline done is checked
// once more without pumping.
bool QueueMainThread::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
      lock.unlock();
      return done();
    }
  }
}

std::size_t QueueMainThread::pending() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace orvane_macshell::sim
