#pragma once
// The global hotkey: a single key or a two-key chord watched system-wide on the thread
// "orvane-hotkey-tap", reported as presses (with the Shift flag), releases and diagnostic
// lines through one callback. The engine never logs; its lines travel as Log events.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::hotkey {

// The hotkey as the settings store it (Windows virtual-key codes). Converts implicitly from
// the settings record's hotkey, which has the same three fields.
struct HotkeySetting {
  std::uint32_t vk = 162;
  std::optional<std::uint32_t> vk2 = 91;
  bool toggle = false;

  HotkeySetting() = default;
  HotkeySetting(std::uint32_t vk_, std::optional<std::uint32_t> vk2_, bool toggle_)
      : vk(vk_), vk2(vk2_), toggle(toggle_) {}
  template <class S>
  requires(!std::same_as<S, HotkeySetting>) && requires(const S& s) {
    { s.vk } -> std::convertible_to<std::uint32_t>;
    { s.vk2 } -> std::convertible_to<std::optional<std::uint32_t>>;
    { s.toggle } -> std::convertible_to<bool>;
  }
  HotkeySetting(const S& s) : vk(s.vk), vk2(s.vk2), toggle(s.toggle) {}
  bool operator==(const HotkeySetting&) const = default;
};

struct HotkeyEvent {
  enum class Kind { Pressed, Released, Log } kind = Kind::Released;
  bool shift = false;  // Pressed: Shift was down on the event that completed the chord
  std::string text;    // Log: one line, prefixed "hotkey: "

  static HotkeyEvent pressed(bool shift) { return {Kind::Pressed, shift, {}}; }
  static HotkeyEvent released() { return {Kind::Released, false, {}}; }
  static HotkeyEvent log(std::string line) { return {Kind::Log, false, std::move(line)}; }
  bool operator==(const HotkeyEvent&) const = default;
};

// Called on the tap thread and on the thread that calls start or reconfigure, possibly at
// once: it must be thread-safe. Never called with the engine's lock held. Should it throw,
// the line is logged through it and the tap is made again.
using HotkeyCallback = std::function<void(const HotkeyEvent&)>;

// Whether the tap thread may ask macOS (once) for Input Monitoring. Set before start.
inline std::atomic<bool> ASK_FOR_INPUT_MONITORING{false};

// Key presses that were not part of the hotkey, since the process began.
std::uint64_t other_key_count();

// Sends the "cannot fire" line when a key of `setting` has no macOS equivalent.
void report_mapping(const HotkeyCallback& callback, const HotkeySetting& setting);

class HotkeyEngine {
 public:
  // Reports the mapping, then starts the detached tap thread on `platform`'s services, which it
  // keeps for its whole life. Returns the engine even when the thread could not start (it then
  // says so through the callback and never fires).
  static HotkeyEngine start(std::shared_ptr<platform::Platform> platform, const HotkeySetting& setting,
                            HotkeyCallback callback);

  // Watches `setting` from the next key event on; a chord active now is reported released.
  void reconfigure(const HotkeySetting& setting) const;

  // Toggle mode: forgets a started dictation so that the next tap is a press again (for a
  // press the caller refused). True when there was one; hold mode: false, nothing changes.
  bool drop_latch() const;

  // Stops the tap thread's run loop; the thread ends on its own. Does not wait.
  void stop() &&;

  struct State;

 private:
  HotkeyEngine() = default;
  std::shared_ptr<State> state_;
};

}  // namespace orvane_macshell::hotkey
