#pragma once
// Launch at sign-in as an XDG autostart entry, ${XDG_CONFIG_HOME:-~/.config}/autostart/orvane.desktop,
// answered in the login-item status numbers: no entry 0, our entry enabled 1, our entry switched
// off by the user (Hidden=true or X-GNOME-Autostart-enabled=false) 2; a folder that cannot take
// the entry has no status at all.

#include <filesystem>
#include <memory>
#include <optional>

#include "orvane/macshell/platform/login_items.hpp"
#include "orvane/macshell/platform/system_info.hpp"

namespace orvane_macshell::linux_desktop {

// The argument the entry starts us with, so the launch is known to come from the sign-in.
inline constexpr std::string_view kAutostartArgument = "--autostart";

class AutostartEntry final : public platform::LoginItems {
 public:
  explicit AutostartEntry(std::shared_ptr<platform::SystemInfo> system);

  std::optional<int> main_app_status() override;
  bool register_main_app() override;
  bool unregister_main_app() override;

  // Where the entry lives; absent when neither XDG_CONFIG_HOME nor HOME is set.
  std::optional<std::filesystem::path> entry_path();

 private:
  std::shared_ptr<platform::SystemInfo> system_;
};

// The Exec value that starts `exe` with the sign-in argument, quoted as desktop entries require.
std::string exec_line(const std::filesystem::path& exe);

}  // namespace orvane_macshell::linux_desktop
