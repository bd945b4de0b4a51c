#pragma once
// Simulated workspace: a settable frontmost application; the real process id; opening is
// recorded and answered as the test scripts it (success by default).

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvane/macshell/platform/workspace.hpp"

namespace orvane_macshell::sim {

struct OpenRecord {
  std::string what;    // "url", "folder" or "settings"
  std::string target;  // the address, the folder (then " selecting " and the file), the pane's name
};

class SimWorkspace final : public platform::Workspace {
 public:
  std::optional<platform::FrontApp> frontmost() override;
  std::int64_t current_pid() override;
  platform::OpenAnswer open_url(std::string_view url) override;
  platform::OpenAnswer open_folder(const std::filesystem::path& folder,
                                   const std::optional<std::filesystem::path>& selected) override;
  platform::OpenAnswer open_settings(platform::SettingsPane pane) override;

  // Test controls. Absent means no frontmost application.
  void set_frontmost(std::optional<platform::FrontApp> app);
  // What the next opens answer.
  void set_open_answer(platform::OpenAnswer answer);
  std::vector<OpenRecord> opens();

 private:
  platform::OpenAnswer record(std::string what, std::string target);

  std::mutex mutex_;
  std::optional<platform::FrontApp> front_ =
      platform::FrontApp{4242, std::string("com.example.editor"), std::string("Editor")};
  platform::OpenAnswer answer_;
  std::vector<OpenRecord> opens_;
};

// The pane's name in the records: "microphone", "accessibility", "input_monitoring", "login_items".
std::string_view pane_name(platform::SettingsPane pane);

}  // namespace orvane_macshell::sim
