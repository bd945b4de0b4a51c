// The command table: every page command, its arguments, its mode, and the
// small function that maps the read arguments onto the command's body.

#include <orvane/app/byo_cmd.hpp>
#include <orvane/app/commands.hpp>
#include <orvane/app/dictionary_cmd.hpp>
#include <orvane/app/dispatch.hpp>
#include <orvane/app/info_cmd.hpp>
#include <orvane/app/machine.hpp>
#include <orvane/app/models_cmd.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/samples_cmd.hpp>
#include <orvane/app/save.hpp>
#include <orvane/app/voicenote_cmd.hpp>
#include <orvane/macshell/appdata.hpp>
#include <orvane/macshell/credentials.hpp>

#include <fmt/format.h>

namespace orvane_app_lib::dispatch {

namespace {

using orvane_core::json::Dom;
namespace creds = orvane_macshell::credentials;

// ---- answer helpers ----

Answer null() { return Dom(nullptr); }

// record and the helpers below turn a command function's result into an Answer: a value becomes
// its to_json(), an error text passes through as the rejection.
template <class T>
Answer record(const std::expected<T, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return r->to_json();
}

// Success without a value answers JSON null.
Answer done(const std::expected<void, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return null();
}

// A JSON array of each item's to_json(), in the vector's order; an empty vector gives [].
template <class T>
Answer list(const std::vector<T>& items) {
  Dom out = Dom::array();
  for (const T& item : items) out.push_back(item.to_json());
  return out;
}

template <class T>
Answer list(const std::expected<std::vector<T>, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return list(*r);
}

// Example: unavailable("restart_app") rejects with "restart_app is not available in this build".
Answer unavailable(std::string_view command) {
  return std::unexpected(fmt::format("{} is not available in this build", command));
}

// ---- settings ----
Answer cmd_get_settings(const Input& in) { return record(get_settings(*in.platform)); }
// in.settings(0) is the value read for the single "settings" key of kSettings.
Answer cmd_save_settings(const Input& in) {
  return record(persist_and_signal(*in.platform, in.settings(0), *in.links));
}

// ---- status and information ----
Answer cmd_get_status(const Input& in) { return get_status(*in.platform, *in.links).to_json(); }
Answer cmd_get_app_info(const Input& in) { return get_app_info(*in.platform, *in.links).to_json(); }
// When Links has no restart_app the command is rejected with an error rather than doing nothing;
// the host passed on is the one made for this call.
Answer cmd_restart_app(const Input& in) {
  const auto& restart = in.links->restart_app;
  if (!restart) return unavailable("restart_app");
  restart(*in.host);
  return null();
}
// Same as restart_app, except that open_manual's own result is passed back, null on success.
Answer cmd_open_manual(const Input& in) {
  const auto& open = in.links->open_manual;
  if (!open) return unavailable("open_manual");
  return done(open(*in.host));
}
Answer cmd_open_log(const Input& in) { return done(open_log(*in.platform)); }
Answer cmd_clear_log(const Input& in) { return done(clear_log(*in.platform)); }
Answer cmd_get_third_party_notices(const Input&) { return Dom(get_third_party_notices()); }
Answer cmd_open_rating_page(const Input& in) { return done(open_rating_page(*in.platform)); }
// The calling window's label is passed on, but the command answers no window in kCommands, so the
// dispatcher rejects every page call before this body runs.
Answer cmd_maybe_ask_rating(const Input& in) { return Dom(maybe_ask_rating(in.window)); }

// ---- history and dictionary ----
Answer cmd_get_history(const Input& in) { return list(get_history(*in.platform)); }
Answer cmd_wipe_history(const Input& in) { return done(wipe_history(*in.platform, *in.links)); }
// Answers the loaded dictionary's JSON, or the load failure's display text.
Answer cmd_get_dictionary(const Input& in) {
  auto d = get_dictionary(*in.platform);
  if (!d) return std::unexpected(d.error());
  return d->to_json();
}
// in.dictionary(0) is the dictionary as the page sent it; save_dictionary normalises it before
// writing.
Answer cmd_save_dictionary(const Input& in) {
  return done(save_dictionary(*in.platform, in.dictionary(0), *in.links));
}

// ---- user endpoints ----
Answer byo_save(std::string_view account, const Input& in) {
  // Positions follow kByo: 0 baseUrl, 1 model, 2 key, 3 clearKey; the cleanup and the recognition
  // endpoint commands share this and differ only by account.
  return record(
      save_byo_for(*in.platform, account, in.text(0), in.text(1), in.text(2), in.flag(3), *in.links));
}
// The plain byo commands act on creds::kCleanupAccount and the _stt ones on creds::kSttAccount;
// test_byo_for runs the recording test only for the latter.
Answer cmd_get_byo(const Input& in) { return record(stored_byo_for(*in.platform, creds::kCleanupAccount)); }
Answer cmd_save_byo(const Input& in) { return byo_save(creds::kCleanupAccount, in); }
Answer cmd_clear_byo(const Input& in) {
  return record(clear_byo_for(*in.platform, creds::kCleanupAccount, *in.links));
}
// A test never rejects the call: a failed test comes back inside the record with ok false and its
// code.
Answer cmd_test_byo(const Input& in) { return test_byo_for(*in.platform, creds::kCleanupAccount).to_json(); }
Answer cmd_get_byo_stt(const Input& in) { return record(stored_byo_for(*in.platform, creds::kSttAccount)); }
Answer cmd_save_byo_stt(const Input& in) { return byo_save(creds::kSttAccount, in); }
Answer cmd_clear_byo_stt(const Input& in) {
  return record(clear_byo_for(*in.platform, creds::kSttAccount, *in.links));
}
Answer cmd_test_byo_stt(const Input& in) { return test_byo_for(*in.platform, creds::kSttAccount).to_json(); }

// ---- permissions, launch at login, flags ----
Answer cmd_get_mac_permissions(const Input& in) { return get_mac_permissions(*in.platform).to_json(); }
Answer cmd_request_mac_permission(const Input& in) {
  // Arguments follow kPermission: 0 kind, 1 pane.
  return done(request_mac_permission(*in.platform, in.text(0), in.flag(1)));
}
Answer cmd_get_autostart(const Input& in) { return get_autostart(*in.platform).to_json(); }
Answer cmd_set_autostart(const Input& in) { return set_autostart(*in.platform, in.flag(0)).to_json(); }
Answer cmd_finish_autostart_ask(const Input& in) {
  return done(finish_autostart_ask(*in.platform, *in.host, in.flag(0)));
}
Answer cmd_is_hotkey_live(const Input&) { return Dom(is_hotkey_live()); }
// The arm commands answer null as soon as the flag is stored; they do not wait for anything the
// flag starts.
Answer cmd_arm_try_it(const Input& in) {
  arm_try_it(in.flag(0));
  return null();
}
Answer cmd_arm_hotkey_test(const Input& in) {
  arm_hotkey_test(in.flag(0));
  return null();
}
Answer cmd_arm_self_test(const Input& in) {
  arm_self_test(in.flag(0));
  return null();
}
Answer cmd_page_key_edge(const Input& in) {
  // Both arguments are still read and checked against kKeyEdge although page_key_edge ignores them
  // and no window may call it.
  page_key_edge(in.u32(0), in.flag(1));
  return null();
}

// ---- self-check, samples, voice notes ----
Answer cmd_self_test_sentences(const Input&) { return self_test_sentences().to_json(); }
// in.text(0) is the expected sentence and in.text(1) what was heard; a scoring error becomes the
// rejection.
Answer cmd_self_test_score(const Input& in) {
  const auto score = self_test_score(in.text(0), in.text(1));
  if (!score) return std::unexpected(score.error());
  return orvane_core::selftest::to_json(*score);
}
Answer cmd_sample_texts(const Input&) { return list(samples_cmd::sample_texts()); }
// The clip itself, as one JSON value, is the answer.
Answer cmd_sample_clip(const Input& in) {
  auto clip = samples_cmd::sample_clip(in.text(0));
  if (!clip) return std::unexpected(clip.error());
  return Dom(std::move(*clip));
}
Answer cmd_sample_decode(const Input& in) {
  // In Blocking mode the decode runs on the blocking pool while a tasks-pool thread waits for it.
  return record(samples_cmd::decode(models_context(in), in.text(0)));
}
Answer cmd_voice_note_write(const Input& in) {
  // slot must read as a std::uint8_t before the body runs at all.
  return record(voicenote_cmd::voice_note_write(in.text(0), in.u8(1)));
}

// ---- models ----
Answer cmd_list_models(const Input& in) {
  // Both arguments may be missing or null and then reach list_models as empty optionals.
  return list(models_cmd::list_models(models_context(in), in.opt_text(0), in.opt_text(1)));
}
Answer cmd_get_pair_advice(const Input& in) {
  return record(models_cmd::get_pair_advice(models_context(in), in.opt_text(0), in.opt_text(1)));
}
Answer cmd_get_model_status(const Input& in) {
  return record(models_cmd::get_model_status(models_context(in)));
}
Answer cmd_download_model(const Input& in) {
  // select is an optional flag: missing or null gives an empty optional, left for download_model
  // to interpret.
  return done(models_cmd::download_model(models_context(in), in.text(0), in.opt_flag(1)));
}
// select_model and use_auto_model already return an Answer, so their result passes through
// unwrapped.
Answer cmd_select_model(const Input& in) { return models_cmd::select_model(models_context(in), in.text(0)); }
Answer cmd_use_auto_model(const Input& in) { return models_cmd::use_auto_model(models_context(in)); }
Answer cmd_remove_model(const Input& in) {
  return done(models_cmd::remove_model(models_context(in), in.text(0)));
}
Answer cmd_verify_model(const Input& in) {
  return record(models_cmd::verify_model(models_context(in), in.text(0)));
}

// ---- argument specs ----
constexpr ArgSpec kSettings[] = {{"settings", Arg::Settings}};
// Each spec array lists keys in the order the body reads them by index; a key's type decides how
// read_value parses it, and OptText or OptFlag keys may be missing or null.
constexpr ArgSpec kDict[] = {{"dict", Arg::Dictionary}};
constexpr ArgSpec kByo[] = {
    {"baseUrl", Arg::Text}, {"model", Arg::Text}, {"key", Arg::Text}, {"clearKey", Arg::Flag}};
constexpr ArgSpec kPermission[] = {{"kind", Arg::Text}, {"pane", Arg::Flag}};
constexpr ArgSpec kOn[] = {{"on", Arg::Flag}};
constexpr ArgSpec kOpen[] = {{"open", Arg::Flag}};
constexpr ArgSpec kKeyEdge[] = {{"vk", Arg::U32}, {"down", Arg::Flag}};
constexpr ArgSpec kScore[] = {{"expected", Arg::Text}, {"heard", Arg::Text}};
constexpr ArgSpec kCode[] = {{"code", Arg::Text}};
constexpr ArgSpec kVoiceNote[] = {{"path", Arg::Text}, {"slot", Arg::U8}};
constexpr ArgSpec kPair[] = {{"primary", Arg::OptText}, {"secondary", Arg::OptText}};
constexpr ArgSpec kDownload[] = {{"id", Arg::Text}, {"select", Arg::OptFlag}};
constexpr ArgSpec kId[] = {{"id", Arg::Text}};

// An empty spec list: read_args yields no values and ignores whatever the args object holds.
constexpr std::span<const ArgSpec> kNone{};

// Whose page calls a command: a test holds this against the pages' scripts.
// The manual calls none; no page calls `maybe_ask_rating` or `page_key_edge`,
// so they answer no window.
constexpr std::string_view kSettingsPage[] = {"main"};
// An empty window list: the dispatcher rejects every call to these commands with "not allowed on
// window".
constexpr std::span<const std::string_view> kNoPage{};

// Each row gives name, mode, argument specs, body and windows. Mode picks the thread: Main and
// MainMayAsk on the calling thread, Task and Network on their pools, Blocking on the blocking pool
// through a waiting task thread. Lookup takes the first matching name, so a duplicate row would
// never be reached.
constexpr Command kCommands[] = {
    {"get_settings", Mode::Main, kNone, cmd_get_settings, kSettingsPage},
    {"save_settings", Mode::MainMayAsk, kSettings, cmd_save_settings, kSettingsPage},
    {"get_status", Mode::Main, kNone, cmd_get_status, kSettingsPage},
    {"get_app_info", Mode::Main, kNone, cmd_get_app_info, kSettingsPage},
    {"restart_app", Mode::Main, kNone, cmd_restart_app, kSettingsPage},
    {"open_manual", Mode::Task, kNone, cmd_open_manual, kSettingsPage},
    {"open_log", Mode::Task, kNone, cmd_open_log, kSettingsPage},
    {"clear_log", Mode::Main, kNone, cmd_clear_log, kSettingsPage},
    {"get_third_party_notices", Mode::Main, kNone, cmd_get_third_party_notices, kSettingsPage},
    {"open_rating_page", Mode::Task, kNone, cmd_open_rating_page, kSettingsPage},
    {"maybe_ask_rating", Mode::Task, kNone, cmd_maybe_ask_rating, kNoPage},
    {"get_history", Mode::Main, kNone, cmd_get_history, kSettingsPage},
    {"wipe_history", Mode::Main, kNone, cmd_wipe_history, kSettingsPage},
    {"get_dictionary", Mode::Main, kNone, cmd_get_dictionary, kSettingsPage},
    {"save_dictionary", Mode::Main, kDict, cmd_save_dictionary, kSettingsPage},
    {"get_byo", Mode::Task, kNone, cmd_get_byo, kSettingsPage},
    {"save_byo", Mode::Task, kByo, cmd_save_byo, kSettingsPage},
    {"clear_byo", Mode::Task, kNone, cmd_clear_byo, kSettingsPage},
    {"test_byo", Mode::Network, kNone, cmd_test_byo, kSettingsPage},
    {"get_byo_stt", Mode::Task, kNone, cmd_get_byo_stt, kSettingsPage},
    {"save_byo_stt", Mode::Task, kByo, cmd_save_byo_stt, kSettingsPage},
    {"clear_byo_stt", Mode::Task, kNone, cmd_clear_byo_stt, kSettingsPage},
    {"test_byo_stt", Mode::Network, kNone, cmd_test_byo_stt, kSettingsPage},
    {"get_mac_permissions", Mode::Main, kNone, cmd_get_mac_permissions, kSettingsPage},
    {"request_mac_permission", Mode::Main, kPermission, cmd_request_mac_permission, kSettingsPage},
    {"get_autostart", Mode::Main, kNone, cmd_get_autostart, kSettingsPage},
    {"set_autostart", Mode::Task, kOn, cmd_set_autostart, kSettingsPage},
    {"finish_autostart_ask", Mode::Main, kOpen, cmd_finish_autostart_ask, kSettingsPage},
    {"is_hotkey_live", Mode::Main, kNone, cmd_is_hotkey_live, kSettingsPage},
    {"arm_try_it", Mode::Main, kOn, cmd_arm_try_it, kSettingsPage},
    {"arm_hotkey_test", Mode::Main, kOn, cmd_arm_hotkey_test, kSettingsPage},
    {"arm_self_test", Mode::Main, kOn, cmd_arm_self_test, kSettingsPage},
    {"page_key_edge", Mode::Main, kKeyEdge, cmd_page_key_edge, kNoPage},
    {"self_test_sentences", Mode::Main, kNone, cmd_self_test_sentences, kSettingsPage},
    {"self_test_score", Mode::Task, kScore, cmd_self_test_score, kSettingsPage},
    {"sample_texts", Mode::Main, kNone, cmd_sample_texts, kSettingsPage},
    {"sample_clip", Mode::Main, kCode, cmd_sample_clip, kSettingsPage},
    {"sample_decode", Mode::Blocking, kCode, cmd_sample_decode, kSettingsPage},
    {"voice_note_write", Mode::Blocking, kVoiceNote, cmd_voice_note_write, kSettingsPage},
    {"list_models", Mode::Main, kPair, cmd_list_models, kSettingsPage},
    {"get_pair_advice", Mode::Main, kPair, cmd_get_pair_advice, kSettingsPage},
    {"get_model_status", Mode::Main, kNone, cmd_get_model_status, kSettingsPage},
    {"download_model", Mode::Main, kDownload, cmd_download_model, kSettingsPage},
    {"select_model", Mode::MainMayAsk, kId, cmd_select_model, kSettingsPage},
    {"use_auto_model", Mode::MainMayAsk, kNone, cmd_use_auto_model, kSettingsPage},
    {"remove_model", Mode::Main, kId, cmd_remove_model, kSettingsPage},
    {"verify_model", Mode::Task, kId, cmd_verify_model, kSettingsPage},
};

}  // namespace

// Builds a fresh models context for one call. Each callback captures shared pointers to the
// platform, links or host rather than the Input, so it stays usable after the command body has
// returned.
models_cmd::Context models_context(const Input& in) {
  models_cmd::Context c;
  auto& platform = *in.platform;
  c.data_dir = orvane_macshell::appdata::data_dir(platform);
  c.starter_dir = samples_cmd::bundled_dir(platform);
  // The profile depends on the settings the callback is given, not on those stored now.
  c.profile = [platform = in.platform](const orvane_core::settings::Settings& s) {
    return machine::profile(*platform, s);
  };
  c.resolve_model = [links = in.links, platform = in.platform](const orvane_core::settings::Settings& s,
                                                               const std::filesystem::path& dir) {
    return linked::resolve_model(*links, *platform, s, dir);
  };
  c.resolve_model_for = [links = in.links](const orvane_core::settings::Settings& s,
                                           const std::filesystem::path& dir,
                                           const orvane_core::models::HardwareProfile& profile,
                                           orvane_core::models::LanguageNeed need) {
    return linked::resolve_model_for(*links, s, dir, profile, need);
  };
  c.resolution_order = [links = in.links](const orvane_core::models::HardwareProfile& profile,
                                          orvane_core::models::LanguageNeed need) {
    return linked::resolution_order(*links, profile, need);
  };
  // Read from runtime_state on every call, so it reflects the engine and model loaded at that
  // moment; engine_up is whether LOADED holds a value.
  c.loaded = [] {
    models_cmd::Loaded loaded;
    loaded.engine_up = runtime_state::LOADED.read().has_value();
    // model_name keeps its default when MODEL_NAME holds nothing.
    if (const std::string* name = runtime_state::MODEL_NAME.get()) loaded.model_name = *name;
    loaded.multilingual = runtime_state::STT_MULTILINGUAL.load();
    return loaded;
  };
  c.notify_model_installed = runtime_state::notify_model_installed;
  // Settings saved from the models commands take the same save-and-signal path as save_settings
  // and come back as the same JSON record.
  c.persist_and_signal = [links = in.links, platform = in.platform](
                             orvane_core::settings::Settings s) -> std::expected<Dom, std::string> {
    return record(persist_and_signal(*platform, std::move(s), *links));
  };
  // With a ShellHost, a name outside events::is_event is dropped; either way the emit result is
  // ignored.
  c.events = [host = in.host](std::string_view event, Dom payload) { (void)host->emit(event, payload); };
  return c;
}

// The full table; Dispatcher is handed its span at construction, while find always searches this
// one.
std::span<const Command> table() { return kCommands; }

}  // namespace orvane_app_lib::dispatch
