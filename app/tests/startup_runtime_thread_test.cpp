// The runtime thread is stopped and waited for before the process ends, so
// what it owns (the engine, the local cleanup server) is dropped.

#include <orvane/app/runtime_state.hpp>
#include <orvane/app/runtime_thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "thread_wait.hpp"

using namespace std::chrono_literals;
using orvane_app_lib::RuntimeThread;

namespace {

// Stands in for the engine: its drop is what must happen before the end.
struct Owned {
  std::atomic<bool>& dropped;
  ~Owned() { dropped = true; }
};

}  // namespace

TEST(RuntimeThread, StopEndsTheBodyAndItsOwnedThingsAreDropped) {
  std::atomic<bool> dropped{false};
  RuntimeThread t;
  t.start([&](std::stop_token stop) {
    Owned engine{dropped};
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
  });
  EXPECT_TRUE(t.stop(5s));
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(RuntimeThread().stop(0ms)) << "nothing started: nothing to wait for";
}

TEST(RuntimeThread, ABusyBodyOnlyDelaysTheEndByTheBound) {
  std::atomic<bool> release{false};
  RuntimeThread t;
  t.start([&](std::stop_token) {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  EXPECT_FALSE(t.stop(50ms));
  release = true;
  EXPECT_TRUE(t.stop(5s));
}

TEST(RuntimeThread, TheWaitForASpeechModelEndsOnStop) {
  namespace rs = orvane_app_lib::runtime_state;
  std::atomic<int> outcome{-1};
  std::atomic<pid_t> waiter{0};
  RuntimeThread t;
  t.start([&](std::stop_token stop) {
    waiter = orvane_test::thread_id();
    outcome = rs::wait_for_model(stop) ? 1 : 0;
  });
  EXPECT_TRUE(orvane_test::until_waiting(waiter)) << "the thread never waited for a model";
  EXPECT_TRUE(t.stop(5s));
  EXPECT_EQ(outcome, 0);

  rs::notify_model_installed();
  EXPECT_TRUE(rs::wait_for_model(std::stop_token()));  // a mark is still taken as before
}
