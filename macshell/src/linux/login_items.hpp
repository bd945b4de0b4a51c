#pragma once
// Launch at sign-in as an XDG autostart entry, ${XDG_CONFIG_HOME:-~/.config}/autostart/orvane.desktop,
// answered in the login-item status numbers: no entry 0, our entry enabled 1, our entry switched
// off by the user (Hidden=true or X-GNOME-Autostart-enabled=false) 2; a folder that cannot take
// the entry has no status at all.

#include <filesystem>
#include <memory>
#include <optional>

#include "orvane/macshell/platform/login_items.hpp"
#include "orvane/macshell/platform/process_launcher.hpp"
#include "orvane/macshell/platform/system_info.hpp"

namespace orvane_macshell::linux_desktop {

// The argument the entry starts us with, so the launch is known to come from the sign-in.
inline constexpr std::string_view kAutostartArgument = "--autostart";

class AutostartEntry final : public platform::LoginItems {
 public:
  AutostartEntry(std::shared_ptr<platform::SystemInfo> system,
                 std::shared_ptr<platform::ProcessLauncher> launcher);

  std::optional<int> main_app_status() override;
  bool register_main_app() override;
  bool unregister_main_app() override;
  // The desktop's startup-applications tool when one is installed; false otherwise.
  bool open_login_items_settings() override;

  // Where the entry lives; absent when neither XDG_CONFIG_HOME nor HOME is set.
  std::optional<std::filesystem::path> entry_path();

 private:
  std::shared_ptr<platform::SystemInfo> system_;
  std::shared_ptr<platform::ProcessLauncher> launcher_;
};

// The Exec value that starts `exe` with the sign-in argument, quoted as desktop entries require.
std::string exec_line(const std::filesystem::path& exe);

}  // namespace orvane_macshell::linux_desktop
