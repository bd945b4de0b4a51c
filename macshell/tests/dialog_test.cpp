/*
 * Tests the dialog helpers on simulated alerts and a simulated main-thread queue. run_alert
 * returns the scripted button index and records what was shown, with one activation. ask_yes_no
 * maps button 0 to true, and inform shows a single OK. A worker's alert runs on the main thread
 * while the worker waits. When the main thread blocks in blocking_wait, a waiting worker gets
 * MainThreadDeadlock and its task is withdrawn.
 */
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "orvane/macshell/dialog.hpp"
#include "orvane/macshell/sim/platform.hpp"
#include "support/sim_fixture.hpp"

namespace {

using namespace orvane_macshell;
using dialog::AlertStyle;

class DialogTest : public SimTest {};

TEST_F(DialogTest, RunAlertOnMainActivatesAndReturnsTheButtonIndex) {
  // Answer 2 picks the third button, "C".
  sim->alerts->script_answer(2);
  EXPECT_EQ(dialog::run_alert(platform(), "Orvane", "Pick one", {"A", "B", "C"}, AlertStyle::Informational),
            2);
  const auto shown = sim->alerts->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Orvane");
  EXPECT_EQ(shown[0].body, "Pick one");
  EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"A", "B", "C"}));
  // Informational is recorded as style 1; ask_yes_no records style 0.
  EXPECT_EQ(shown[0].style, 1);
  EXPECT_EQ(sim->alerts->activations(), 1u);
}

TEST_F(DialogTest, AskYesNoAndInform) {
  sim->alerts->script_answer(0);
  EXPECT_TRUE(dialog::ask_yes_no(platform(), "Orvane history", "Stop keeping recent dictations?"));
  sim->alerts->script_answer(1);
  EXPECT_FALSE(dialog::ask_yes_no(platform(), "Orvane history", "Stop keeping recent dictations?"));
  dialog::inform(platform(), "Orvane", "Orvane is already running.");
  const auto shown = sim->alerts->shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(shown[0].style, 0);
  EXPECT_EQ(shown[2].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(shown[2].style, 1);
}

TEST_F(DialogTest, FromAWorkerItRunsOnMainAndTheWorkerWaitsForTheAnswer) {
  sim->alerts->script_answer(1);
  std::optional<bool> answer;
  // The worker's call blocks until the main thread, pumping below, has run the alert.
  std::thread worker(
      [&] { answer = dialog::ask_yes_no(platform(), "Restart needed", "Restart Orvane now?"); });
  // Done once main has run the alert (pump_until wakes on posts, not on the worker's return).
  const bool ran =
      sim->main_thread->pump_until([&] { return !sim->alerts->shown().empty(); }, std::chrono::seconds(10));
  // Joined before the checks, so the answer has been written.
  worker.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(answer, false);
  EXPECT_EQ(sim->alerts->shown().size(), 1u);
  // Zero off-main calls shows the alert ran on the main thread.
  EXPECT_EQ(sim->alerts->off_main_calls(), 0u);
  EXPECT_EQ(sim->alerts->activations(), 1u);
}

TEST_F(DialogTest, AnAlertFromATaskTheMainThreadWaitsOnFailsInsteadOfHanging) {
  std::string failure;
  // The main thread waits inside blocking_wait while a worker asks for an alert, and the worker
  // gets MainThreadDeadlock, whose message names the deadlock, instead of waiting forever.
  sim->main_thread->blocking_wait([&] {
    std::thread worker([&] {
      try {
        dialog::inform(platform(), "Orvane", "never shown");
      } catch (const sim::MainThreadDeadlock& e) {
        failure = e.what();
      }
    });
    worker.join();
  });
  EXPECT_NE(failure.find("deadlock"), std::string::npos) << failure;
  // The withdrawn task must not show the alert later.
  sim->main_thread->pump();
  EXPECT_TRUE(sim->alerts->shown().empty());
}

TEST_F(DialogTest, AWaiterAlreadyQueuedFailsWhenTheMainThreadStartsBlocking) {
  std::atomic<bool> failed{false};
  std::thread worker([&] {
    try {
      dialog::inform(platform(), "Orvane", "queued before the main thread blocked");
    } catch (const sim::MainThreadDeadlock&) {
      failed = true;
    }
  });
  // Wait, without pumping, until the worker's alert is queued.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Spins with yield and a 10 s deadline, so a stuck worker fails the test rather than hanging it.
  while (sim->main_thread->pending() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(sim->main_thread->pending(), 1u);
  // Entering blocking_wait with a waiter already queued makes that waiter fail; the later pump
  // shows that nothing was displayed.
  sim->main_thread->blocking_wait([&] { worker.join(); });
  EXPECT_TRUE(failed);
  sim->main_thread->pump();
  EXPECT_TRUE(sim->alerts->shown().empty());
}

}  // namespace
