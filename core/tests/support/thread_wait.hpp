#pragma once
// Whether another thread of this process is blocked on a lock or a condition
// variable, as the kernel sees it: the handshake for a test that must know a
// thread is waiting before it lets it go (a sleep only hopes so).

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace orvane_test {

// The calling thread's kernel id. A thread under test stores it first thing,
// then goes on to the call that is to wait.
inline pid_t thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// True while thread `tid` of this process sits in a futex wait: a mutex it
// cannot take or a condition variable. A running thread reads "running".
inline bool in_futex_wait(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return (in >> number) && number == SYS_futex;
}

// Polls until the thread whose id lands in `tid` is in a futex wait; false
// after `limit`.
inline bool until_waiting(const std::atomic<pid_t>& tid,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (tid.load() == 0 || !in_futex_wait(tid.load())) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace orvane_test
