/*
 * Runs HotkeyEngine on the simulated keyboard tap. Each test starts an engine with a HotkeySetting
 * and a callback, injects tap events through the simulator, and compares the Pressed, Released and
 * Log events the callback receives. Events arrive on the engine's tap thread, so a Collector held
 * by shared pointer gathers them under a mutex. Tests wait for its "live" log line before
 * injecting anything. Access, timing and failure paths are driven through the simulator's clock,
 * accessibility and keyboard controls. TearDown stops any engine and requires the keyboard to go
 * idle, so a tap thread left running fails the test.
 */
#include "orvane/macshell/hotkey.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/sim_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using orvane_macshell::hotkey::HotkeyCallback;
using orvane_macshell::hotkey::HotkeyEngine;
using orvane_macshell::hotkey::HotkeyEvent;
using orvane_macshell::hotkey::HotkeySetting;
using orvane_macshell::platform::TapEvent;
namespace platform = orvane_macshell::platform;

// Builds a flags-changed event carrying the whole modifier bitmask as it stands after the change,
// not just the changed bit. Repeat is always false.
TapEvent flags_changed(std::uint16_t code, std::uint64_t flags) {
  return {platform::kEventFlagsChanged, code, flags, false};
}
TapEvent key_down(std::uint16_t code, bool repeat = false, std::uint64_t flags = 0) {
  return {platform::kEventKeyDown, code, flags, repeat};
}
TapEvent key_up(std::uint16_t code) { return {platform::kEventKeyUp, code, 0, false}; }

// Collects what the engine reports; shared with the tap thread, so it outlives the engine.
struct Collector {
  std::mutex m;
  std::condition_variable cv;
  std::vector<HotkeyEvent> events;

  // Each event is appended under the mutex and every waiter is woken, so wait_log rechecks its
  // count on each arrival.
  static HotkeyCallback callback(const std::shared_ptr<Collector>& c) {
    return [c](const HotkeyEvent& e) {
      std::lock_guard lock(c->m);
      c->events.push_back(e);
      c->cv.notify_all();
    };
  }
  // Counts every exact copy of the line logged so far, including earlier ones. A line expected a
  // second time, such as "live" after a rebuild, therefore needs times = 2. Returns false once the
  // timeout (5 s by default) runs out.
  bool wait_log(const std::string& line, std::size_t times = 1, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, timeout, [&] {
      return static_cast<std::size_t>(std::count(events.begin(), events.end(), HotkeyEvent::log(line))) >=
             times;
    });
  }
  // Log lines are dropped so assertions compare key events alone.
  std::vector<HotkeyEvent> keys() {
    std::lock_guard lock(m);
    std::vector<HotkeyEvent> out;
    for (auto& e : events)
      if (e.kind != HotkeyEvent::Kind::Log) out.push_back(e);
    return out;
  }
  std::vector<HotkeyEvent> all() {
    std::lock_guard lock(m);
    return events;
  }
  // Returns the key events and erases them but keeps log lines. The next step's keys() starts
  // empty while wait_log still sees earlier lines.
  std::vector<HotkeyEvent> take_keys() {
    auto k = keys();
    std::lock_guard lock(m);
    std::erase_if(events, [](auto& e) { return e.kind != HotkeyEvent::Kind::Log; });
    return k;
  }
};

// Ready once the callback is destroyed, that is once the engine and its tap thread are gone.
struct EndSignal {
  std::promise<void> p;
  // The promise becomes ready only when the last owner of the signal is destroyed.
  ~EndSignal() { p.set_value(); }
};

// The lambda captures the signal without using it, only to keep it alive. `ended` becomes ready
// once the engine has dropped every copy of the callback.
HotkeyCallback watched(const std::shared_ptr<Collector>& c, std::future<void>& ended) {
  auto signal = std::make_shared<EndSignal>();
  ended = signal->p.get_future();
  return [inner = Collector::callback(c), signal](const HotkeyEvent& e) { inner(e); };
}

// Logged when the tap is running with access held. Tests wait for it because an event injected
// with no live tap is refused.
const std::string kLiveTrue = "hotkey: event tap live (grant held = true)";
const HotkeyEvent kPressed = HotkeyEvent::pressed(false);
const HotkeyEvent kPressedShift = HotkeyEvent::pressed(true);
const HotkeyEvent kReleased = HotkeyEvent::released();

class HotkeyTest : public SimTest {
 protected:
  // ASK_FOR_INPUT_MONITORING is process-wide, so it is cleared for each test. An engine then asks
  // for access only in a test that sets it true.
  void SetUp() override {
    SimTest::SetUp();
    out = std::make_shared<Collector>();
    orvane_macshell::hotkey::ASK_FOR_INPUT_MONITORING = false;
  }
  void TearDown() override {
    // Tests that stop the engine themselves also reset the optional, so stop is not called twice.
    if (engine) std::move(*engine).stop();
    EXPECT_TRUE(sim->keyboard->wait_until_idle(5s));
    SimTest::TearDown();
  }
  void start_live(HotkeySetting setting) {
    engine.emplace(HotkeyEngine::start(sim->platform, setting, Collector::callback(out)));
    ASSERT_TRUE(out->wait_log(kLiveTrue));
  }
  // inject_and_wait returns once the tap has handled the event, so the next expectation sees its
  // effect without sleeping.
  void press(const TapEvent& ev) { ASSERT_TRUE(sim->keyboard->inject_and_wait(ev)); }

  std::shared_ptr<Collector> out;
  std::optional<HotkeyEngine> engine;
};

// Per the key table, vk 162 is code 59 with flag bit 0x1, so only that bit decides. It presses
// when the bit turns on and releases when it turns off. Code 62 with bit 0x2000 is a different
// key. A repeated reading with 0x1 still set gives no second press.
TEST_F(HotkeyTest, HoldControlAlonePressesAndReleasesOnItsFlagBit) {
  start_live({162, std::nullopt, false});
  press(flags_changed(59, 0x1));
  press(flags_changed(62, 0x2000 | 0x1));  // right Control: not ours
  press(flags_changed(59, 0x1));           // same reading again: no event
  press(flags_changed(59, 0x0));
  press(flags_changed(62, 0x0));
  EXPECT_EQ(out->keys(), (std::vector{kPressed, kReleased}));
}

TEST_F(HotkeyTest, ChordFiresOnTheCompletingKeyAndEndsWhenEitherIsLetGo) {
  struct Case {
    const char* name;
    std::vector<TapEvent> events;
    std::vector<HotkeyEvent> expected;
  };
  // Chord 162 + 91 is codes 59 (0x1) and 55 (0x8). It fires on the event that first makes 0x9
  // true, in either order, and releases on the first event that clears either bit. The extra bits
  // in the shift case yield pressed(true).
  const std::vector<Case> cases{
      {"command then control, release command",
       {flags_changed(55, 0x8), flags_changed(59, 0x9), flags_changed(55, 0x1)},
       {kPressed, kReleased}},
      {"control then command, release control",
       {flags_changed(59, 0x1), flags_changed(55, 0x9), flags_changed(59, 0x8), flags_changed(55, 0x0)},
       {kPressed, kReleased}},
      {"shift held while completing",
       {flags_changed(55, 0x8), flags_changed(59, 0x9 | 0x20000 | 0x2), flags_changed(59, 0x8)},
       {kPressedShift, kReleased}},
      {"one key alone never fires", {flags_changed(59, 0x1), flags_changed(59, 0x0)}, {}},
  };
  start_live({162, 91, false});
  // After each case both keys are let go and the resulting events drained, so the next case starts
  // with nothing held.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& ev : c.events) press(ev);
    EXPECT_EQ(out->take_keys(), c.expected);
    press(flags_changed(55, 0));
    press(flags_changed(59, 0));
    out->take_keys();
  }
}

TEST_F(HotkeyTest, ToggleFlipsOnEachCompletionAndIgnoresReleaseAndRepeats) {
  // Toggle on vk 32, which is code 49. The first fresh key-down presses and the next releases.
  // Repeat key-downs and key-ups give nothing.
  start_live({32, std::nullopt, true});
  press(key_down(49));
  press(key_down(49, true));
  press(key_up(49));
  EXPECT_EQ(out->take_keys(), std::vector{kPressed});
  press(key_down(49));
  press(key_down(49, true));
  EXPECT_EQ(out->take_keys(), std::vector{kReleased});
  press(key_up(49));
  EXPECT_TRUE(out->keys().empty());
}

// drop_latch is true only while a toggle is latched on. It clears the latch without sending a
// release, so the next tap presses again.
TEST_F(HotkeyTest, DroppingTheLatchMakesTheNextToggleTapAPress) {
  start_live({32, std::nullopt, true});
  EXPECT_FALSE(engine->drop_latch());  // nothing started
  press(key_down(49));
  press(key_up(49));
  EXPECT_TRUE(engine->drop_latch());
  EXPECT_FALSE(engine->drop_latch());
  press(key_down(49));
  press(key_up(49));
  EXPECT_EQ(out->take_keys(), (std::vector{kPressed, kPressed}));

  // Switching to hold mode while the toggle is latched sends one release, drained on the next
  // line.
  engine->reconfigure({32, std::nullopt, false});
  out->take_keys();  // the reconfigure's release of the running toggle
  press(key_down(49));
  EXPECT_FALSE(engine->drop_latch());  // hold mode: the key itself ends it
  press(key_up(49));
  EXPECT_EQ(out->take_keys(), (std::vector{kPressed, kReleased}));
}

// The counter is global, so it is compared with a value read first. The hotkey and its repeats,
// repeat key-downs of other keys and flags-changed events add nothing. That leaves +2 for the two
// fresh key-downs of code 0.
TEST_F(HotkeyTest, OtherKeysCountsOnlyFreshKeyDownsOutsideTheHotkey) {
  start_live({32, std::nullopt, false});
  const auto before = orvane_macshell::hotkey::other_key_count();
  press(key_down(49));
  press(key_down(49, true));  // auto-repeat of the hotkey
  press(key_down(49, true));
  press(key_up(49));
  EXPECT_EQ(orvane_macshell::hotkey::other_key_count(), before);
  press(key_down(0));  // the letter A, twice, with a repeat between
  press(key_down(0, true));
  press(key_up(0));
  press(key_down(0));
  press(flags_changed(56, 0x2));  // a modifier never counts
  EXPECT_EQ(orvane_macshell::hotkey::other_key_count(), before + 2);
  EXPECT_EQ(out->keys(), (std::vector{kPressed, kReleased}));
}

// Reconfiguring while pressed sends exactly one release, even when called twice with the same
// setting. The new key is live at once.
TEST_F(HotkeyTest, ReconfigureWhileActiveSendsOneReleaseAndWatchesTheNewKey) {
  start_live({162, std::nullopt, false});
  press(flags_changed(59, 0x1));
  engine->reconfigure({32, std::nullopt, false});
  engine->reconfigure({32, std::nullopt, false});
  EXPECT_EQ(out->take_keys(), (std::vector{kPressed, kReleased}));
  press(flags_changed(59, 0x0));  // the old key no longer matters
  press(key_down(49));
  EXPECT_EQ(out->take_keys(), std::vector{kPressed});
}

// vk 20 has no mapping, so start logs this line before anything else and code 57 events fire
// nothing. Reconfiguring to a chord that contains it logs again with the chord's label. The chord
// then cannot fire even when its mapped half, code 59, is held.
TEST_F(HotkeyTest, UnmappedKeyIsReportedAtStartAndReconfigureAndNeverFires) {
  const std::string line = "hotkey: unmapped key includes a key with no X11 equivalent, so it cannot fire";
  start_live({20, std::nullopt, false});
  EXPECT_EQ(out->all().front(), HotkeyEvent::log(line));
  press(key_down(57));  // Caps Lock's macOS code
  press(flags_changed(57, 0x10000));
  engine->reconfigure({162, 20, false});
  EXPECT_TRUE(out->wait_log(
      "hotkey: Left Ctrl + unmapped key includes a key with no X11 equivalent, so it cannot fire"));
  press(flags_changed(59, 0x1));
  EXPECT_TRUE(out->keys().empty());
}

// A timeout disable reaches the engine, which re-enables the tap exactly once; the next key is
// seen.
TEST_F(HotkeyTest, DisabledTapIsEnabledAgainByTheNotification) {
  start_live({32, std::nullopt, false});
  const auto enables = sim->keyboard->enable_calls();
  sim->keyboard->disable_taps(platform::kEventTapDisabledByTimeout);
  ASSERT_TRUE(sim->keyboard->wait_for_live_taps(1, 5s));
  EXPECT_EQ(sim->keyboard->enable_calls(), enables + 1);
  press(key_down(49));
  EXPECT_EQ(out->keys(), std::vector{kPressed});
}

// The held clock makes each sleep block until advanced. Without listen access the engine asks once
// and logs once. It then retries every 2 s without asking again and makes no tap. The retry after
// access appears makes the tap.
TEST_F(HotkeyTest, WithoutAccessItAsksOnceRetriesEveryTwoSecondsAndComesUpWhenGranted) {
  sim->clock->set_hold(true);
  sim->keyboard->set_listen_access(false);
  sim->accessibility->set_trusted(false);
  orvane_macshell::hotkey::ASK_FOR_INPUT_MONITORING = true;
  engine.emplace(HotkeyEngine::start(sim->platform, {32, std::nullopt, false}, Collector::callback(out)));
  ASSERT_TRUE(sim->clock->wait_for_sleepers(1, 5s));
  sim->clock->advance(2s);
  ASSERT_TRUE(sim->clock->wait_for_sleepers(1, 5s));
  EXPECT_EQ(sim->keyboard->request_count(), 1u);
  EXPECT_EQ(sim->keyboard->taps_created(), 0u);
  EXPECT_EQ(
      out->all(),
      std::vector{HotkeyEvent::log("hotkey: the keyboard cannot be read yet; the display was asked again")});
  const auto sleeps = sim->clock->sleeps();
  EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](auto d) { return d == 2s; }));

  sim->keyboard->set_listen_access(true);
  sim->clock->advance(2s);
  ASSERT_TRUE(out->wait_log(kLiveTrue));
  EXPECT_EQ(sim->keyboard->request_count(), 1u);
  press(key_down(49));
  EXPECT_EQ(out->keys(), std::vector{kPressed});
}

// A tap made without the grant keeps running in 1 s slices. When trust appears between slices, the
// tap is invalidated and made again. That gives 2 taps created and 1 invalidated, plus the
// grant-held "live" line.
TEST_F(HotkeyTest, GrantArrivingAfterTheTapWasMadeRebuildsTheTap) {
  sim->keyboard->set_listen_access(false);
  sim->keyboard->set_create_without_access(true);
  sim->accessibility->set_trusted(false);
  engine.emplace(HotkeyEngine::start(sim->platform, {32, std::nullopt, false}, Collector::callback(out)));
  ASSERT_TRUE(out->wait_log("hotkey: event tap live (grant held = false)"));
  ASSERT_TRUE(sim->keyboard->wait_for_runs(1, 5s));
  sim->clock->advance(1s);  // a slice without the grant: nothing changes
  ASSERT_TRUE(sim->keyboard->wait_for_runs(2, 5s));
  EXPECT_EQ(sim->keyboard->taps_created(), 1u);
  sim->accessibility->set_trusted(true);
  sim->clock->advance(1s);
  ASSERT_TRUE(out->wait_log(kLiveTrue));
  EXPECT_TRUE(out->wait_log(
      "hotkey: the grant arrived after the tap was made; making it again so other apps reach it"));
  EXPECT_EQ(sim->keyboard->taps_created(), 2u);
  EXPECT_EQ(sim->keyboard->taps_invalidated(), 1u);
  ASSERT_TRUE(sim->keyboard->wait_for_live_taps(1, 5s));
  press(key_down(49));
  EXPECT_EQ(out->keys(), std::vector{kPressed});
}

// The delay doubles per finished run: the first waits 1 s and the second 2 s. Counting the first
// start, "live" appears three times.
TEST_F(HotkeyTest, ARunLoopThatFinishesBacksOffAndMakesTheTapAgain) {
  start_live({32, std::nullopt, false});
  sim->keyboard->finish_runs(2);
  sim->clock->advance(1s);  // ends the slice now running; the next two finish at once
  EXPECT_TRUE(out->wait_log("hotkey: the tap's run loop finished on its own; making the tap again in 1 s"));
  EXPECT_TRUE(out->wait_log("hotkey: the tap's run loop finished on its own; making the tap again in 2 s"));
  ASSERT_TRUE(out->wait_log(kLiveTrue, 3));
  ASSERT_TRUE(sim->keyboard->wait_for_live_taps(1, 5s));
  EXPECT_EQ(sim->keyboard->finished_runs(), 2u);
  EXPECT_EQ(sim->keyboard->taps_invalidated(), 2u);
  EXPECT_EQ(sim->clock->sleeps(), (std::vector<std::chrono::nanoseconds>{1s, 2s}));
  press(key_down(49));
  EXPECT_EQ(out->keys(), std::vector{kPressed});
}

// The atomic makes only the first press throw. The error is logged with its message and the tap is
// rebuilt after 1 s. The lost press is cleared, so the key-up that follows sends no release.
TEST_F(HotkeyTest, ACallbackThatThrowsIsLoggedAndTheTapIsMadeAgain) {
  auto first = std::make_shared<std::atomic<bool>>(true);
  engine.emplace(HotkeyEngine::start(sim->platform, {32, std::nullopt, false},
                                     [inner = Collector::callback(out), first](const HotkeyEvent& e) {
                                       if (e.kind == HotkeyEvent::Kind::Pressed && first->exchange(false))
                                         throw std::runtime_error("queue gone");
                                       inner(e);
                                     }));
  ASSERT_TRUE(out->wait_log(kLiveTrue));
  press(key_down(49));
  EXPECT_TRUE(out->wait_log("hotkey: the hotkey callback failed (queue gone); making the tap again in 1 s"));
  ASSERT_TRUE(out->wait_log(kLiveTrue, 2));
  ASSERT_TRUE(sim->keyboard->wait_for_live_taps(1, 5s));
  EXPECT_EQ(sim->keyboard->taps_invalidated(), 1u);
  press(key_up(49));  // the lost press is forgotten: no stray release
  press(key_down(49));
  press(key_up(49));
  EXPECT_EQ(out->keys(), (std::vector{kPressed, kReleased}));
}

// Missing run-loop source: the tap is invalidated once and the thread ends without retrying.
TEST_F(HotkeyTest, NoRunLoopSourceEndsTheThreadWithOneLine) {
  sim->keyboard->fail_source_creation();
  engine.emplace(HotkeyEngine::start(sim->platform, {32, std::nullopt, false}, Collector::callback(out)));
  ASSERT_TRUE(out->wait_log("hotkey: tap made but no run-loop source; hotkey is dead"));
  EXPECT_TRUE(sim->keyboard->wait_until_idle(5s));
  EXPECT_EQ(sim->keyboard->taps_invalidated(), 1u);
  // With no live tap the key is refused at once; the bound only keeps a stuck tap from hanging the test.
  EXPECT_EQ(sim->keyboard->live_tap_count(), 0u);
  EXPECT_FALSE(sim->keyboard->inject_and_wait(key_down(49), 5s));
}

// Stopping joins the tap thread and drops its callback copy, which makes `ended` ready. The tap is
// invalidated once and no live tap remains.
TEST_F(HotkeyTest, StopEndsTheThreadAndNoEventArrivesAfterIt) {
  std::future<void> ended;
  engine.emplace(HotkeyEngine::start(sim->platform, {32, std::nullopt, false}, watched(out, ended)));
  ASSERT_TRUE(out->wait_log(kLiveTrue));
  std::move(*engine).stop();
  engine.reset();
  EXPECT_EQ(ended.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(sim->keyboard->taps_invalidated(), 1u);
  EXPECT_EQ(sim->keyboard->live_tap_count(), 0u);
  EXPECT_FALSE(sim->keyboard->inject_and_wait(key_down(49), 5s));
  EXPECT_TRUE(out->keys().empty());
}

// Stopped while sleeping for access: even after access appears and the clock advances, the thread
// ends with no tap made.
TEST_F(HotkeyTest, StopWhileWaitingForAccessEndsTheThreadWithoutATap) {
  sim->clock->set_hold(true);
  sim->keyboard->set_listen_access(false);
  std::future<void> ended;
  engine.emplace(HotkeyEngine::start(sim->platform, {32, std::nullopt, false}, watched(out, ended)));
  ASSERT_TRUE(sim->clock->wait_for_sleepers(1, 5s));
  std::move(*engine).stop();
  engine.reset();
  sim->keyboard->set_listen_access(true);
  sim->clock->advance(2s);
  ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(sim->keyboard->taps_created(), 0u);
}

TEST(HotkeySettingTest, ConvertsFromAnyRecordWithTheSameFields) {
  struct Stored {
    std::uint32_t vk;
    std::optional<std::uint32_t> vk2;
    bool toggle;
  };
  // Any aggregate with the same three fields converts to HotkeySetting. The default setting is
  // {162, 91, false}.
  const HotkeySetting s = Stored{32, std::nullopt, true};
  EXPECT_EQ(s, (HotkeySetting{32, std::nullopt, true}));
  EXPECT_EQ(HotkeySetting{}, (HotkeySetting{162, 91, false}));
}

}  // namespace
