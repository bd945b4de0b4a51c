/*
 * Simulates the workspace. It reports a test-set frontmost app and the real process id. Instead of
 * opening anything, it logs each request as a kind and a target string and returns the answer the
 * test preset. Every open goes through record, so all opens share one log and one answer.
 */
#include "orvane/macshell/sim/workspace.hpp"

#include <unistd.h>

namespace orvane_macshell::sim {

// Gives each settings pane a fixed name for the log; a value outside the listed ones logs as
// unknown.
std::string_view pane_name(platform::SettingsPane pane) {
  switch (pane) {
    case platform::SettingsPane::Microphone: return "microphone";
    case platform::SettingsPane::Accessibility: return "accessibility";
    case platform::SettingsPane::InputMonitoring: return "input_monitoring";
    case platform::SettingsPane::LoginItems: return "login_items";
  }
  return "unknown";
}

std::optional<platform::FrontApp> SimWorkspace::frontmost() {
  std::lock_guard lock(mutex_);
  return front_;
}

std::int64_t SimWorkspace::current_pid() { return static_cast<std::int64_t>(::getpid()); }

platform::OpenAnswer SimWorkspace::open_url(std::string_view url) { return record("url", std::string(url)); }

platform::OpenAnswer SimWorkspace::open_folder(const std::filesystem::path& folder,
                                               const std::optional<std::filesystem::path>& selected) {
  std::string target = folder.string();
  // With a selection the target reads as the folder, the word selecting, then the selected path,
  // e.g. /a selecting /a/b.
  if (selected) target += " selecting " + selected->string();
  return record("folder", std::move(target));
}

platform::OpenAnswer SimWorkspace::open_settings(platform::SettingsPane pane) {
  return record("settings", std::string(pane_name(pane)));
}

platform::OpenAnswer SimWorkspace::record(std::string what, std::string target) {
  std::lock_guard lock(mutex_);
  opens_.push_back({std::move(what), std::move(target)});
  // The same preset answer is returned for every open until set_open_answer changes it.
  return answer_;
}

void SimWorkspace::set_frontmost(std::optional<platform::FrontApp> app) {
  std::lock_guard lock(mutex_);
  front_ = std::move(app);
}

void SimWorkspace::set_open_answer(platform::OpenAnswer answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

std::vector<OpenRecord> SimWorkspace::opens() {
  std::lock_guard lock(mutex_);
  return opens_;
}

}  // namespace orvane_macshell::sim
