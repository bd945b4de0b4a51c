#pragma once
// KeyboardTap and RunLoop: a listen-only keyboard event tap and the run loop of the thread
// that services it. Handles are opaque words; 0 means none.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvane_macshell::platform {

using TapRef = std::uintptr_t;
using SourceRef = std::uintptr_t;
using RunLoopRef = std::uintptr_t;

// Event types as the tap reports them.
inline constexpr std::uint32_t kEventKeyDown = 10;
inline constexpr std::uint32_t kEventKeyUp = 11;
inline constexpr std::uint32_t kEventFlagsChanged = 12;
inline constexpr std::uint32_t kEventTapDisabledByTimeout = 0xFFFFFFFEu;
inline constexpr std::uint32_t kEventTapDisabledByUserInput = 0xFFFFFFFFu;
inline constexpr std::uint64_t kKeyboardEventMask = (1u << 10) | (1u << 11) | (1u << 12);

// The three fields the hotkey reads from one event.
struct TapEvent {
  std::uint32_t type = 0;
  std::uint16_t code = 0;   // kCGKeyboardEventKeycode
  std::uint64_t flags = 0;  // CGEventGetFlags
  bool repeat = false;      // kCGKeyboardEventAutorepeat != 0
};

// Called on the thread whose run loop services the tap. Must not block.
using TapHandler = std::function<void(const TapEvent&)>;

class KeyboardTap {
 public:
  virtual ~KeyboardTap() = default;
  // Input Monitoring granted (CGPreflightListenEventAccess).
  virtual bool preflight_listen_access() = 0;
  // Asks macOS to prompt for Input Monitoring (CGRequestListenEventAccess); the current answer.
  virtual bool request_listen_access() = 0;
  // A listen-only session tap at the head for `event_mask`; 0 when it cannot be made.
  virtual TapRef create_tap(std::uint64_t event_mask, TapHandler handler) = 0;
  virtual void enable_tap(TapRef tap, bool on) = 0;
  // Invalidates and releases the tap; its handler is never called again.
  virtual void invalidate_tap(TapRef tap) = 0;
  // A run-loop source for the tap; 0 on failure.
  virtual SourceRef create_run_loop_source(TapRef tap) = 0;
  virtual void release_source(SourceRef source) = 0;
  // Why no tap can be made on this system now (no display, no XInput 2.0, a Wayland session);
  // none where a missing grant is the only cause, as on macOS.
  virtual std::optional<std::string> unavailable_reason() { return std::nullopt; }
};

// Results of RunLoop::run_in_mode, numbered as Core Foundation numbers them.
enum class RunResult : int { Finished = 1, Stopped = 2, TimedOut = 3, HandledSource = 4 };

class RunLoop {
 public:
  virtual ~RunLoop() = default;
  // The calling thread's run loop.
  virtual RunLoopRef current() = 0;
  // Adds/removes `source` in the common modes of `loop`.
  virtual void add_source(RunLoopRef loop, SourceRef source) = 0;
  virtual void remove_source(RunLoopRef loop, SourceRef source) = 0;
  // Runs the calling thread's loop in the default mode for up to `seconds`.
  virtual RunResult run_in_mode(double seconds, bool return_after_source_handled) = 0;
  // Stops `loop` from any thread. Sticky: a stop while the loop is not running ends its next run.
  virtual void stop(RunLoopRef loop) = 0;
};

}  // namespace orvane_macshell::platform
