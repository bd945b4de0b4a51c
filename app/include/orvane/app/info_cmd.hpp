#pragma once
// The small page commands that read the application's state or trigger one
// step: the status line, the application facts, the history, the diagnostic
// log, the licence notices, the product page, the self-check sentences, the
// end of the launch-at-login question and the permission requests. Each reads
// the settings and files afresh; none keeps state. Main thread.

#include <orvane/app/commands.hpp>
#include <orvane/app/version.hpp>
#include <orvane/core/history.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/status.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane_app_lib {

inline constexpr std::string_view kAppVersion = kVersion;
// The product's web page, opened by `open_rating_page`.
inline constexpr std::string_view kRatingPageUrl = "https://orvane.app/";

// The answer of `get_app_info`.
struct AppInfo {
  std::string version;
  std::string data_dir;
  std::string settings_path;
  std::string models_dir;
  std::string log_path;
  bool has_model = false;
  std::string platform;
  std::vector<std::pair<std::uint32_t, std::string>> key_names;
  std::string region;
  // Keys in field order; `key_names` as [code, label] pairs.
  orvane_core::json::Dom to_json() const;
};

// The answer of `self_test_sentences`.
struct SelfTest {
  std::string code;
  std::vector<std::string> sentences;  // three
  orvane_core::json::Dom to_json() const;
};

// The macOS names of the eleven modifier codes, in table order.
std::vector<std::pair<std::uint32_t, std::string>> platform_key_names();

// The status line for the saved settings, the model in use (or the one the
// runtime would load, by `links`) and the permissions; asks macOS for the microphone once
// the hotkey is live and it was never asked. Never fails.
orvane_core::status::Status get_status(orvane_macshell::platform::Platform& platform,
                                       const Links& links = {});

// Version, paths, whether a speech model is loaded or found (by `links`), the key names,
// the region. Creates the "logs" folder when missing. Never fails.
AppInfo get_app_info(orvane_macshell::platform::Platform& platform, const Links& links = {});

// The kept dictations, newest first; empty with history off. Never fails.
std::vector<orvane_core::history::Entry> get_history(orvane_macshell::platform::Platform& platform);

// Empties the history and deletes its file, then signals the runtime through `links`. Error:
// "history: wipe: {why}".
std::expected<void, std::string> wipe_history(orvane_macshell::platform::Platform& platform,
                                              const Links& links = {});

// Reveals the log file in the file manager, or opens its folder when there is
// no log yet, answering as the system did. Errors: "the log path has no folder
// to open", "could not open {place}: {why}" (translated).
std::expected<void, std::string> open_log(orvane_macshell::platform::Platform& platform);

// Deletes the log, its older copy and the crash note. Error: "could not
// delete the diagnostic log: {error}" (translated).
std::expected<void, std::string> clear_log(orvane_macshell::platform::Platform& platform);

// `text` without its HTML comments; an unclosed comment runs to the end. Pure.
std::string strip_html_comments(std::string_view text);

// The embedded licence notices without their comments. Never fails.
std::string get_third_party_notices();

// Opens the product's web page in the default browser, answering as the system
// did. Error: "could not open {place}: {why}" (translated).
std::expected<void, std::string> open_rating_page(orvane_macshell::platform::Platform& platform);

// The three sentences of the hotkey's primary language (English for any
// language without its own row), with that language's code.
SelfTest self_test_sentences();

// Opens the Login Items page when `open`, then destroys window "main" when it
// exists (no close request, so the question is not asked again), also when the
// page did not open: that is the error, and a log line.
std::expected<void, std::string> finish_autostart_ask(orvane_macshell::platform::Platform& platform,
                                                      Host& host, bool open);

// With `pane`, opens the privacy page of `kind`; otherwise asks macOS for it
// and logs that it asked. On this desktop nothing needs granting, which is the
// answer (translated). Errors: "unknown permission: {kind}", why the page did
// not open.
std::expected<void, std::string> request_mac_permission(orvane_macshell::platform::Platform& platform,
                                                        std::string_view kind, bool pane);

}  // namespace orvane_app_lib
