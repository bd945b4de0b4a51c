/*
 * Answers the user-defaults keys from two injected readers: the environment reader supplies LANG
 * and LANGUAGE to the locale parser, and the colour-scheme reader supplies the desktop's light or
 * dark preference. gnome_color_scheme is one such reader, working through GSettings on the GNOME
 * interface schema.
 */
#include "linux/desktop_defaults.hpp"

#include <gio/gio.h>

#include "orvane/macshell/locale.hpp"

namespace orvane_macshell::linux_desktop {

DesktopUserDefaults::DesktopUserDefaults(Getenv getenv, ColorScheme color_scheme)
    : getenv_(std::move(getenv)), color_scheme_(std::move(color_scheme)) {}

// Any key other than the two handled here is absent, and an empty region is absent rather than an
// empty string.
std::optional<std::string> DesktopUserDefaults::string_value(std::string_view key) {
  if (key == "AppleLocale") {
    auto region = locale::from_posix_environment(getenv_("LANG"), getenv_("LANGUAGE")).region;
    if (region.empty()) return std::nullopt;
    return region;
  }
  if (key == "AppleInterfaceStyle") {
    const auto scheme = color_scheme_();
    // Any value ending in "-dark" also counts as dark, so a lowercased theme name such as
    // "adwaita-dark" from gnome_color_scheme gives "Dark".
    if (scheme && (*scheme == "prefer-dark" || scheme->ends_with("-dark"))) return std::string("Dark");
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> DesktopUserDefaults::string_array(std::string_view key) {
  if (key != "AppleLanguages") return std::nullopt;
  auto languages = locale::from_posix_environment(getenv_("LANG"), getenv_("LANGUAGE")).languages;
  if (languages.empty()) return std::nullopt;
  return languages;
}

std::optional<std::string> gnome_color_scheme() {
  // Looked up first: GSettings aborts the process on a schema that is not installed.
  constexpr const char* schema_id = "org.gnome.desktop.interface";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
  if (!schema) return std::nullopt;
  const bool has_scheme = g_settings_schema_has_key(schema, "color-scheme");
  const bool has_theme = g_settings_schema_has_key(schema, "gtk-theme");
  // Which keys exist is read from the schema before it is released, so only keys the schema has
  // are read below.
  g_settings_schema_unref(schema);
  GSettings* settings = g_settings_new(schema_id);
  std::optional<std::string> answer;
  auto read = [&](const char* key) {
    gchar* value = g_settings_get_string(settings, key);
    std::string text = value ? value : "";
    g_free(value);
    return text;
  };
  if (has_scheme) {
    // "default" says nothing either way, so the theme name is tried next; any other value, such as
    // "prefer-light", is the answer.
    if (auto scheme = read("color-scheme"); scheme != "default") answer = scheme;
  }
  if (!answer && has_theme) {
    auto theme = read("gtk-theme");
    // Only ASCII A to Z is lowered: "Adwaita-Dark" becomes "adwaita-dark" and then matches the
    // "-dark" ending. An empty theme is still returned.
    for (auto& c : theme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    answer = theme;
  }
  g_object_unref(settings);
  return answer;
}

}  // namespace orvane_macshell::linux_desktop
