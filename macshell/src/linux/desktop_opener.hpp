#pragma once
// Pages, folders and settings opened by the desktop's own tools: the opener (xdg-open, else
// gio open) is waited for, within a bound, and its exit status is the answer; a settings tool
// is the settings window itself, so only an early failure of it counts against it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "orvane/macshell/platform/process_launcher.hpp"
#include "orvane/macshell/platform/workspace.hpp"

namespace orvane_macshell::linux_desktop {

struct OpenBounds {
  std::chrono::milliseconds opener{5000};  // how long the opener may take to answer
  std::chrono::milliseconds tool{500};     // how soon a settings tool that cannot run ends
};

class DesktopOpener {
 public:
  using Bounds = OpenBounds;

  // `bin` is where the opener and the settings tools are looked up.
  DesktopOpener(std::shared_ptr<platform::ProcessLauncher> launcher, std::filesystem::path bin = "/usr/bin",
                Bounds bounds = {});

  platform::OpenAnswer open_url(std::string_view url);
  platform::OpenAnswer open_folder(const std::filesystem::path& folder);
  platform::OpenAnswer open_settings(platform::SettingsPane pane);

 private:
  platform::OpenAnswer open_target(const std::string& target);
  // Runs `program` and waits up to `bound`: its exit status answers; still running after it
  // is success when `running_is_success`, else no answer.
  platform::OpenAnswer run(const std::filesystem::path& program, const std::vector<std::string>& args,
                           std::chrono::milliseconds bound, bool running_is_success);

  std::shared_ptr<platform::ProcessLauncher> launcher_;
  std::filesystem::path bin_;
  Bounds bounds_;
};

}  // namespace orvane_macshell::linux_desktop
