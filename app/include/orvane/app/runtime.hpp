#pragma once
// The runtime thread: brings the engine up (settings, speech model, machine
// facts, cleanup helpers) and hands itself to the dictation loop. Also the
// speech-model resolution shared with the page commands.

#include <orvane/app/runtime_mac.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/core/engine.hpp>
#include <orvane/core/language_need.hpp>
#include <orvane/core/models.hpp>
#include <orvane/core/recommend.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_app_lib::runtime {

// What the runtime thread is built from; `defaults()` is the production set.
struct RuntimeDeps {
  std::shared_ptr<orvane_macshell::platform::Platform> platform;
  std::filesystem::path data_dir;
  std::function<std::expected<orvane_core::Core, orvane_core::CoreError>(orvane_core::CoreConfig)> make_core;
  runtime_mac::LoopServices loop;
  // Writes one line (a newline is added) to standard error.
  std::function<void(std::string_view)> stderr_line;

  // `platform`, its data directory, Core::create, the loop's production
  // services on it, stderr.
  static RuntimeDeps defaults(std::shared_ptr<orvane_macshell::platform::Platform> platform);
};

// The runtime thread's body; returns only when start-up failed (the failure
// is on standard error) or the loop ended. The runtime thread only. An
// exception ends this thread with a crash note, never the process.
void run(AppHandle& app, std::shared_ptr<orvane_macshell::platform::Platform> platform);
void run(AppHandle& app, RuntimeDeps deps);

// The speech model to load: resolve_model_for on this machine, else the
// starter beside the executable; absent when there is none. Any thread.
std::optional<std::filesystem::path> resolve_model(orvane_macshell::platform::Platform& platform,
                                                   const orvane_core::settings::Settings& settings,
                                                   const std::filesystem::path& data_dir);
// The chosen model when its file exists, else the first of resolution_order
// present in the data directory's "models" folder. Any thread.
std::optional<std::filesystem::path> resolve_model_for(const orvane_core::settings::Settings& settings,
                                                       const std::filesystem::path& data_dir,
                                                       const orvane_core::models::HardwareProfile& profile,
                                                       orvane_core::models::LanguageNeed need);
// Auto's ladder for the machine, then for a fast CPU, then for a fast CPU and
// a multilingual need, each id once, first place kept. Any thread.
std::vector<const orvane_core::models::ModelEntry*> resolution_order(
    const orvane_core::models::HardwareProfile& profile, orvane_core::models::LanguageNeed need);

// The recognition thread count: the setting when set, else half the logical
// cores within 4..12 (4 when unknown).
std::int32_t stt_threads_for(const orvane_core::settings::Settings& settings, unsigned logical_cores);

// The pill text of a language code: "AUTO" for "auto", else the code with
// ASCII letters upper-cased, cut to its first 4 characters.
std::string pill_label(std::string_view code);
// The pill label of the engine's active language, else of its settings'
// primary language.
std::string engine_pill_label(const orvane_core::Core& core);
// Sends the refusal form of "try-it-result" when TRY_IT is set (leaves it set).
void try_it_notice(AppHandle& app, const orvane_core::Core& core, std::string_view notice);

}  // namespace orvane_app_lib::runtime

namespace orvane_app_lib::samples_cmd {

// The folder "models" beside the running executable when it exists: the
// starter models that ship with the application. Any thread.
std::optional<std::filesystem::path> bundled_dir(orvane_macshell::platform::Platform& platform);

}  // namespace orvane_app_lib::samples_cmd

namespace orvane_app_lib {

// True when a request to the URL stays on this machine, with no user part
// before the host: orvane_core::url::is_loopback, the one judgement of it.
bool is_loopback_url(std::string_view url);

}  // namespace orvane_app_lib
