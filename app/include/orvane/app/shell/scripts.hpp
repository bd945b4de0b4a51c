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

// Every injected script, in injection order. Constant text.
std::span<const std::string_view> injected_scripts();

}  // namespace orvane_app_lib::shell
