#pragma once
// The dictation loop on the runtime thread: joins the global hotkey, the
// engine, the pill and text insertion, applies settings changes live, feeds
// the level meter, hides notices after 4 s and keeps failed dictations for a
// retry for 60 s. It alone touches the engine, without a lock.

#include <orvane/app/event.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/core/byo.hpp>
#include <orvane/core/engine.hpp>
#include <orvane/macshell/credentials.hpp>
#include <orvane/macshell/hotkey.hpp>
#include <orvane/macshell/inject.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvane_app_lib::runtime_mac {

// The pill as the loop uses it (the platform layer's overlay). Every call
// returns at once; the overlay carries it out on the main thread.
class Pill {
 public:
  virtual ~Pill() = default;
  virtual void create() = 0;
  virtual void show() = 0;
  virtual void show_notice(std::string_view text) = 0;
  virtual void hide() = 0;
  virtual void set_level(float level) = 0;  // 0 to 1
  virtual void set_language(std::string_view label) = 0;
  virtual void set_hint(std::string_view hint) = 0;  // empty: none
  virtual void set_routed_off_device(bool routed) = 0;
};

// Reads one endpoint account of the Keychain; absent when nothing is stored.
using EndpointStore = std::function<std::optional<orvane_macshell::credentials::StoredEndpoint>()>;

// The record the runtime thread hands to the loop.
struct LoopConfig {
  std::filesystem::path data_dir;
  orvane_macshell::hotkey::HotkeySetting hotkey;
  orvane_macshell::inject::InjectOptions inject;  // restore delay from the settings, chunk 20, delay 1 ms
  bool bidi_isolation = true;
  bool first_run_done = false;  // lets the loop ask macOS for permissions
};

// What the loop is wired to.
struct LoopServices {
  // The hotkey, focus, insertion and clock services; must be set.
  std::shared_ptr<orvane_macshell::platform::Platform> platform;
  // Null: a pill that shows nothing.
  std::shared_ptr<Pill> pill;
  // The cleanup account ("Orvane/byo-cleanup"). Unset: nothing stored.
  EndpointStore cleanup_store;
  // The speech account ("Orvane/byo-stt"). Unset: nothing stored.
  EndpointStore stt_store;
  // Where the loop keeps its sender for signal_settings_changed.
  SignalSlot* signal = &SIGNAL;
  // Ends the loop when requested (tests; the process never asks).
  std::stop_token stop;
  // Given the loop's waker at its start; a virtual clock calls it when it moves.
  std::function<void(std::function<void()>)> on_time_moved;
  // Called after every wake-up's work (tests count them).
  std::function<void()> after_step;
};

// The product's services on `platform`: the platform layer's overlay as the
// pill, the Keychain's cleanup and speech accounts as the stores, SIGNAL, no
// stop and no test hooks.
LoopServices production_services(std::shared_ptr<orvane_macshell::platform::Platform> platform);

// Runs the loop wired to `services`. Returns only when every sender of its
// queue is gone (or `services.stop` is requested). The runtime thread only;
// owns `core` from now on.
void event_loop(AppHandle& app, orvane_core::Core core, LoopConfig config, LoopServices services);

// Whether a dictation's words leave this machine with `core` as it stands:
// recognition on an external endpoint, or an external cleanup endpoint that is
// installed and switched on. The pill's mark and ROUTED_OFF_DEVICE.
bool routed_off_device(const orvane_core::Core& core);

// Installs the speech endpoint of `store` in `core` when `byo.stt` is on
// (clears it otherwise); the store is read only while the switch is on. True
// when what is installed routes recognition elsewhere than before.
bool install_speech_endpoint(orvane_core::Core& core, const EndpointStore& store);

// Queues a settings-changed signal; false when the loop has not started, or
// is gone. Any thread.
bool signal_settings_changed();

}  // namespace orvane_app_lib::runtime_mac

namespace orvane_app_lib {

// Sets HOTKEY_LIVE, refreshes the menu-bar menu and sends "hotkey-live"
// (a failed send is ignored). Any thread.
void mark_hotkey_live(AppHandle& app);

}  // namespace orvane_app_lib
