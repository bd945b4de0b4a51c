#pragma once
// The settings window "main" and the manual window "manual": each reused
// when it exists, made when it does not, and brought to the front.

#include <orvane/app/shell/app.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvane_app_lib {

// Window "main" as `show_settings` makes it again: the configured one, shown.
shell::WindowDescription settings_window();

// The regular activation policy, then window "main" unminimized, shown and
// focused, or made. Never fails; every failure is dropped. Main thread.
void show_settings(shell::App& app);

// The regular activation policy, then window "manual" with the manual page in
// the interface language when one exists (else English), the theme and
// language script, brought to the front or made. Never fails. Any thread.
void show_manual(orvane_macshell::platform::Platform& platform, shell::App& app);

// "'dark'", "'light'" or "null" for the settings' theme; absent settings: "null".
std::string theme_literal(const std::optional<orvane_core::settings::Settings>& settings);

// The script run before the manual page's own: sets data-theme (or removes it
// for "null"), the language and the direction on the root element.
std::string manual_script(std::string_view theme, std::string_view language, std::string_view direction);

// The page and its language for the interface code `code`: "manual.{code}.html"
// with `code` when the page files have it (and `code` is not "en"), else
// "manual.html" with "en".
struct ManualPage {
  std::string page;
  std::string language;
};
ManualPage manual_page(const shell::App& app, std::string_view code);

// `page` resolved against the address `current`, unless the path of
// `current` already ends with "/" and `page`. Absent: leave the page as it is.
std::optional<std::string> manual_reload_address(std::string_view current, std::string_view page);

}  // namespace orvane_app_lib
