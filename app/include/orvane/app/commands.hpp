#pragma once
// What the page commands share: the application as the commands see it, the
// links to the runtime and start-up modules, the six page events, and the
// small command bodies that have no module of their own (launch at login,
// the permission summary, the arming flags, the self-check score).

#include <orvane/core/json.hpp>
#include <orvane/core/language_need.hpp>
#include <orvane/core/models.hpp>
#include <orvane/core/recommend.hpp>
#include <orvane/core/selftest.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_app_lib::shell {
class App;
}

namespace orvane_app_lib {

// The application as a page command reaches it. The window shell's App is
// adapted by `shell_host`; tests give a recording fake. Every method may be
// called from any thread.
class Host {
 public:
  virtual ~Host() = default;
  // Sends one event to every page; false when it could not be sent.
  virtual bool emit(std::string_view event, const orvane_core::json::Dom& payload) = 0;
  // Whether the window `label` exists.
  virtual bool has_window(std::string_view label) = 0;
  // Destroys the window `label` outright (no close request); an error text when it is missing.
  virtual std::expected<void, std::string> destroy_window(std::string_view label) = 0;
  // The window shell's application, for bodies that build windows or end the
  // process; null where there is no shell (tests).
  virtual shell::App* shell() = 0;
};

// The window shell's App as a Host; the App must outlive every use.
std::shared_ptr<Host> shell_host(shell::App& app);

// Overrides of what the commands call in other modules, handed to the
// dispatcher and to the save path. An unset member calls the production
// function named on it; tests set fakes (the runtime's own signal slot and
// model resolution need a running loop and real files).
struct Links {
  // Default runtime_mac::signal_settings_changed: true when the loop took the signal.
  std::function<bool()> signal_settings_changed;
  // Default runtime::resolve_model.
  std::function<std::optional<std::filesystem::path>(const orvane_core::settings::Settings&,
                                                     const std::filesystem::path& data_dir)>
      resolve_model;
  // Default runtime::resolve_model_for.
  std::function<std::optional<std::filesystem::path>(
      const orvane_core::settings::Settings&, const std::filesystem::path& data_dir,
      const orvane_core::models::HardwareProfile&, orvane_core::models::LanguageNeed)>
      resolve_model_for;
  // Default runtime::resolution_order.
  std::function<std::vector<const orvane_core::models::ModelEntry*>(
      const orvane_core::models::HardwareProfile&, orvane_core::models::LanguageNeed)>
      resolution_order;
  // Default: i18n::set_language with the system's preferred languages (what
  // start-up's apply_ui_language does).
  std::function<void(std::string_view ui_language)> apply_ui_language;
  // Default: the menu refresh of APP, when it is set.
  std::function<void()> refresh_tray;
  // Bodies of `restart_app` and `open_manual`, which start-up and the window
  // module provide. Unset: the command answers "{command} is not available in
  // this build".
  std::function<void(Host&)> restart_app;
  std::function<std::expected<void, std::string>(Host&)> open_manual;
};

}  // namespace orvane_app_lib

// The calls of `Links`, each through its override or its production function.
namespace orvane_app_lib::linked {
bool signal_settings_changed(const Links& links);
std::optional<std::filesystem::path> resolve_model(const Links& links,
                                                   orvane_macshell::platform::Platform& platform,
                                                   const orvane_core::settings::Settings& settings,
                                                   const std::filesystem::path& data_dir);
std::optional<std::filesystem::path> resolve_model_for(const Links& links,
                                                       const orvane_core::settings::Settings& settings,
                                                       const std::filesystem::path& data_dir,
                                                       const orvane_core::models::HardwareProfile& profile,
                                                       orvane_core::models::LanguageNeed need);
std::vector<const orvane_core::models::ModelEntry*> resolution_order(
    const Links& links, const orvane_core::models::HardwareProfile& profile,
    orvane_core::models::LanguageNeed need);
void apply_ui_language(const Links& links, orvane_macshell::platform::Platform& platform,
                       std::string_view ui_language);
void refresh_tray(const Links& links);
}  // namespace orvane_app_lib::linked

namespace orvane_app_lib::events {

// The seven events the core sends to the pages; every one goes to all pages.
inline constexpr std::string_view AUTOSTART_ASK = "autostart-ask";
inline constexpr std::string_view HOTKEY_LIVE = "hotkey-live";
inline constexpr std::string_view HOTKEY_TEST_FIRED = "hotkey-test-fired";
inline constexpr std::string_view TRY_IT_RESULT = "try-it-result";
inline constexpr std::string_view MODEL_DOWNLOAD_PROGRESS = "model-download-progress";
inline constexpr std::string_view MODEL_DOWNLOAD_DONE = "model-download-done";
// One reading for the self-check card: {"code": language code, "text": what was heard}.
inline constexpr std::string_view SELF_TEST_RESULT = "self-test-result";

// True for one of the seven names above, byte for byte.
bool is_event(std::string_view name);

// {"shifted": flag}.
orvane_core::json::Dom hotkey_test_fired(bool shifted);
// {"text": ..., "language": ...}: a dictation for the try-it box.
orvane_core::json::Dom try_it_text(std::string_view text, std::string_view language);
// {"text": "", "notice": ..., "no_speech": flag, "language": ...}: a failed one.
orvane_core::json::Dom try_it_failure(std::string_view notice, bool no_speech, std::string_view language);
// {"code": ..., "text": ...}: a reading for the self-check.
orvane_core::json::Dom self_test_result(std::string_view code, std::string_view text);

// Sends one of the seven events to every page through the shell. False, and
// nothing sent, for any other name. Any thread.
bool send(shell::App& app, std::string_view event, const orvane_core::json::Dom& payload);

}  // namespace orvane_app_lib::events

namespace orvane_app_lib {

// The answer of `get_autostart` and `set_autostart`.
struct AutostartInfo {
  std::string state;  // "on", "off", "off-task-manager", "policy-on", "policy-off", "unavailable"
  orvane_core::json::Dom to_json() const;
};

// The answer of `get_mac_permissions`.
struct MacPermissions {
  bool applies = true;
  std::string microphone;  // "not-asked", "granted" or "denied"
  bool input_monitoring = false;
  bool accessibility = false;
  orvane_core::json::Dom to_json() const;
};

// The login-item state as macOS reports it now.
AutostartInfo get_autostart(orvane_macshell::platform::Platform& platform);
// Registers (true) or unregisters the login item, then reads the state back;
// a state other than the one asked for is an answer, not an error.
AutostartInfo set_autostart(orvane_macshell::platform::Platform& platform, bool on);
// The three permissions; asks macOS for the microphone first when it was never
// asked and the hotkey is live (the answer still reads the state before the
// user's choice).
MacPermissions get_mac_permissions(orvane_macshell::platform::Platform& platform);
// HOTKEY_LIVE.
bool is_hotkey_live();
// Store `on` in TRY_IT, HOTKEY_TEST and SELF_TEST.
void arm_try_it(bool on);
void arm_hotkey_test(bool on);
void arm_self_test(bool on);
// Takes a key edge from the page and does nothing with it.
void page_key_edge(std::uint32_t vk, bool down);
// selftest::score, expected first; texts over wer::kMaxWords words are refused.
// Runs as a task: a long alignment must not hold up the main thread.
std::expected<orvane_core::selftest::Score, std::string> self_test_score(std::string_view expected,
                                                                         std::string_view heard);
// Never asks: always false, whichever window calls.
bool maybe_ask_rating(std::string_view window);

}  // namespace orvane_app_lib
