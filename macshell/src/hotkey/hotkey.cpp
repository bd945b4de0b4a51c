#include "orvane/macshell/hotkey.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "orvane/macshell/desktop.hpp"
#include "orvane/macshell/keys.hpp"
#include "orvane/macshell/platform/platform.hpp"
#include "orvane/macshell/thread_name.hpp"

namespace orvane_macshell::hotkey {

namespace {

using keys::MacKey;
using platform::TapEvent;

std::atomic<std::uint64_t> OTHER_KEYS{0};

constexpr std::uint64_t kShiftFlag = 0x20000;

}  // namespace

struct HotkeyEngine::State {
  // The chord state, shared by the tap thread and reconfigure.
  std::mutex mutex;
  HotkeySetting spec;         // guarded by mutex
  bool primary_down = false;  // guarded by mutex
  bool second_down = false;   // guarded by mutex
  bool active = false;        // guarded by mutex
  bool latched = false;       // guarded by mutex (toggle mode only)

  std::atomic<platform::RunLoopRef> run_loop{0};  // the tap thread's loop once live
  // Set by stop; the tap thread ends at its next check even while it has no tap yet.
  std::atomic<bool> stopped{false};
  // Set when the callback threw; the tap thread then makes its tap again.
  std::atomic<bool> failed{false};
  std::mutex failure_mutex;
  std::string failure;                           // guarded by failure_mutex
  HotkeyCallback callback;                       // immutable after start
  std::shared_ptr<platform::Platform> platform;  // the services the thread started with

  // False when the callback threw: an exception must not unwind through the system's run loop.
  bool send(const HotkeyEvent& event) noexcept {
    if (!callback) return true;
    try {
      callback(event);
      return true;
    } catch (const std::exception& e) {
      note_failure(e.what());
    } catch (...) {
      note_failure("unknown exception");
    }
    return false;
  }

  void note_failure(const char* why) noexcept {
    try {
      std::lock_guard lock(failure_mutex);
      failure = why;
    } catch (...) {}
    failed.store(true);
    if (const auto loop = run_loop.load()) platform->run_loop().stop(loop);
  }

  std::string take_failure() {
    std::lock_guard lock(failure_mutex);
    return std::exchange(failure, {});
  }

  // After a failed delivery nobody knows which keys are down: start from none.
  void forget_chord() {
    std::lock_guard lock(mutex);
    primary_down = second_down = active = latched = false;
  }
};

namespace {

using State = HotkeyEngine::State;

// This event's reading of one key: down/up, or nothing.
std::optional<bool> reading(const MacKey& key, const TapEvent& ev) {
  switch (key.kind) {
    case MacKey::Kind::Modifier:
      if (ev.type == platform::kEventFlagsChanged && ev.code == key.code) return (ev.flags & key.mask) != 0;
      return std::nullopt;
    case MacKey::Kind::Key:
      if (ev.type == platform::kEventKeyDown && ev.code == key.code && !ev.repeat) return true;
      if (ev.type == platform::kEventKeyUp && ev.code == key.code) return false;
      return std::nullopt;
    case MacKey::Kind::Unmapped: return std::nullopt;
  }
  return std::nullopt;
}

// Runs inside the system's event delivery: three fields, one lock, no allocation.
void handle(State& st, platform::KeyboardTap& tap, const std::atomic<platform::TapRef>& tap_port,
            const TapEvent& ev) {
  if (ev.type != platform::kEventKeyDown && ev.type != platform::kEventKeyUp &&
      ev.type != platform::kEventFlagsChanged) {
    if (const auto port = tap_port.load()) tap.enable_tap(port, true);
    return;
  }
  std::optional<HotkeyEvent> out;
  bool used = false;
  {
    std::lock_guard lock(st.mutex);
    const bool shift = (ev.flags & kShiftFlag) != 0;
    std::optional<bool> r = reading(keys::mac_key(st.spec.vk), ev);
    bool* slot = &st.primary_down;
    if (!r && st.spec.vk2) {
      r = reading(keys::mac_key(*st.spec.vk2), ev);
      slot = &st.second_down;
    }
    if (r) {
      used = true;
      if (*r != *slot) {
        *slot = *r;
        const bool chord = st.primary_down && (!st.spec.vk2 || st.second_down);
        if (!st.spec.toggle) {
          if (chord && !st.active) {
            st.active = true;
            out = HotkeyEvent::pressed(shift);
          } else if (!chord && st.active) {
            st.active = false;
            out = HotkeyEvent::released();
          }
        } else if (chord && !st.latched) {
          st.latched = true;
          st.active = !st.active;
          out = st.active ? HotkeyEvent::pressed(shift) : HotkeyEvent::released();
        } else if (!chord) {
          st.latched = false;
        }
      }
    }
  }
  if (ev.type == platform::kEventKeyDown && !ev.repeat && !used) OTHER_KEYS.fetch_add(1);
  if (out) st.send(*out);
}

bool grant(platform::Platform& p) {
  return p.accessibility().is_trusted(false) || p.keyboard_tap().preflight_listen_access();
}

enum class Rebuild { Grant, Failed, Finished };
constexpr std::chrono::seconds kFirstBackoff{1};
constexpr std::chrono::seconds kLastBackoff{32};

void run_tap(const std::shared_ptr<State>& st) {
  auto& p = *st->platform;
  auto& tap = p.keyboard_tap();
  auto& loop = p.run_loop();
  bool asked = !ASK_FOR_INPUT_MONITORING.load();
  std::optional<std::string> told;
  std::chrono::seconds backoff = kFirstBackoff;
  for (;;) {
    if (st->stopped.load()) return;
    const bool listen = tap.preflight_listen_access();
    if (!listen && !asked) {
      tap.request_listen_access();
      st->send(HotkeyEvent::log(std::string(
          desktop::pick("hotkey: Input Monitoring is not granted yet; macOS was asked to prompt",
                        "hotkey: the keyboard cannot be read yet; the display was asked again"))));
      asked = true;
    }
    auto tap_port = std::make_shared<std::atomic<platform::TapRef>>(0);
    const platform::TapRef port =
        tap.create_tap(platform::kKeyboardEventMask,
                       [st, tap_port, &tap](const TapEvent& ev) { handle(*st, tap, *tap_port, ev); });
    if (port == 0) {
      // Where the system says why (not a missing grant), say it once per reason.
      if (auto why = tap.unavailable_reason(); why && why != told) {
        st->send(
            HotkeyEvent::log(fmt::format("hotkey: the event tap cannot start ({}); waiting for it", *why)));
        told = std::move(why);
      }
      p.clock().sleep_for(std::chrono::seconds(2));
      continue;
    }
    told.reset();
    tap_port->store(port);
    const platform::SourceRef source = tap.create_run_loop_source(port);
    if (source == 0) {
      st->send(HotkeyEvent::log("hotkey: tap made but no run-loop source; hotkey is dead"));
      tap.invalidate_tap(port);
      return;
    }
    const platform::RunLoopRef here = loop.current();
    loop.add_source(here, source);
    tap.enable_tap(port, true);
    st->run_loop.store(here);
    // A stop that found no run loop yet: the sticky stop ends the first run below.
    if (st->stopped.load()) loop.stop(here);
    const bool held = grant(p);
    st->send(HotkeyEvent::log(fmt::format("hotkey: event tap live (grant held = {})", held)));
    Rebuild why = Rebuild::Grant;
    for (;;) {
      const auto result = loop.run_in_mode(1.0, false);
      if (st->stopped.load()) {
        tap.release_source(source);
        tap.invalidate_tap(port);
        return;
      }
      if (st->failed.exchange(false)) {
        why = Rebuild::Failed;
        break;
      }
      if (result == platform::RunResult::Stopped) {
        tap.release_source(source);
        tap.invalidate_tap(port);
        return;
      }
      if (result == platform::RunResult::Finished) {
        why = Rebuild::Finished;
        break;
      }
      backoff = kFirstBackoff;
      if (grant(p) && !held) break;
    }
    loop.remove_source(here, source);
    tap.invalidate_tap(port);
    tap.release_source(source);
    switch (why) {
      case Rebuild::Grant:
        // A grant given after the tap was made does not reach that tap.
        st->send(HotkeyEvent::log(
            "hotkey: the grant arrived after the tap was made; making it again so other apps reach it"));
        break;
      case Rebuild::Failed:
        st->forget_chord();
        st->send(HotkeyEvent::log(
            fmt::format("hotkey: the hotkey callback failed ({}); making the tap again in {} s",
                        st->take_failure(), backoff.count())));
        break;
      case Rebuild::Finished:
        // A loop that has lost its source returns at once; running it again would spin.
        st->send(HotkeyEvent::log(
            fmt::format("hotkey: the tap's run loop finished on its own; making the tap again in {} s",
                        backoff.count())));
        break;
    }
    if (why != Rebuild::Grant) {
      p.clock().sleep_for(backoff);
      backoff = std::min(backoff * 2, kLastBackoff);
    }
  }
}

void tap_thread(std::shared_ptr<State> st) {
  threads::set_current_name("orvane-hotkey-tap");
  try {
    run_tap(st);
  } catch (const std::exception& e) {
    try {
      st->send(HotkeyEvent::log(fmt::format("hotkey: tap thread ended: {}", e.what())));
    } catch (...) {}
  } catch (...) {}
}

}  // namespace

std::uint64_t other_key_count() { return OTHER_KEYS.load(); }

void report_mapping(const HotkeyCallback& callback, const HotkeySetting& setting) {
  const bool unmapped = keys::mac_key(setting.vk).kind == MacKey::Kind::Unmapped ||
                        (setting.vk2 && keys::mac_key(*setting.vk2).kind == MacKey::Kind::Unmapped);
  if (unmapped && callback)
    callback(HotkeyEvent::log(
        fmt::format("hotkey: {} includes a key with no {} equivalent, so it cannot fire",
                    keys::log_label(setting.vk, setting.vk2), desktop::pick("macOS", "X11"))));
}

HotkeyEngine HotkeyEngine::start(std::shared_ptr<platform::Platform> platform, const HotkeySetting& setting,
                                 HotkeyCallback callback) {
  report_mapping(callback, setting);
  HotkeyEngine engine;
  engine.state_ = std::make_shared<State>();
  engine.state_->spec = setting;
  engine.state_->callback = std::move(callback);
  engine.state_->platform = std::move(platform);
  try {
    std::thread(tap_thread, engine.state_).detach();
  } catch (const std::system_error& e) {
    engine.state_->send(
        HotkeyEvent::log(fmt::format("hotkey: tap thread did not start ({})", e.code().message())));
  }
  return engine;
}

void HotkeyEngine::reconfigure(const HotkeySetting& setting) const {
  if (!state_) return;
  report_mapping(state_->callback, setting);
  bool was_active = false;
  {
    std::lock_guard lock(state_->mutex);
    was_active = state_->active;
    state_->spec = setting;
    state_->primary_down = state_->second_down = state_->active = state_->latched = false;
  }
  if (was_active) state_->send(HotkeyEvent::released());
}

bool HotkeyEngine::drop_latch() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  if (!state_->spec.toggle || !state_->active) return false;
  state_->active = false;
  return true;
}

void HotkeyEngine::stop() && {
  if (!state_) return;
  state_->stopped.store(true);
  if (const auto loop = state_->run_loop.load()) state_->platform->run_loop().stop(loop);
  state_.reset();
}

}  // namespace orvane_macshell::hotkey
