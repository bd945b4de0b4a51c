#pragma once
// The hotkey's tap on an X11 desktop: XInput2 raw key events from the root window, read on
// the tap thread's own connection, handed on in the shape the hotkey engine reads (macOS key
// codes and modifier bits). Listen-only: nothing is grabbed, every key reaches its window.
// The run loop of a thread is a poll over its taps' connections and a wake-up descriptor.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "orvane/macshell/platform/keyboard_tap.hpp"

namespace orvane_macshell::linux_desktop {

class X11KeyboardTap final : public platform::KeyboardTap, public platform::RunLoop {
 public:
  X11KeyboardTap();
  ~X11KeyboardTap() override;

  // True when an X display with XInput 2.0 can be reached (no prompt exists on X11).
  bool preflight_listen_access() override;
  bool request_listen_access() override;
  // Opens a connection of its own on the calling thread; 0 (with a reason kept) when the
  // session, the display or XInput 2.0 is missing.
  platform::TapRef create_tap(std::uint64_t event_mask, platform::TapHandler handler) override;
  void enable_tap(platform::TapRef tap, bool on) override;
  void invalidate_tap(platform::TapRef tap) override;
  platform::SourceRef create_run_loop_source(platform::TapRef tap) override;
  void release_source(platform::SourceRef source) override;
  std::optional<std::string> unavailable_reason() override;

  platform::RunLoopRef current() override;
  void add_source(platform::RunLoopRef loop, platform::SourceRef source) override;
  void remove_source(platform::RunLoopRef loop, platform::SourceRef source) override;
  platform::RunResult run_in_mode(double seconds, bool return_after_source_handled) override;
  void stop(platform::RunLoopRef loop) override;

  // A tap is open on a live connection now.
  bool tap_open() const { return open_taps_.load() > 0; }

  struct Tap;
  struct Loop;

 private:
  std::optional<std::string> probe();
  std::shared_ptr<Tap> tap_of(platform::TapRef ref);

  mutable std::mutex mutex_;
  std::map<platform::TapRef, std::shared_ptr<Tap>> taps_;        // guarded by mutex_
  std::map<platform::SourceRef, platform::TapRef> sources_;      // guarded by mutex_
  std::map<platform::RunLoopRef, std::shared_ptr<Loop>> loops_;  // guarded by mutex_
  std::optional<std::string> reason_;  // guarded by mutex_: why the last attempt failed
  platform::TapRef next_id_ = 1;       // guarded by mutex_
  std::atomic<int> open_taps_{0};
};

}  // namespace orvane_macshell::linux_desktop
