#pragma once
// The runtime queue: one unbounded multi-producer, single-consumer channel of
// `Event`s into the dictation loop, and the slot `SIGNAL` that lets any thread
// signal a settings change.

#include <orvane/macshell/hotkey.hpp>
#include <orvane/macshell/platform/clock.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <functional>
#include <utility>
#include <variant>

namespace orvane_app_lib::runtime_mac {

// The queue's message: a hotkey event, or a settings-changed signal.
struct Event {
  enum class Kind { Hotkey, SettingsChanged };
  Kind kind = Kind::SettingsChanged;
  orvane_macshell::hotkey::HotkeyEvent hotkey;  // Kind::Hotkey only

  static Event from_hotkey(orvane_macshell::hotkey::HotkeyEvent e) { return {Kind::Hotkey, std::move(e)}; }
  static Event settings_changed() { return {Kind::SettingsChanged, {}}; }
  bool operator==(const Event&) const = default;
};

struct ChannelState;

// A sending end. Copies count as senders; the channel closes for the receiver
// when the last one is gone. Any thread.
class Sender {
 public:
  Sender(const Sender& other);
  Sender& operator=(const Sender& other);
  Sender(Sender&& other) noexcept;
  Sender& operator=(Sender&& other) noexcept;
  ~Sender();

  // Queues `event`; false when the receiver is gone.
  bool send(Event event) const;

 private:
  friend std::pair<Sender, class Receiver> channel();
  explicit Sender(std::shared_ptr<ChannelState> state);
  void drop() noexcept;
  std::shared_ptr<ChannelState> state_;
};

// The receiving end, held by the loop alone.
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver();

  struct Closed {};
  struct TimedOut {};
  // The next message; TimedOut once `clock` reads `deadline` or later; Closed
  // when every sender is gone (and nothing is queued) or `stop` was requested.
  // Measures time on `clock` only: a virtual clock must call `wake` after it
  // moves.
  std::variant<Event, TimedOut, Closed> recv_until(orvane_macshell::platform::Clock& clock,
                                                   std::chrono::steady_clock::time_point deadline,
                                                   const std::stop_token& stop = {});
  // Makes a waiting `recv_until` read the clock again. Any thread.
  std::function<void()> waker() const;

 private:
  friend std::pair<Sender, Receiver> channel();
  explicit Receiver(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
  std::shared_ptr<ChannelState> state_;
};

// A new open channel.
std::pair<Sender, Receiver> channel();

// A set-once holder of a sender behind a mutex.
class SignalSlot {
 public:
  // Keeps `sender` unless one is kept already; true when this call kept it.
  bool store(Sender sender);
  // Queues through the kept sender; false when none is kept or the loop is gone.
  bool send(Event event);

 private:
  std::mutex mutex_;
  std::optional<Sender> sender_;
};

// The process's slot, stored by the dictation loop at its start. Any thread.
extern SignalSlot& SIGNAL;

}  // namespace orvane_app_lib::runtime_mac
