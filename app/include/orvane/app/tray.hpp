#pragma once
// The menu-bar icon and its menu. The icon is made once; afterwards its menu
// and tooltip are only ever replaced whole, built from the settings file, so
// they show what is stored and never what was merely clicked.

#include <orvane/app/runtime_state.hpp>
#include <orvane/app/shell/app.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_app_lib {

inline constexpr std::string_view tray_id = "orvane-tray";

// One menu row before it becomes a shell menu item.
struct TrayEntry {
  enum class Kind { Info, Separator, Action, Check };
  Kind kind = Kind::Action;
  std::string id;
  std::string label;
  bool checked = false;  // Check only

  bool operator==(const TrayEntry&) const = default;
};

// Whether dictated text leaves this machine for an endpoint of the user's, as
// the runtime last published it (ROUTED_OFF_DEVICE); false until it runs.
bool routed();

// The menu rows for `settings`, in order (8, 10, 12 or 14 of them).
std::vector<TrayEntry> tray_entries(orvane_macshell::platform::Platform& platform,
                                    const orvane_core::settings::Settings& settings);

// The shell menu for `settings`, or the error of the first row that cannot be made.
std::expected<std::vector<shell::MenuItem>, std::string> build_menu(
    orvane_macshell::platform::Platform& platform, shell::App& app,
    const orvane_core::settings::Settings& settings);

// The tooltip (also the item's title): until the hotkey is live, what start-up waits for
// (`phase`); then what the hotkey dictates, with the routing note when text leaves the machine.
std::string tray_tooltip(orvane_macshell::platform::Platform& platform,
                         const orvane_core::settings::Settings& settings, bool hotkey_live,
                         runtime_state::Phase phase = runtime_state::Phase::starting);

// Makes the icon "orvane-tray" from the settings file (defaults when it cannot
// be read), after setting the live hotkey languages and the pill's look. Once,
// on the main thread; the error is the shell's.
std::expected<void, std::string> build_tray(orvane_macshell::platform::Platform& platform, shell::App& app);

// Replaces the menu and tooltip from the settings file. Nothing when there is
// no icon yet or the file cannot be read; failures go to standard error as
// "tray: " lines. Any thread.
void refresh_tray(orvane_macshell::platform::Platform& platform, shell::App& app);

// The menu's settings actions: each reads the file afresh, saves through the
// save path and rebuilds the menu. Main thread.
void swap_languages(orvane_macshell::platform::Platform& platform, shell::App& app);
void set_hotkey_mode(orvane_macshell::platform::Platform& platform, shell::App& app, bool toggle);
void toggle_history(orvane_macshell::platform::Platform& platform, shell::App& app);

// The handler of menu choices, by row identifier. Main thread.
void on_tray_menu(orvane_macshell::platform::Platform& platform, shell::App& app, const std::string& item_id);
// The handler of icon events: the settings window on a left click's release.
void on_tray_event(shell::App& app, const shell::TrayEvent& event);

}  // namespace orvane_app_lib
