// The menu-bar icon and its menu, rebuilt whole from the settings file.

#include <orvane/app/app.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/save.hpp>
#include <orvane/app/tray.hpp>
#include <orvane/app/windows.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/macshell/appdata.hpp>
#include <orvane/macshell/dialog.hpp>
#include <orvane/macshell/keys.hpp>
#include <orvane/macshell/overlay.hpp>
#include <orvane/macshell/trayicon.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <optional>

namespace orvane_app_lib {

namespace {

namespace lang = orvane_core::language;
namespace i18n = orvane_core::i18n;
namespace keys = orvane_macshell::keys;
using orvane_core::settings::Settings;
using orvane_macshell::platform::Platform;

// A load_or_init failure becomes nullopt, and only the first member of its result is kept.
std::optional<Settings> load_settings(Platform& platform) {
  auto loaded = Settings::load_or_init(orvane_macshell::appdata::data_dir(platform));
  if (!loaded) return std::nullopt;
  return std::move(loaded->first);
}

// The secondary language as a code, or nullopt when none is set.
std::optional<std::string> secondary_code(const Settings& s) {
  if (!s.secondary_language) return std::nullopt;
  return std::string(lang::code(*s.secondary_language));
}

// Pushes the language codes into runtime state, the secondary one only when set.
void set_live_languages(const Settings& s) {
  runtime_state::set_languages(lang::code(s.primary_language), secondary_code(s));
}

// Enum settings reach the overlay as their uint8 values.
void set_pill_look(const Settings& s) {
  orvane_macshell::overlay::set_pill_appearance(static_cast<std::uint8_t>(s.pill.shows), s.pill.scale());
  orvane_macshell::overlay::set_pill_theme(static_cast<std::uint8_t>(s.theme));
}

// An installed save_settings hook replaces the built-in persist-and-signal path entirely; a
// built-in failure is passed up as its error message.
std::expected<void, std::string> save(Platform& platform, Settings s) {
  if (const auto& path = installed_parts().save_settings) return path(std::move(s));
  auto saved = persist_and_signal(platform, std::move(s), command_links(platform.shared_from_this()));
  if (!saved) return std::unexpected(saved.error());
  return {};
}

// Writes the line as given, so callers end it with a newline, then flushes stderr.
void report(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Row constructors; only check sets the checked flag.
TrayEntry info(std::string id, std::string label) {
  return {TrayEntry::Kind::Info, std::move(id), std::move(label)};
}
TrayEntry action(std::string id, std::string label) {
  return {TrayEntry::Kind::Action, std::move(id), std::move(label)};
}
TrayEntry check(std::string id, std::string label, bool on) {
  return {TrayEntry::Kind::Check, std::move(id), std::move(label), on};
}
TrayEntry separator() { return {TrayEntry::Kind::Separator, {}, {}}; }

// The closing return is reached only for a kind outside the four handled cases.
shell::MenuItem to_item(const TrayEntry& e) {
  switch (e.kind) {
    case TrayEntry::Kind::Info: return shell::MenuItem::item(e.id, e.label, false);
    case TrayEntry::Kind::Separator: return shell::MenuItem::separator();
    case TrayEntry::Kind::Action: return shell::MenuItem::item(e.id, e.label, true);
    case TrayEntry::Kind::Check: return shell::MenuItem::check(e.id, e.label, e.checked, true);
  }
  return shell::MenuItem::separator();
}

}  // namespace

bool routed() { return runtime_state::ROUTED_OFF_DEVICE.load(); }

// Open and Quit always lead and User manual always ends the menu; the routing notice appears only
// while routed, and the language block only when a secondary language is set. The two mode checks
// read !toggle and toggle, so exactly one is checked.
std::vector<TrayEntry> tray_entries(Platform&, const Settings& s) {
  std::vector<TrayEntry> rows;
  rows.push_back(action("open", i18n::tr("tray.open", "Open Orvane")));
  rows.push_back(action("quit", i18n::tr("tray.quit", "Quit Orvane")));
  rows.push_back(separator());
  if (routed()) {
    rows.push_back(
        info("routing", i18n::tr("tray.routing", "Sending to your own endpoint, off this device")));
    rows.push_back(separator());
  }
  if (s.secondary_language) {
    rows.push_back(info("lang:primary", i18n::trf("tray.lang.primary", "Hotkey: {lang}",
                                                  {{"lang", lang::ui_name(s.primary_language)}})));
    rows.push_back(info("lang:secondary", i18n::trf("tray.lang.secondary", "{shift} + hotkey: {lang}",
                                                    {{"lang", lang::ui_name(*s.secondary_language)},
                                                     {"shift", keys::vk_label(keys::kShiftKey)}})));
    rows.push_back(action("lang:swap", i18n::tr("tray.lang.swap", "Swap")));
    rows.push_back(separator());
  }
  rows.push_back(check("mode:hold", i18n::tr("tray.mode.hold", "Hold to talk"), !s.hotkey.toggle));
  rows.push_back(check("mode:toggle", i18n::tr("tray.mode.toggle", "Press to start, press again to stop"),
                       s.hotkey.toggle));
  rows.push_back(
      check("history:enabled", i18n::tr("tray.history", "Keep history on this device"), s.history_enabled));
  rows.push_back(separator());
  rows.push_back(action("manual", i18n::tr("tray.manual", "User manual")));
  return rows;
}

// Fails as a whole when any non-separator row lacks an id, since clicks are dispatched by id in
// on_tray_menu.
std::expected<std::vector<shell::MenuItem>, std::string> build_menu(Platform& platform, shell::App&,
                                                                    const Settings& settings) {
  std::vector<shell::MenuItem> items;
  for (const TrayEntry& e : tray_entries(platform, settings)) {
    if (e.kind != TrayEntry::Kind::Separator && e.id.empty())
      return std::unexpected(fmt::format("menu item \"{}\" has no identifier", e.label));
    items.push_back(to_item(e));
  }
  return items;
}

// Before the hotkey is live the tooltip names the phase: no model, measuring, or else starting.
// Once live it names one language or both, and routing adds a notice after that base.
std::string tray_tooltip(Platform&, const Settings& s, bool hotkey_live, runtime_state::Phase phase) {
  if (!hotkey_live) {
    using enum runtime_state::Phase;
    if (phase == no_model)
      return i18n::tr("tray.tip.no_model",
                      "Orvane. No speech model is installed yet: open Orvane and download one under Models");
    if (phase == measuring)
      return i18n::tr("tray.tip.measuring",
                      "Orvane. Measuring this computer's speed once, this usually takes under a minute");
    return i18n::tr("tray.tip.starting", "Orvane. Starting, the hotkey is not ready yet");
  }
  const std::string base = s.secondary_language
                               ? i18n::trf("tray.tip.two", "Orvane. Hotkey: {lang}, {shift}: {lang2}",
                                           {{"lang", lang::ui_name(s.primary_language)},
                                            {"lang2", lang::ui_name(*s.secondary_language)},
                                            {"shift", keys::vk_label(keys::kShiftKey)}})
                               : i18n::trf("tray.tip.one", "Orvane. Dictates in {lang}",
                                           {{"lang", lang::ui_name(s.primary_language)}});
  // When routed, the base text is wrapped in the routed notice.
  if (!routed()) return base;
  return i18n::trf("tray.tip.routed", "{base}. Sending to your own endpoint, off this device",
                   {{"base", base}});
}

// Falls back to default settings when loading fails, and pushes languages and pill look to live
// state before the menu is built; a menu error returns before any tray is created.
std::expected<void, std::string> build_tray(Platform& platform, shell::App& app) {
  const Settings settings = load_settings(platform).value_or(Settings::defaults());
  set_live_languages(settings);
  set_pill_look(settings);
  auto menu = build_menu(platform, app, settings);
  if (!menu) return std::unexpected(menu.error());

  shell::TrayDescription d;
  d.id = tray_id;
  // Black, the shape in alpha only: the system tints a template image.
  if (auto mark = orvane_macshell::trayicon::mark_rgba(36, 0xFF000000)) {
    d.icon = shell::Image{36, 36, std::move(*mark)};
  } else {
    const auto& icon = app.context().icon;
    d.icon = shell::Image{icon.width, icon.height, icon.rgba};
  }
  d.icon_is_template = true;
  d.tooltip =
      tray_tooltip(platform, settings, runtime_state::HOTKEY_LIVE.load(), runtime_state::PHASE.load());
  d.menu = std::move(*menu);
  // The menu outlives this call: it keeps the platform alive.
  d.on_menu = [shared = platform.shared_from_this()](shell::App& from, const std::string& id) {
    on_tray_menu(*shared, from, id);
  };
  // Only the menu callback carries the platform; tray clicks go to on_tray_event, which takes
  // none.
  d.on_event = on_tray_event;
  return app.create_tray(std::move(d));
}

// Returns quietly when there is no tray or settings cannot be loaded. The menu and tooltip are
// updated separately, so a menu failure is reported and the tooltip is still refreshed.
void refresh_tray(Platform& platform, shell::App& app) {
  if (!app.has_tray(tray_id)) return;
  const auto settings = load_settings(platform);
  if (!settings) return;
  if (auto menu = build_menu(platform, app, *settings); !menu)
    report(fmt::format("tray: menu could not be rebuilt: {}\n", menu.error()));
  else if (auto set = app.set_tray_menu(tray_id, std::move(*menu)); !set)
    report(fmt::format("tray: menu not refreshed, it may be showing stale state: {}\n", set.error()));
  if (auto set = app.set_tray_tooltip(
          tray_id,
          tray_tooltip(platform, *settings, runtime_state::HOTKEY_LIVE.load(), runtime_state::PHASE.load()));
      !set)
    report(fmt::format("tray: tooltip not updated, it may still be showing stale state: {}\n", set.error()));
}

// The settings file lock is held across load, swap and save so no other writer interleaves, and
// released before refresh_tray loads again. Without a secondary language nothing happens.
void swap_languages(Platform& platform, shell::App& app) {
  {
    auto held = orvane_core::settings::lock_file();
    auto settings = load_settings(platform);
    if (!settings || !settings->secondary_language) return;
    // e.g. primary A with secondary B becomes primary B with secondary A.
    std::swap(settings->primary_language, *settings->secondary_language);
    if (auto saved = save(platform, *settings); !saved) {
      // A failed save still applies the swap to the live languages, for this session only.
      set_live_languages(*settings);
      report(fmt::format("tray: languages swapped for this session only, not saved: {}\n", saved.error()));
    }
  }
  refresh_tray(platform, app);
}

void set_hotkey_mode(Platform& platform, shell::App& app, bool toggle) {
  {
    auto held = orvane_core::settings::lock_file();
    auto settings = load_settings(platform);
    // When settings cannot be loaded, nothing is saved and the tray is not refreshed.
    if (!settings) return;
    // An unchanged mode is not saved again.
    if (settings->hotkey.toggle != toggle) {
      settings->hotkey.toggle = toggle;
      if (auto saved = save(platform, *settings); !saved)
        report(fmt::format("tray: hotkey mode not saved: {}\n", saved.error()));
    }
  }
  // Also when nothing changed: the shell flipped the chosen mark.
  refresh_tray(platform, app);
}

// Turning history on needs no question; turning it off asks first, without the file lock held, and
// a No refreshes the tray so the check mark the shell flipped is put back.
void toggle_history(Platform& platform, shell::App& app) {
  auto settings = load_settings(platform);
  if (!settings) return;
  // Decided from the settings read before the question; the reread below takes the other fields
  // fresh and applies only this choice.
  const bool turn_on = !settings->history_enabled;
  if (!turn_on) {
    const bool yes = orvane_macshell::dialog::ask_yes_no(
        platform, i18n::tr("dialog.history_title", "Orvane history"),
        i18n::tr("dialog.history_off", "Stop keeping recent dictations, and delete the ones already saved?"));
    if (!yes) {
      refresh_tray(platform, app);
      return;
    }
  }
  {
    // Read again after the question: a save made while it was open must survive.
    auto held = orvane_core::settings::lock_file();
    settings = load_settings(platform);
    if (!settings) return;
    settings->history_enabled = turn_on;
    if (auto saved = save(platform, *settings); !saved)
      report(fmt::format("tray: history setting not saved: {}\n", saved.error()));
  }
  refresh_tray(platform, app);
}

// Dispatches by menu id; an id not listed here is ignored.
void on_tray_menu(Platform& platform, shell::App& app, const std::string& id) {
  if (id == "open")
    show_settings(app);
  else if (id == "quit")
    app.exit(0);
  else if (id == "manual")
    show_manual(platform, app);
  else if (id == "lang:swap")
    swap_languages(platform, app);
  else if (id == "mode:hold")
    set_hotkey_mode(platform, app, false);
  else if (id == "mode:toggle")
    set_hotkey_mode(platform, app, true);
  else if (id == "history:enabled")
    toggle_history(platform, app);
}

// Only a left-button release opens settings; other clicks and buttons are ignored here.
void on_tray_event(shell::App& app, const shell::TrayEvent& event) {
  if (event.kind == shell::TrayEvent::Kind::Click && event.button == shell::TrayEvent::Button::Left &&
      event.state == shell::TrayEvent::State::Up)
    show_settings(app);
}

}  // namespace orvane_app_lib
