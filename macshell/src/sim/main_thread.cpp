/*
 * A simulated main thread for tests. Any thread can post tasks into a mutex-guarded deque, and the
 * owning thread runs them with pump or pump_until. post also wakes condition-variable waiters and
 * calls an optional waker so an event loop can schedule a pump. post_and_wait runs the task inline
 * on the main thread; elsewhere it blocks until the task has run and rethrows the task's
 * exception.
 */
#include "orvane/macshell/sim/main_thread.hpp"

#include <future>

namespace orvane_macshell::sim {

// The constructing thread is main until adopt_current_thread moves that role.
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
        // The waker is copied under the lock and called after it is released, so the waker runs
        // with no lock held.
        waker = waker_;
    }
    cv_.notify_all();
    if (waker) waker();
}

void QueueMainThread::post_and_wait(std::function<void()> task) {
    // Running inline keeps the main thread from blocking on a task that only it could run.
    if (is_main()) {
        task();
        return;
    }
    // The promise is held by shared_ptr because std::function needs a copyable callable and
    // std::promise is move-only.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post([task = std::move(task), done] {
        try {
            task();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    finished.get();
}

void QueueMainThread::adopt_current_thread() {
    std::lock_guard lock(mutex_);
    main_ = std::this_thread::get_id();
}

void QueueMainThread::set_waker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
}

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
        // Tasks run with the lock released so they may post more; the loop rechecks the queue and
        // runs those in the same call.
        task();
        ++ran;
    }
}

bool QueueMainThread::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // Wakes only on new posts, not when done changes, so a condition set by another thread
        // without posting is seen at the deadline; done is checked once more then.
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
