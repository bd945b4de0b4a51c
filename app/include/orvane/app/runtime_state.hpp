#pragma once
// The process-wide values that the runtime thread shares with the main thread,
// the page commands and the download threads. Each is made at first use and
// never destroyed (the runtime thread outlives static destruction at exit).
// Ownership is written on every value: who writes it, who reads it, how it is
// guarded.

#include <orvane/core/json.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/instance.hpp>

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace orvane_app_lib {

// What the runtime needs of the application: page events, the menu-bar
// refresh and start-up timing lines. The window shell's application is
// adapted to it by the start-up code; tests give a recording fake.
// Every method may be called from any thread and must not wait for the
// runtime thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends `event` with `payload` to every page; false when it could not be sent.
  virtual bool emit(std::string_view event, const orvane_core::json::Dom& payload) = 0;
  // Rebuilds the menu-bar menu and tooltip from the settings file.
  virtual void refresh_tray() = 0;
  // Writes one start-up timing line for `label` to the diagnostic log.
  virtual void mark_startup(std::string_view label) = 0;
};

// A value stored once and then only read. `set` is safe from any thread; a
// second `set` is ignored. `get` never blocks and is null until stored.
template <class T>
class SetOnce {
 public:
  // Stores `value` unless a value is stored; true when this call stored it.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (ready_.load(std::memory_order_relaxed)) return false;
    value_.emplace(std::move(value));
    ready_.store(true, std::memory_order_release);
    return true;
  }
  // The stored value, or null before the first `set`.
  T* get() { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }
  const T* get() const { return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr; }
  // Empty again. Only while no other thread uses the value or a pointer from
  // `get`: test fixtures between tests.
  void reset() {
    std::lock_guard lock(mutex_);
    ready_.store(false, std::memory_order_release);
    value_.reset();
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> ready_{false};
  std::optional<T> value_;
};

// A value behind a read-write lock: readers copy it out, writers replace it.
template <class T>
class Shared {
 public:
  T read() const {
    std::shared_lock lock(mutex_);
    return value_;
  }
  void write(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_{};
};

// The application handle. Set once by the setup step (main thread); read by
// the settings save path to refresh the menu. The handle itself is thread-safe.
extern SetOnce<std::shared_ptr<AppHandle>>& APP;
// The single-instance claim. Set once at start-up (main thread); `restart_app`
// releases it (Claim::release is thread-safe).
extern SetOnce<orvane_macshell::instance::Claim>& INSTANCE;
// The child-process guard's line. Set once at start-up (main thread); the
// runtime thread logs it after its first line.
extern SetOnce<std::string>& JOB_GUARD_LINE;

}  // namespace orvane_app_lib

namespace orvane_app_lib::runtime_state {

// Primary dictation language code; empty: not set. Read-write lock.
// Written on the main thread (menu build, settings save); read on the runtime
// thread at every press.
extern Shared<std::string>& PRIMARY_LANGUAGE;
// Secondary dictation language code; absent: one language. Read-write lock,
// locked apart from PRIMARY_LANGUAGE (a press between the two writes may see
// the new primary with the old secondary).
extern Shared<std::optional<std::string>>& SECONDARY_LANGUAGE;
// File name of the speech model the runtime loaded. Set once by the runtime
// thread after the engine came up; read by the page commands.
extern SetOnce<std::string>& MODEL_NAME;
// The settings the engine was created with; absent until it runs. Written once
// by the runtime thread; read on the main and async task threads.
extern Shared<std::optional<orvane_core::settings::Settings>>& LOADED;

// The one-slot latch a runtime thread without a speech model waits on.
// Shared by the download threads, the main thread and the runtime thread.
struct ModelLatch {
  std::mutex mutex;
  std::condition_variable cv;
  bool installed = false;  // guarded by `mutex`
};
extern ModelLatch& MODEL_INSTALLED;

// Atomic flags (sequentially consistent; they carry no other data).
// Set and cleared by the page command `arm_try_it`; the dictation loop clears
// it after one use.
inline std::atomic<bool> TRY_IT{false};
// Set by `arm_self_test`: the next reading goes to the self-check card, not into
// the focused application or the history; the loop clears it when it sends one.
inline std::atomic<bool> SELF_TEST{false};
// Set by `arm_hotkey_test`; read by the dictation loop on every press.
inline std::atomic<bool> HOTKEY_TEST{false};
// False at start; set once by `mark_hotkey_live`, never cleared.
inline std::atomic<bool> HOTKEY_LIVE{false};
// Set by the runtime thread after the model loaded; read by the page commands.
inline std::atomic<bool> STT_MULTILINGUAL{false};
// What the runtime thread is doing before its hotkey goes live, for the tray and the pages.
enum class Phase : std::uint8_t { starting, no_model, measuring };
// Written by the runtime thread (it refreshes the tray after each change); read by the tray
// and the page commands.
inline std::atomic<Phase> PHASE{Phase::starting};
// True while a dictation's words leave this machine: the engine's recognition
// runs on an external endpoint, or its installed cleanup endpoint is external
// and switched on. Written by the runtime thread whenever it installs the
// endpoints; read by the menu, which so never reads the keyring itself.
inline std::atomic<bool> ROUTED_OFF_DEVICE{false};

// Replaces the primary language, then the secondary one, each under its own
// write lock. Any thread (the main thread in practice).
void set_languages(std::string_view primary, std::optional<std::string> secondary);
// The primary language code, or "en" when none is set. Any thread.
std::string primary_language();
// The secondary language code, absent when there is none. Any thread.
std::optional<std::string> secondary_language();
// Every value above back to its start: no languages, no model published or
// marked installed, every flag false. Test fixtures only, while no thread of
// the runtime, the commands or a download runs.
void reset_for_tests();

// Marks a speech model as installed and wakes every waiter. Any thread.
void notify_model_installed();
// Blocks until a model was marked installed, then consumes the mark. Several
// marks before one wait count as one. The runtime thread only.
void wait_for_model();
// The same, also ending when `stop` is triggered; false then.
bool wait_for_model(const std::stop_token& stop);

}  // namespace orvane_app_lib::runtime_state
