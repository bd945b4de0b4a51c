#pragma once
// The simulated keyboard tap and run loops. Tests inject key events; each is handed to the
// live tap's handler on the thread that runs that tap's run loop.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "orvane/macshell/platform/clock.hpp"
#include "orvane/macshell/platform/keyboard_tap.hpp"

namespace orvane_macshell::sim {

class VirtualClock;

class SimKeyboard final : public platform::KeyboardTap, public platform::RunLoop {
 public:
  // Run-loop timeouts are measured on `clock` (a VirtualClock wakes loops when advanced).
  explicit SimKeyboard(std::shared_ptr<platform::Clock> clock);
  ~SimKeyboard() override;

  bool preflight_listen_access() override;
  bool request_listen_access() override;
  platform::TapRef create_tap(std::uint64_t event_mask, platform::TapHandler handler) override;
  void enable_tap(platform::TapRef tap, bool on) override;
  void invalidate_tap(platform::TapRef tap) override;
  platform::SourceRef create_run_loop_source(platform::TapRef tap) override;
  void release_source(platform::SourceRef source) override;

  platform::RunLoopRef current() override;
  void add_source(platform::RunLoopRef loop, platform::SourceRef source) override;
  void remove_source(platform::RunLoopRef loop, platform::SourceRef source) override;
  platform::RunResult run_in_mode(double seconds, bool return_after_source_handled) override;
  void stop(platform::RunLoopRef loop) override;

  // Test controls.
  void set_listen_access(bool granted);
  // Whether a request grants access at once (as if the user said yes at the prompt).
  void set_grant_on_request(bool grant);
  std::size_t request_count();
  // Lets taps be made without Input Monitoring (as macOS may while a grant is pending).
  void set_create_without_access(bool allow);
  // The next `n` tap creations fail.
  void fail_tap_creation(std::size_t n);
  // The next source creation fails.
  void fail_source_creation();
  // Hands `event` to every live tap (valid, enabled, attached to a run loop) whose mask
  // takes it; ready with true once every handler has run, false when no tap took it.
  std::future<bool> inject(platform::TapEvent event);
  // inject and wait (real time, bounded) for the handlers; false on no tap or timeout.
  bool inject_and_wait(platform::TapEvent event, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The system disables the live taps and notifies them with `type`.
  void disable_taps(std::uint32_t type = platform::kEventTapDisabledByTimeout);
  // Waits (real time, bounded) until `n` taps are live.
  bool wait_for_live_taps(std::size_t n, std::chrono::milliseconds timeout);
  std::size_t live_tap_count();
  std::size_t taps_created();
  std::size_t taps_invalidated();
  std::size_t enable_calls();
  // Waits until no run loop of this keyboard is inside run_in_mode and no tap is valid.
  bool wait_until_idle(std::chrono::milliseconds timeout);
  // Waits (real time, bounded) until run_in_mode has been entered `n` times in all.
  bool wait_for_runs(std::size_t n, std::chrono::milliseconds timeout);
  // The next `n` runs return Finished at once, as a loop whose source went away.
  void finish_runs(std::size_t n);
  // How many runs returned Finished.
  std::size_t finished_runs();
  // Makes waiting run loops re-read the clock (the platform wires a VirtualClock to it).
  void time_moved();

 private:
  struct Tap;
  struct Loop;
  struct Delivery;
  Loop& loop_of_this_thread();
  bool tap_live(const Tap& tap) const;
  void deliver(Tap& tap, const platform::TapEvent& event, std::shared_ptr<std::promise<void>> done);

  std::shared_ptr<platform::Clock> clock_;
  std::mutex mutex_;
  std::condition_variable cv_;  // state changes (taps, loops)
  bool listen_ = true;
  bool grant_on_request_ = false;
  bool create_without_access_ = false;
  std::size_t requests_ = 0;
  std::size_t fail_taps_ = 0;
  bool fail_source_ = false;
  std::uintptr_t next_id_ = 1;
  std::map<std::uintptr_t, std::unique_ptr<Tap>> taps_;
  std::map<std::uintptr_t, std::uintptr_t> sources_;  // source -> tap
  std::map<std::uintptr_t, std::unique_ptr<Loop>> loops_;
  std::map<std::thread::id, std::uintptr_t> loop_by_thread_;
  std::size_t created_ = 0;
  std::size_t invalidated_ = 0;
  std::size_t enables_ = 0;
  std::size_t runs_ = 0;
  std::size_t finish_next_ = 0;
  std::size_t finished_ = 0;
};

}  // namespace orvane_macshell::sim
