// The settings and manual windows.

#include <orvane/app/windows.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/macshell/appdata.hpp>

#include <fmt/format.h>
#include <glib.h>

namespace orvane_app_lib {

using orvane_core::settings::Settings;
using orvane_core::settings::Theme;

// Builds and raises the application's two windows: the settings window, made from the configured
// main window, and a manual window whose page, theme and text direction follow the active language
// and the saved settings. The manual's look comes from a generated script. A new window carries
// that script in its description. An existing window is moved to the chosen page only if its
// address ends elsewhere, and then the script is evaluated again in place.
shell::WindowDescription settings_window() {
  shell::WindowDescription d = shell::from_config(config::main_window());
  // The configured one waits hidden for the setup step; made again from the menu, it shows at once.
  d.visible = true;
  return d;
}

// Raises the existing main window if there is one, and otherwise creates it from settings_window.
// The activation policy is set first in both cases. The results of the shell calls are discarded.
void show_settings(shell::App& app) {
  app.set_activation_policy(shell::ActivationPolicy::Regular);
  if (app.has_window("main")) {
    (void)app.unminimize("main");
    (void)app.show("main");
    (void)app.focus("main");
    return;
  }
  (void)app.create_window(settings_window());
}

// Returns a JavaScript literal, not plain text: a quoted word for Dark or Light, and the bare word
// null for System or when no settings were loaded. With null, the script removes data-theme and
// the page keeps its own default.
std::string theme_literal(const std::optional<Settings>& settings) {
  if (!settings) return "null";
  switch (settings->theme) {
    case Theme::Dark: return "'dark'";
    case Theme::Light: return "'light'";
    case Theme::System: break;
  }
  // Reached for System and for any value outside the listed cases.
  return "null";
}

// Builds two immediately invoked functions. The first sets or deletes data-theme on the root
// element, and the second sets lang and dir. Each tries at once and, if the document element is
// not there yet, tries again once on DOMContentLoaded. The theme is inserted unquoted, so it must
// already be a literal such as theme_literal gives. Language and direction go inside single
// quotes. Doubled braces are fmt's escape for literal braces.
std::string manual_script(std::string_view theme, std::string_view language, std::string_view direction) {
  return fmt::format(
      "(function(t){{function a(){{var e=document.documentElement;if(!e)return false;if(t)e.dataset.theme=t;"
      "else delete e.dataset.theme;return true}}if(!a())document.addEventListener('DOMContentLoaded',a,"
      "{{once:true}})}})({});"
      "(function(l,d){{function a(){{var e=document.documentElement;if(!e)return false;e.lang=l;e.dir=d;"
      "return true}}if(!a())document.addEventListener('DOMContentLoaded',a,{{once:true}})}})('{}','{}');",
      theme, language, direction);
}

// Uses manual.<code>.html only when the app has that page, and otherwise falls back to English.
// For example, code "de" with no manual.de.html gives {"manual.html", "en"}. The returned language
// therefore always matches the page actually shown, which the lang and dir script relies on.
ManualPage manual_page(const shell::App& app, std::string_view code) {
  if (code != "en") {
    std::string page = fmt::format("manual.{}.html", code);
    if (app.has_page(page)) return {std::move(page), std::string(code)};
  }
  return {"manual.html", "en"};
}

std::optional<std::string> manual_reload_address(std::string_view current, std::string_view page) {
  const std::string text(current);
  GUri* base = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!base) return std::nullopt;
  const std::string path = g_uri_get_path(base);
  const std::string tail = fmt::format("/{}", page);
  std::optional<std::string> out;
  // The suffix includes the slash, so a path ending in "/xmanual.html" does not count as already
  // showing "manual.html".
  if (!(path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)) {
    const std::string ref(page);
    if (GUri* next = g_uri_parse_relative(base, ref.c_str(), G_URI_FLAGS_NONE, nullptr)) {
      char* s = g_uri_to_string(next);
      out = s;
      g_free(s);
      g_uri_unref(next);
    }
  }
  // base is released on every path once the parse has succeeded; next and the string from
  // g_uri_to_string are freed inside the branch.
  g_uri_unref(base);
  return out;
}

namespace {

// Reads the first element of the loaded pair from the platform's data directory. A failed load
// gives nullopt, which theme_literal turns into null.
std::optional<Settings> saved_settings(orvane_macshell::platform::Platform& platform) {
  auto loaded = Settings::load_or_init(orvane_macshell::appdata::data_dir(platform));
  if (!loaded) return std::nullopt;
  return std::move(loaded->first);
}

}  // namespace

void show_manual(orvane_macshell::platform::Platform& platform, shell::App& app) {
  app.set_activation_policy(shell::ActivationPolicy::Regular);
  const ManualPage chosen = manual_page(app, orvane_core::i18n::active());
  const std::string theme = theme_literal(saved_settings(platform));
  // Only the language code "ar" gives right-to-left; every other chosen language is left-to-right.
  const std::string direction = chosen.language == "ar" ? "rtl" : "ltr";
  const std::string script = manual_script(theme, chosen.language, direction);
  const std::string title = orvane_core::i18n::tr("manual.title", "Orvane user manual");

  // The page, title and script computed above serve both paths: a new window is described once
  // here, and an existing one is updated call by call below.
  if (!app.has_window("manual")) {
    shell::WindowDescription d;
    d.label = "manual";
    d.page = chosen.page;
    d.title = title;
    d.width = 760;
    d.height = 680;
    d.min_width = 420;
    d.min_height = 360;
    d.resizable = true;
    d.centered = true;
    d.init_scripts = {script};
    (void)app.create_window(d);
    return;
  }
  // Navigation happens only when manual_reload_address finds a different page. Title and script
  // are then applied whether or not it navigated, before the window is raised.
  if (auto current = app.url("manual"))
    if (auto address = manual_reload_address(*current, chosen.page)) (void)app.navigate("manual", *address);
  (void)app.set_title("manual", title);
  (void)app.eval("manual", script);
  (void)app.unminimize("manual");
  (void)app.show("manual");
  (void)app.focus("manual");
}

}  // namespace orvane_app_lib
