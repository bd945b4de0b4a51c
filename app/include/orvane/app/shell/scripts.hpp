#pragma once
// The scripts the shell injects into every page of its own origin at document
// start, ahead of the page's own scripts.

#include <span>
#include <string_view>

namespace orvane_app_lib::shell {

// The name of the global object pages reach the shell through.
inline constexpr std::string_view global_object = "appShell";
// The script message handler the global object posts to.
inline constexpr std::string_view message_handler = "shell";

// The desktop this shell's pages run on, as the injected script reports it to
// them ("linux": this shell is the GTK one). The commands word things for it too.
inline constexpr std::string_view page_platform = "linux";

// Every injected script, in injection order. Constant text.
std::span<const std::string_view> injected_scripts();

}  // namespace orvane_app_lib::shell
