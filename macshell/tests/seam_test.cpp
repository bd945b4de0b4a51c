// The seam itself: the platform, the main-thread queue, the run loop and the small services.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "orvane/macshell/thread_name.hpp"
#include "support/sim_fixture.hpp"

namespace {

using namespace std::chrono_literals;
namespace platform = orvane_macshell::platform;
namespace sim = orvane_macshell::sim;

// An empty Services value is expected to make the Platform constructor throw
// std::invalid_argument, so a Platform is never built with services left unset.
TEST(PlatformTest, RefusesAnIncompletePlatform) {
  EXPECT_THROW(platform::Platform(platform::Platform::Services{}), std::invalid_argument);
}

TEST_F(SimTest, MainThreadRunsPostedWorkInOrderWhenPumped) {
  // The thread that runs the test is expected to count as the main thread.
  auto& main = *sim->main_thread;
  EXPECT_TRUE(main.is_main());
  std::vector<int> ran;
  std::promise<bool> off_main;
  std::thread worker([&] {
    off_main.set_value(main.is_main());
    main.post([&] { ran.push_back(1); });
    // post_and_wait keeps the worker blocked until the test thread pumps, so task 3 can only be
    // posted after task 2 has run on the main thread.
    main.post_and_wait([&] { ran.push_back(2); });  // returns only after the main thread ran it
    main.post([&] { ran.push_back(3); });
  });
  // Getting the future waits until the worker has started and found that it is not on the main
  // thread, before any pumping begins.
  EXPECT_FALSE(off_main.get_future().get());
  // pump_until runs queued work on this thread until all three tasks have run or five seconds
  // pass. The join must come after it, because the worker stays blocked in post_and_wait until
  // task 2 is pumped.
  EXPECT_TRUE(main.pump_until([&] { return ran.size() == 3; }, 5s));
  worker.join();
  EXPECT_EQ(ran, (std::vector{1, 2, 3}));
  // When called on the main thread itself, post_and_wait runs the task directly, so the check
  // below needs no pump.
  main.post_and_wait([&] { ran.push_back(4); });  // inline on main
  EXPECT_EQ(ran.back(), 4);
}

TEST_F(SimTest, RunLoopStopIsStickyAndALoopWithoutSourcesFinishes) {
  auto& loop = sim->platform->run_loop();
  // With no sources added, the run ends at once with Finished instead of waiting out its
  // one-second limit.
  EXPECT_EQ(loop.run_in_mode(1.0, false), platform::RunResult::Finished);
  auto& tap = sim->platform->keyboard_tap();
  const auto port = tap.create_tap(platform::kKeyboardEventMask, [](const platform::TapEvent&) {});
  ASSERT_NE(port, 0u);
  const auto source = tap.create_run_loop_source(port);
  loop.add_source(loop.current(), source);
  // stop is requested before the run starts, yet that run still ends with Stopped.
  loop.stop(loop.current());
  EXPECT_EQ(loop.run_in_mode(1.0, false), platform::RunResult::Stopped);
  // Events queued before the run are handled inside it.
  ASSERT_EQ(sim->keyboard->inject({platform::kEventKeyDown, 3, 0, false}).wait_for(0s),
            std::future_status::timeout);
  // The injected key-down's future has not completed yet, because no run has handled it. A run
  // with true as its second argument returns HandledSource once it has handled that event.
  EXPECT_EQ(loop.run_in_mode(1.0, true), platform::RunResult::HandledSource);
  // The helper waits until the simulated keyboard reports two runs, then advances the simulated
  // clock by one second. The run's timeout is measured on that clock, so TimedOut can only come
  // after the advance.
  std::thread advancer([&] {
    ASSERT_TRUE(sim->keyboard->wait_for_runs(2, 5s));
    sim->clock->advance(1s);
  });
  EXPECT_EQ(loop.run_in_mode(1.0, false), platform::RunResult::TimedOut);
  advancer.join();
  tap.invalidate_tap(port);
}

// With hold on, sleep_for on the simulated clock blocks until the test advances time. After the
// first one-second advance the two-second sleeper is still waiting, and the second advance
// releases it, so exactly 2s has elapsed.
TEST_F(SimTest, HeldVirtualSleepWaitsForTheTest) {
  sim->clock->set_hold(true);
  const auto t0 = sim->clock->now();
  std::thread sleeper([&] { sim->clock->sleep_for(2s); });
  ASSERT_TRUE(sim->clock->wait_for_sleepers(1, 5s));
  sim->clock->advance(1s);
  EXPECT_TRUE(sim->clock->wait_for_sleepers(1, 5s));
  sim->clock->advance(1s);
  sleeper.join();
  EXPECT_EQ(sim->clock->now() - t0, 2s);
}

TEST_F(SimTest, KeychainKeepsItemsInMemoryWithForcedStatuses) {
  auto& kc = sim->platform->keychain();
  const std::vector<std::uint8_t> secret{'k', 'e', 'y'};
  EXPECT_EQ(kc.add("Orvane", "Orvane/byo-cleanup", secret), platform::kErrSecSuccess);
  // Adding the same service and account again is refused as a duplicate instead of overwriting the
  // stored item.
  EXPECT_EQ(kc.add("Orvane", "Orvane/byo-cleanup", secret), platform::kErrSecDuplicateItem);
  auto read = kc.copy_matching("Orvane", "Orvane/byo-cleanup");
  EXPECT_EQ(read.status, platform::kErrSecSuccess);
  EXPECT_EQ(read.data, secret);
  EXPECT_EQ(kc.copy_matching("Orvane", "Orvane/byo-stt").status, platform::kErrSecItemNotFound);
  // force_copy makes each copy_matching return the given status unchanged until it is reset with
  // std::nullopt.
  sim->keychain->force_copy(-25293);
  EXPECT_EQ(kc.copy_matching("Orvane", "Orvane/byo-cleanup").status, -25293);
  sim->keychain->force_copy(std::nullopt);
  EXPECT_EQ(kc.remove("Orvane", "Orvane/byo-cleanup"), platform::kErrSecSuccess);
  // After the first remove, a second remove of the same pair finds nothing.
  EXPECT_EQ(kc.remove("Orvane", "Orvane/byo-cleanup"), platform::kErrSecItemNotFound);
  EXPECT_EQ(sim->keychain->item_count(), 0u);
}

TEST_F(SimTest, SmallServicesSayUnavailableRatherThanFakeIt) {
  auto& p = *sim->platform;
  // A std::nullopt status stands for an unavailable service: the status has no value and a request
  // returns false.
  sim->media_auth->set_status(std::nullopt);
  EXPECT_FALSE(p.media_auth().microphone_status().has_value());
  EXPECT_FALSE(p.media_auth().request_microphone());
  sim->media_auth->set_status(0);
  sim->media_auth->set_answer_on_request(3);
  EXPECT_TRUE(p.media_auth().request_microphone());
  EXPECT_EQ(p.media_auth().microphone_status(), 3);

  EXPECT_EQ(p.login_items().main_app_status(), 0);
  sim->login_items->set_register_result(2);
  // register_main_app succeeds, and the status afterwards is the result set for registration, 2
  // here.
  EXPECT_TRUE(p.login_items().register_main_app());
  EXPECT_EQ(p.login_items().main_app_status(), 2);
  sim->login_items->set_status(std::nullopt);
  EXPECT_FALSE(p.login_items().register_main_app());

  EXPECT_FALSE(p.launch_event().launch_property().has_value());
  sim->launch_event->set_launch_property(platform::kLaunchedAsLoginItem);
  // The launch property has no value until one is set, and then it reads back as this constant.
  EXPECT_EQ(p.launch_event().launch_property(), 0x6C676974u);
}

TEST_F(SimTest, AlertsFollowTheScriptAndCountCallsOffTheMainThread) {
  auto& alerts = sim->platform->alerts();
  // The scripted answer 1 applies to the first alert, giving 1001. The next alert has no script
  // and returns 1000.
  sim->alerts->script_answer(1);
  EXPECT_EQ(alerts.run_modal({"Orvane", "Really?", {"Yes", "No"}, 0, std::nullopt}), 1001);
  EXPECT_EQ(alerts.run_modal({"Orvane", "Again?", {"Yes", "No"}, 0, std::nullopt}), 1000);
  EXPECT_EQ(sim->alerts->shown().size(), 2u);
  EXPECT_EQ(sim->alerts->off_main_calls(), 0u);
  // activate_app called from another thread is counted as an off-main call.
  std::thread([&] { alerts.activate_app(); }).join();
  EXPECT_EQ(sim->alerts->off_main_calls(), 1u);
}

TEST_F(SimTest, PillSceneRecordsViewsWithDeterministicMetrics) {
  auto& ui = sim->platform->pill_ui();
  const auto panel = ui.create_panel({0, 0, 120, 26}, 0x80);
  const auto box = ui.create_box(0);
  ui.set_content_view(panel, box);
  const auto label = ui.create_label(box);
  ui.set_label_bold_font(label, 12);
  ui.set_label_text(label, "EN");
  // The simulated metrics make a label's width characters times size times 0.6 and its height size
  // times 1.2, so "EN" at 12 points is 2·12·0.6 = 14.4 wide and 12·1.2 = 14.4 tall.
  EXPECT_EQ(ui.intrinsic_size(label), (platform::Size{2 * 12 * 0.6, 12 * 1.2}));
  ui.order_front_regardless(panel);
  EXPECT_TRUE(sim->pill_ui->view(panel)->on_screen);
  EXPECT_EQ(sim->pill_ui->view(panel)->content, box);
  // With no main screen set, the visible frame has no value.
  sim->pill_ui->set_main_screen(std::nullopt);
  EXPECT_FALSE(ui.main_screen_visible_frame().has_value());
  EXPECT_EQ(sim->pill_ui->off_main_calls(), 0u);
}

TEST(UserDefaultsTest, SeededFromTheEnvironmentForManualRuns) {
  struct Case {
    std::optional<std::string> lang, language;
    std::optional<std::vector<std::string>> languages;
    std::optional<std::string> locale;
  };
  // LANG gives AppleLocale with its codeset removed (en_US.UTF-8 becomes en_US). A colon-separated
  // LANGUAGE becomes AppleLanguages, and without it the list is LANG's locale. A LANG of C, or no
  // LANG at all, sets neither key.
  const std::vector<Case> cases{
      {"en_US.UTF-8", std::nullopt, std::vector<std::string>{"en_US"}, "en_US"},
      {"fr_FR.UTF-8", "ar:en_GB", std::vector<std::string>{"ar", "en_GB"}, "fr_FR"},
      {"C", std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    sim::SimUserDefaults d;
    // The lookup answers "LANG" with the case's lang and any other name with its language.
    d.seed_from_environment([&](std::string_view name) { return name == "LANG" ? c.lang : c.language; });
    EXPECT_EQ(d.string_array("AppleLanguages"), c.languages);
    EXPECT_EQ(d.string_value("AppleLocale"), c.locale);
  }
}

TEST(ThreadNameTest, LogicalNameIsKeptWhole) {
  std::string seen;
  char os[32] = {};
  std::thread([&] {
    orvane_macshell::threads::set_current_name("orvane-hotkey-tap");
    seen = orvane_macshell::threads::current_name();
    ::pthread_getname_np(::pthread_self(), os, sizeof os);
  }).join();
  EXPECT_EQ(seen, "orvane-hotkey-tap");
  // The OS keeps only the first 15 characters of the 17-character name, while current_name returns
  // the logical name whole.
  EXPECT_STREQ(os, "orvane-hotkey-t");
  // Names are per thread, and the test thread never set one, so its current name is empty.
  EXPECT_EQ(orvane_macshell::threads::current_name(), "");
}

}  // namespace
