// The settings save path.

#include <orvane/app/commands.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/save.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/language.hpp>
#include <orvane/core/unicode.hpp>
#include <orvane/macshell/appdata.hpp>
#include <orvane/macshell/dialog.hpp>
#include <orvane/macshell/overlay.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <utility>

namespace orvane_app_lib {

namespace {

namespace fs = std::filesystem;
using orvane_core::i18n::tr;
using orvane_core::i18n::trf;
using orvane_core::json::Dom;
using orvane_core::settings::Settings;
using orvane_macshell::platform::Platform;

std::string model_display(const std::optional<std::string>& model) {
  return model ? *model : std::string("the automatic choice");
}

std::optional<Settings> loaded() { return runtime_state::LOADED.read(); }

bool restart_owed(const Settings& next, const Settings& against) {
  return next.model != against.model || next.stt_threads != against.stt_threads;
}

// Asks whether to restart for the model or thread change; true for Yes.
bool ask_restart(Platform& platform, const Settings& prev, const Settings& next) {
  const std::string title = tr("dialog.restart.title", "Orvane needs to restart");
  if (next.model != prev.model) {
    const std::string body = trf(
        "dialog.restart.model",
        "Orvane is still using {from} and will keep using it until it restarts.\n\nThe speech model is loaded "
        "once, when Orvane starts, so switching to {to} cannot take effect while it is running.\n\nRestart now "
        "and use {to}?\nChoose No to keep using {from}. Your other changes are saved either way.",
        {{"from", model_display(prev.model)}, {"to", model_display(next.model)}});
    return orvane_macshell::dialog::ask_yes_no(platform, title, body);
  }
  const std::string body = tr(
      "dialog.restart.threads",
      "Orvane is still using the thread count it started with.\n\nWorker threads are set when the speech model "
      "is loaded, so the new count cannot take effect while Orvane is running.\n\nRestart now to apply it?\n"
      "Choose No to keep the current setting. Your other changes are saved either way.");
  return orvane_macshell::dialog::ask_yes_no(platform, title, body);
}

std::optional<std::string> english_only_warning(const Links& links, Platform& platform, const Settings& next,
                                                const fs::path& dir) {
  if (!loaded() || !next.needs_multilingual_stt() || runtime_state::STT_MULTILINGUAL.load())
    return std::nullopt;
  const std::string* loaded_name = runtime_state::MODEL_NAME.get();
  const std::string name = loaded_name ? *loaded_name : std::string("the loaded model");
  std::optional<std::string> following;
  if (const auto path = linked::resolve_model(links, platform, next, dir))
    following = orvane_core::unicode::sanitize(path->filename().string());
  if (!following || *following == name)
    return trf("model.english_only_install",
               "{name} is English-only, so the languages you selected will be mistranscribed. Install a "
               "multilingual model to dictate in them.",
               {{"name", name}});
  return trf(
      "model.english_only_restart",
      "{name} is English-only, so the languages you selected will be mistranscribed. Restart Orvane to "
      "load {next}.",
      {{"name", name}, {"next", *following}});
}

// Lays the page's changes (against `before`, the record the save started from) over `onto`;
// every other value keeps what `onto` holds.
void take_changes(const Dom& before, const Dom& after, Dom& onto) {
  for (auto it = after.begin(); it != after.end(); ++it) {
    const auto was = before.find(it.key());
    if (was != before.end() && *was == it.value()) continue;
    if (it.value().is_object() && was != before.end() && was->is_object() && onto.contains(it.key()) &&
        onto[it.key()].is_object())
      take_changes(*was, it.value(), onto[it.key()]);
    else
      onto[it.key()] = it.value();
  }
}

// What the save writes, given the record `current` read just before the write: the page's own
// changes over it (a save made meanwhile keeps its values), and never the engine's fields from
// the page, which read them when the window opened.
Settings settled_record(const std::optional<Settings>& before, const Settings& page,
                        const Settings& current) {
  Settings out = page;
  if (before) {
    Dom merged = current.to_json();
    take_changes(before->to_json(), page.to_json(), merged);
    if (auto s = Settings::from_command(orvane_core::json::from_dom(merged))) out = std::move(*s);
  }
  out.cpu_benchmark_ms = current.cpu_benchmark_ms;
  out.gpu_backend = current.gpu_backend;
  return out;
}

// What can change outside the runtime thread (the signal does the rest).
void apply_live(const Links& links, Platform& platform, const Settings& s) {
  linked::apply_ui_language(links, platform, s.ui_language);
  std::optional<std::string> secondary;
  if (s.secondary_language) secondary = std::string(orvane_core::language::code(*s.secondary_language));
  runtime_state::set_languages(orvane_core::language::code(s.primary_language), std::move(secondary));
  orvane_macshell::overlay::set_pill_appearance(static_cast<std::uint8_t>(s.pill.shows), s.pill.scale());
  orvane_macshell::overlay::set_pill_theme(static_cast<std::uint8_t>(s.theme));
  linked::refresh_tray(links);
}

}  // namespace

std::optional<std::string> model_pin_refusal(const std::optional<std::string>& model) {
  if (!model) return std::nullopt;
  const std::string& m = *model;
  // The settings file would store bad bytes rewritten, and a line break splits the log lines that name it.
  if (!orvane_core::unicode::is_valid_utf8(m))
    return "the model's name is not valid UTF-8 text, so it would be stored changed; choose the model again";
  if (orvane_core::unicode::has_control_or_line_separator(m))
    return "the model's name holds a control character (a line break, a tab or the like); choose the model "
           "again";
  if (!m.empty() && m.front() == '/') return std::nullopt;
  const bool plain = !m.empty() && m != "." && m != ".." && m.find('/') == std::string::npos;
  if (plain) return std::nullopt;
  return fmt::format("the model must be a file name in the models folder or an absolute path, not \"{}\"",
                     orvane_core::unicode::sanitize(m));
}

Dom SaveOutcome::to_json() const {
  return Dom{{"applied_live", applied_live},
             {"needs_restart", needs_restart},
             {"warning", warning ? Dom(*warning) : Dom(nullptr)},
             {"restart_requested", restart_requested}};
}

std::expected<Settings, std::string> get_settings(Platform& platform) {
  auto r = Settings::load_or_init(orvane_macshell::appdata::data_dir(platform));
  if (!r) return std::unexpected(r.error().display());
  return std::move(r->first);
}

std::expected<SaveOutcome, std::string> persist_and_signal(Platform& platform, Settings next,
                                                           const Links& links) {
  const fs::path dir = orvane_macshell::appdata::data_dir(platform);
  std::optional<Settings> prev;
  bool ask = false;
  {
    // Decided under the lock, asked outside it: while the question is open, a tray action
    // and the engine's measurements write, and must neither wait nor be overwritten.
    auto held = orvane_core::settings::lock_file();
    if (auto r = Settings::load_or_init(dir)) prev = std::move(r->first);
    // A pin already in the file was put there by hand; a new one from a page must stay in the models folder.
    if (!prev || next.model != prev->model)
      if (auto refused = model_pin_refusal(next.model)) return std::unexpected(*refused);
    ask = prev && loaded() && restart_owed(next, *prev);
  }

  SaveOutcome out;
  if (ask) {
    out.restart_requested = ask_restart(platform, *prev, next);
    if (!out.restart_requested) {
      next.model = prev->model;
      next.stt_threads = prev->stt_threads;
    }
  }
  {
    auto held = orvane_core::settings::lock_file();
    if (auto r = Settings::load_or_init(dir)) next = settled_record(prev, next, r->first);
    if (const auto engine = loaded()) out.needs_restart = restart_owed(next, *engine);
    out.warning = english_only_warning(links, platform, next, dir);
    if (auto saved = next.save(dir); !saved) return std::unexpected(saved.error().display());
  }

  apply_live(links, platform, next);
  if (linked::signal_settings_changed(links)) {
    out.applied_live = !out.needs_restart;
  } else {
    runtime_state::notify_model_installed();
    out.applied_live = false;
  }
  return out;
}

}  // namespace orvane_app_lib
