#pragma once
// The settings save path: every settings change made while the application
// runs goes through `persist_and_signal`, which asks before a change that
// needs a restart, writes the file, applies what can be applied off the
// runtime thread and signals the runtime thread for the rest.

#include <orvane/app/commands.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <expected>
#include <optional>
#include <string>

namespace orvane_app_lib {

// What one save achieved.
struct SaveOutcome {
  bool applied_live = false;           // the runtime took the signal and no restart is owed
  bool needs_restart = false;          // model or thread count differ from what the engine was made with
  std::optional<std::string> warning;  // the English-only model warning
  bool restart_requested = false;      // the user answered Yes to the restart question
  // {"applied_live", "needs_restart", "warning", "restart_requested"} in that order.
  orvane_core::json::Dom to_json() const;
};

// The saved settings (created with the defaults when there is no file), or
// the display text of the load error. Main thread.
std::expected<orvane_core::settings::Settings, std::string> get_settings(
    orvane_macshell::platform::Platform& platform);

// Why `model` cannot be pinned: it must be valid UTF-8 without controls or line
// separators, and a relative value a plain file name, so that it stays inside the
// models folder; absolute paths and none are fine.
std::optional<std::string> model_pin_refusal(const std::optional<std::string>& model);

// Saves `next`; a pin that differs from the saved one must pass
// model_pin_refusal (its text is the error). Asks a modal Yes/No question first when the engine runs and
// the model or the thread count changed against the saved record (No keeps
// the saved values of both), without holding the settings lock; then, under
// it, reads the record again, lays the page's changes over it (a write made
// meanwhile keeps what the page did not change, the engine's measurements
// always stay) and writes the file, applies the interface
// language, the hotkey languages, the pill's look and the menu, and signals
// the runtime thread (or, when no loop takes the signal, wakes a runtime
// thread waiting for its first model), each through `links`. Never restarts
// the process. Error: the display text of the save error, with nothing
// applied. Main thread (the question is modal).
std::expected<SaveOutcome, std::string> persist_and_signal(orvane_macshell::platform::Platform& platform,
                                                           orvane_core::settings::Settings next,
                                                           const Links& links = {});

}  // namespace orvane_app_lib
