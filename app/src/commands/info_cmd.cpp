// Status, information, history, log, notices and permission commands.

#include <orvane/app/info_cmd.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/shell/scripts.hpp>
#include <orvane/core/diag.hpp>
#include <orvane/core/embedded.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/language.hpp>
#include <orvane/core/models.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/core/unicode.hpp>
#include <orvane/macshell/appdata.hpp>
#include <orvane/macshell/autostart.hpp>
#include <orvane/macshell/desktop.hpp>
#include <orvane/macshell/keys.hpp>
#include <orvane/macshell/locale.hpp>
#include <orvane/macshell/opening.hpp>
#include <orvane/macshell/permissions.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <system_error>

namespace orvane_app_lib::notices_data {
std::span<const orvane_core::embedded::File> files();
}

namespace orvane_app_lib {

namespace {

namespace fs = std::filesystem;
namespace perm = orvane_macshell::permissions;
using orvane_core::json::Dom;
using orvane_core::models::LanguageNeed;
using orvane_core::settings::Settings;
using orvane_macshell::platform::Platform;

// Each path shown to the page is turned into text and passed through unicode::sanitize first, so
// file and folder names reach JSON only in sanitized form.
std::string path_text(const fs::path& p) { return orvane_core::unicode::sanitize(p.string()); }

// A settings file that cannot be loaded or created gives the defaults, and its error is dropped,
// so status and info commands still answer.
Settings saved_or_defaults(const fs::path& dir) {
  auto r = Settings::load_or_init(dir);
  return r ? std::move(r->first) : Settings::defaults();
}

// The need of the catalog speech model with this file name; multilingual for any other name.
LanguageNeed need_of_file(const fs::path& model) {
  // Only the sanitized file name is compared, not the folder. LLM rows and rows with no language
  // are skipped, so a file outside the catalog, such as a renamed copy, counts as multilingual.
  const std::string name = path_text(model.filename());
  for (const auto& e : orvane_core::models::CATALOG)
    if (!e.is_llm && e.lang && e.file == name) return *e.lang;
  return LanguageNeed::Multilingual;
}

// While the engine is loaded, the answer comes from the running model's flag, not the settings.
// Otherwise the model path is resolved from settings and classified by file name. Nullopt means no
// model resolves at all.
std::optional<LanguageNeed> model_kind(const Links& links, Platform& platform, const Settings& s,
                                       const fs::path& dir) {
  if (runtime_state::LOADED.read())
    return runtime_state::STT_MULTILINGUAL.load() ? LanguageNeed::Multilingual : LanguageNeed::EnglishOnly;
  const auto path = linked::resolve_model(links, platform, s, dir);
  if (!path) return std::nullopt;
  return need_of_file(*path);
}

// The microphone word, after asking the system once the hotkey is live and it was never asked.
std::string microphone_after_asking(Platform& platform) {
  // The system is asked only when the word is "not-asked" and the hotkey is live. The word is read
  // again afterwards, so the caller gets the state after the request, not the stale "not-asked".
  std::string mic = perm::microphone(platform);
  if (mic == "not-asked" && runtime_state::HOTKEY_LIVE.load()) {
    perm::request_microphone(platform);
    mic = perm::microphone(platform);
  }
  return mic;
}

// One language code with the three sentences read aloud in the self-test for that language.
struct SentenceRow {
  std::string_view code;
  std::array<std::string_view, 3> sentences;
};

// The first row, English, is the fallback that self_test_sentences uses for any code without a row
// here.
constexpr std::array<SentenceRow, 6> kSentences{{
    {"en",
     {"The weather is lovely today", "I will go to the market this evening", "Please call me back tomorrow"}},
    {"fr",
     {"Il fait très beau aujourd'hui", "Ce soir je vais au marché", "Appelle-moi demain s'il te plaît"}},
    {"es", {"Hoy hace muy buen tiempo", "Esta tarde voy al mercado", "Por favor llámame mañana"}},
    {"ar", {"الطقس جميل جدا اليوم", "سأذهب إلى السوق في المساء", "من فضلك اتصل بي غدا"}},
    {"hi", {"आज मौसम बहुत अच्छा है", "मैं शाम को बाज़ार जाऊँगा", "कृपया मुझे कल फ़ोन करें"}},
    {"ur", {"آج موسم بہت اچھا ہے", "میں شام کو بازار جاؤں گا", "براہ کرم مجھے کل فون کریں"}},
}};

// The key codes whose labels platform_key_names reports, in this order.
constexpr std::array<std::uint32_t, 11> kKeyCodes{17, 162, 163, 18, 164, 165, 16, 160, 161, 91, 92};

}  // namespace

Dom AppInfo::to_json() const {
  Dom keys = Dom::array();
  // Each key becomes a two-element [code, label] array, not an object.
  for (const auto& [code, label] : key_names) keys.push_back(Dom::array({code, label}));
  return Dom{{"version", version},       {"data_dir", data_dir},         {"settings_path", settings_path},
             {"models_dir", models_dir}, {"log_path", log_path},         {"has_model", has_model},
             {"platform", platform},     {"key_names", std::move(keys)}, {"region", region}};
}

Dom SelfTest::to_json() const { return Dom{{"code", code}, {"sentences", sentences}}; }

std::vector<std::pair<std::uint32_t, std::string>> platform_key_names() {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  // Exactly one pair per kKeyCodes entry, so the result always has eleven entries, labelled by
  // vk_label.
  for (std::uint32_t code : kKeyCodes) out.emplace_back(code, orvane_macshell::keys::vk_label(code));
  return out;
}

// Builds the status line from saved settings, the model kind and the three permissions. The
// microphone check may ask the system for access as a side effect, so calling this can show a
// system prompt.
orvane_core::status::Status get_status(Platform& platform, const Links& links) {
  const fs::path dir = orvane_macshell::appdata::data_dir(platform);
  const Settings s = saved_or_defaults(dir);
  const auto kind = model_kind(links, platform, s, dir);
  // Only the exact word "granted" counts as allowed. Any other word, including "not-asked", gives
  // false.
  const bool microphone = microphone_after_asking(platform) == "granted";
  const bool hotkey = perm::input_monitoring(platform);
  const bool typing = perm::accessibility(platform);
  const std::string label = orvane_macshell::keys::hotkey_label(s.hotkey.vk, s.hotkey.vk2);

  orvane_core::status::StatusInput in;
  in.primary = orvane_core::language::code(s.primary_language);
  if (s.secondary_language) in.secondary = orvane_core::language::code(*s.secondary_language);
  in.hotkey_label = label;
  const std::string shift = orvane_macshell::keys::vk_label(orvane_macshell::keys::kShiftKey);
  in.shift_label = shift;
  // The platform is fixed at compile time by desktop::kThis, not detected while running.
  in.platform = orvane_macshell::desktop::kThis == orvane_macshell::desktop::Kind::mac
                    ? orvane_core::status::Platform::mac
                    : orvane_core::status::Platform::linux_desktop;
  in.model = kind;
  in.hindi_needs_better_model = false;
  in.microphone_allowed = microphone;
  in.typing_allowed = typing;
  in.hotkey_allowed = hotkey;
  // The reason the hotkey is unavailable is looked up only when input monitoring is not granted.
  // With permission it stays unset.
  const auto unavailable = hotkey ? std::nullopt : perm::hotkey_unavailable(platform);
  if (unavailable) in.hotkey_unavailable = *unavailable;
  return orvane_core::status::line(in);
}

AppInfo get_app_info(Platform& platform, const Links& links) {
  const fs::path dir = orvane_macshell::appdata::data_dir(platform);
  const Settings s = saved_or_defaults(dir);
  AppInfo info;
  info.version = std::string(kAppVersion);
  info.data_dir = path_text(dir);
  info.settings_path = path_text(Settings::path(dir));
  info.models_dir = path_text(dir / "models");
  // A Diag is created for the data folder only to read where its log file lives.
  info.log_path = path_text(orvane_core::diag::Diag::create(dir).path());
  // True if the runtime already holds a model name, or if a model file resolves from the saved
  // settings.
  info.has_model = runtime_state::MODEL_NAME.get() != nullptr ||
                   linked::resolve_model(links, platform, s, dir).has_value();
  // The shell's own word: this build's pages run on a Linux desktop.
  info.platform = std::string(shell::page_platform);
  info.key_names = platform_key_names();
  info.region = orvane_macshell::locale::region(platform);
  return info;
}

namespace {

orvane_core::history::History load_history(const fs::path& dir) {
  auto r = Settings::load_or_init(dir);
  // When settings cannot be loaded, history counts as enabled.
  const bool enabled = r ? r->first.history_enabled : true;
  return orvane_core::history::History::load(dir, enabled);
}

}  // namespace

std::vector<orvane_core::history::Entry> get_history(Platform& platform) {
  const auto h = load_history(orvane_macshell::appdata::data_dir(platform));
  std::vector<orvane_core::history::Entry> out;
  // Entries are copied out in newest-first order.
  for (const auto& e : h.newest_first()) out.push_back(e);
  return out;
}

std::expected<void, std::string> wipe_history(Platform& platform, const Links& links) {
  auto h = load_history(orvane_macshell::appdata::data_dir(platform));
  // A failed wipe returns its display text and sends no signal.
  if (auto wiped = h.wipe(); !wiped) return std::unexpected(wiped.error().display());
  (void)linked::signal_settings_changed(links);
  return {};
}

std::expected<void, std::string> open_log(Platform& platform) {
  const fs::path log = orvane_core::diag::Diag::create(orvane_macshell::appdata::data_dir(platform)).path();
  // A bare file name has no parent folder to open, so it is refused up front.
  if (!log.has_parent_path()) return std::unexpected("the log path has no folder to open");
  std::error_code ec;
  std::optional<fs::path> selected;
  // The log file is selected in the folder only if it exists. An error while checking counts as
  // not existing, and the folder still opens.
  if (fs::exists(log, ec)) selected = log;
  if (auto opened = platform.workspace().open_folder(log.parent_path(), selected); !opened)
    return std::unexpected(orvane_macshell::opening::could_not_open(
        orvane_core::i18n::tr("open.place.log", "the log's folder"), opened.error()));
  return {};
}

std::expected<void, std::string> clear_log(Platform& platform) {
  if (auto cleared = orvane_core::diag::Diag::create(orvane_macshell::appdata::data_dir(platform)).clear();
      !cleared)
    return std::unexpected(orvane_core::i18n::trf(
        "log.delete_failed", "could not delete the diagnostic log: {error}", {{"error", cleared.error()}}));
  return {};
}

// Removes each <!-- ... --> block in turn. "a<!--x-->b" keeps "a", then continues after the closer
// and returns "ab". An opener with no closer drops everything from that opener to the end.
std::string strip_html_comments(std::string_view rest) {
  std::string out;
  for (;;) {
    const auto open = rest.find("<!--");
    if (open == std::string_view::npos) {
      out.append(rest);
      return out;
    }
    out.append(rest.substr(0, open));
    // The search starts after the four-character opener, so "<!-->" is not read as its own closer.
    const auto close = rest.find("-->", open + 4);
    if (close == std::string_view::npos) return out;
    // close + 3 skips past the three-character closer before the next pass.
    rest.remove_prefix(close + 3);
  }
}

std::string get_third_party_notices() {
  const auto* doc = orvane_core::embedded::find(notices_data::files(), "THIRD_PARTY_NOTICES.md");
  // An empty string when the notices document is not among the embedded files.
  return doc ? strip_html_comments(doc->text()) : std::string();
}

std::expected<void, std::string> open_rating_page(Platform& platform) {
  if (auto opened = platform.workspace().open_url(kRatingPageUrl); !opened)
    return std::unexpected(orvane_macshell::opening::could_not_open(
        orvane_core::i18n::tr("open.place.rating", "the Orvane web page"), opened.error()));
  return {};
}

SelfTest self_test_sentences() {
  SelfTest t;
  // The code stays the primary language even when no row matches it. For "de", the code is "de"
  // and the sentences are English.
  t.code = runtime_state::primary_language();
  const SentenceRow* row = &kSentences[0];
  for (const auto& r : kSentences)
    if (r.code == t.code) row = &r;
  for (std::string_view s : row->sentences) t.sentences.emplace_back(s);
  return t;
}

// On open, tries the Login Items pane; a failure is returned and written to the log. In every case
// the "main" window is destroyed afterwards, even after an error.
std::expected<void, std::string> finish_autostart_ask(Platform& platform, Host& host, bool open) {
  std::expected<void, std::string> answer;
  if (open) {
    if (auto opened = orvane_macshell::autostart::open_login_items(platform); !opened) {
      answer = std::unexpected(orvane_macshell::opening::could_not_open(
          orvane_macshell::opening::settings_place(orvane_macshell::platform::SettingsPane::LoginItems),
          opened.error()));
      // The window closes below, so the log keeps what the page cannot show.
      orvane_core::diag::Diag::create(orvane_macshell::appdata::data_dir(platform))
          .line(fmt::format("autostart: {}", orvane_macshell::opening::reason(opened.error())));
    }
  }
  // The held close completes whatever the answer.
  if (host.has_window("main")) (void)host.destroy_window("main");
  return answer;
}

std::expected<void, std::string> request_mac_permission(Platform& platform, std::string_view kind,
                                                        bool pane) {
  // With pane set, the kind is passed on to open_pane without checking it against the three names
  // below.
  if (pane) return perm::open_pane(platform, kind);
  // Only these three kinds are accepted. Anything else is refused before the platform check, so an
  // unknown kind reports the same error on every desktop.
  if (kind != "microphone" && kind != "accessibility" && kind != "input_monitoring")
    return std::unexpected(fmt::format("unknown permission: {}", kind));
  // Here the microphone, the keys and typing need no grant; there is nothing to ask for.
  if constexpr (orvane_macshell::desktop::kThis != orvane_macshell::desktop::Kind::mac)
    return std::unexpected(
        orvane_core::i18n::tr("perm.nothing_to_grant", "nothing needs granting on this desktop"));
  if (kind == "microphone") {
    perm::request_microphone(platform);
  } else if (kind == "accessibility") {
    (void)perm::request_accessibility(platform);
  } else if (kind == "input_monitoring") {
    (void)perm::request_input_monitoring(platform);
  } else {
    return std::unexpected(fmt::format("unknown permission: {}", kind));
  }
  // Each request that reaches the system gets one log line naming the system and the kind.
  orvane_core::diag::Diag::create(orvane_macshell::appdata::data_dir(platform))
      .line(fmt::format("permissions: asked {} for {}", orvane_macshell::desktop::kSystem, kind));
  return {};
}

}  // namespace orvane_app_lib
