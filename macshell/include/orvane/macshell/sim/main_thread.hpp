#pragma once
// The main thread as a pumped queue. In tests the test thread is main and pumps; the shell
// adopts its GLib thread and sets a waker that schedules `pump` on the GLib main context.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "orvane/macshell/platform/main_thread.hpp"

namespace orvane_macshell::sim {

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

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread::id main_;
    std::deque<std::function<void()>> queue_;
    std::function<void()> waker_;
};

}  // namespace orvane_macshell::sim
