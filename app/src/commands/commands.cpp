// The links to other modules, the page events and the small command bodies.

#include <orvane/app/commands.hpp>
#include <orvane/app/runtime.hpp>
#include <orvane/app/runtime_mac.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/app/shell/app.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/macshell/autostart.hpp>
#include <orvane/macshell/locale.hpp>
#include <orvane/macshell/permissions.hpp>

namespace orvane_app_lib {

namespace {

using orvane_core::json::Dom;

// The Host that command bodies see, over a live shell::App: page events, window checks and window
// closing go straight to the app. It keeps only a reference, so the app must outlive every host
// and every queued call that carries one.
class ShellHost final : public Host {
 public:
  explicit ShellHost(shell::App& app) : app_(app) {}
  // Events pass through events::send, so a name outside the known list is dropped and reported as
  // false rather than reaching the page.
  bool emit(std::string_view event, const Dom& payload) override {
    return events::send(app_, event, payload);
  }
  bool has_window(std::string_view label) override { return app_.has_window(label); }
  std::expected<void, std::string> destroy_window(std::string_view label) override {
    return app_.destroy(label);
  }
  shell::App* shell() override { return &app_; }

 private:
  shell::App& app_;
};

}  // namespace

// A new host each time; the handler in dispatch.cpp calls this once per incoming call, and the
// shared pointer keeps the host alive while that call waits in a pool.
std::shared_ptr<Host> shell_host(shell::App& app) { return std::make_shared<ShellHost>(app); }

}  // namespace orvane_app_lib

namespace orvane_app_lib::linked {

// Each linked function below uses the matching Links field when it is set and the runtime's own
// function otherwise, so one step can be replaced without touching the rest. This answer says
// whether the signal went out; the callers in byo_cmd.cpp and dictionary_cmd.cpp discard it.
bool signal_settings_changed(const Links& links) {
  return links.signal_settings_changed ? links.signal_settings_changed()
                                       : runtime_mac::signal_settings_changed();
}

std::optional<std::filesystem::path> resolve_model(const Links& links,
                                                   orvane_macshell::platform::Platform& platform,
                                                   const orvane_core::settings::Settings& settings,
                                                   const std::filesystem::path& data_dir) {
  return links.resolve_model ? links.resolve_model(settings, data_dir)
                             : runtime::resolve_model(platform, settings, data_dir);
}

std::optional<std::filesystem::path> resolve_model_for(const Links& links,
                                                       const orvane_core::settings::Settings& settings,
                                                       const std::filesystem::path& data_dir,
                                                       const orvane_core::models::HardwareProfile& profile,
                                                       orvane_core::models::LanguageNeed need) {
  return links.resolve_model_for ? links.resolve_model_for(settings, data_dir, profile, need)
                                 : runtime::resolve_model_for(settings, data_dir, profile, need);
}

std::vector<const orvane_core::models::ModelEntry*> resolution_order(
    const Links& links, const orvane_core::models::HardwareProfile& profile,
    orvane_core::models::LanguageNeed need) {
  return links.resolution_order ? links.resolution_order(profile, need)
                                : runtime::resolution_order(profile, need);
}

void apply_ui_language(const Links& links, orvane_macshell::platform::Platform& platform,
                       std::string_view ui_language) {
  // A set override receives the language alone; the default also hands the system's interface
  // languages to set_language.
  if (links.apply_ui_language) return links.apply_ui_language(ui_language);
  const auto system = orvane_macshell::locale::ui_languages(platform);
  orvane_core::i18n::set_language(ui_language, system);
}

void refresh_tray(const Links& links) {
  if (links.refresh_tray) return links.refresh_tray();
  // Does nothing while APP yields no pointer or an empty one.
  if (auto* app = APP.get(); app && *app) (*app)->refresh_tray();
}

}  // namespace orvane_app_lib::linked

namespace orvane_app_lib::events {

using orvane_core::json::Dom;

// A linear scan over the seven event names this module emits; send relies on it to refuse any
// other name.
bool is_event(std::string_view name) {
  for (std::string_view e : {AUTOSTART_ASK, HOTKEY_LIVE, HOTKEY_TEST_FIRED, TRY_IT_RESULT,
                             MODEL_DOWNLOAD_PROGRESS, MODEL_DOWNLOAD_DONE, SELF_TEST_RESULT})
    if (e == name) return true;
  return false;
}

Dom hotkey_test_fired(bool shifted) { return Dom{{"shifted", shifted}}; }

Dom try_it_text(std::string_view text, std::string_view language) {
  return Dom{{"text", std::string(text)}, {"language", std::string(language)}};
}

// A failure still carries a text field, empty, next to the notice and the no_speech flag, with the
// same language field as try_it_text.
Dom try_it_failure(std::string_view notice, bool no_speech, std::string_view language) {
  return Dom{{"text", ""},
             {"notice", std::string(notice)},
             {"no_speech", no_speech},
             {"language", std::string(language)}};
}

Dom self_test_result(std::string_view code, std::string_view text) {
  return Dom{{"code", std::string(code)}, {"text", std::string(text)}};
}

// false means the name is not an event and nothing was emitted; true only says the event was
// handed to the app.
bool send(shell::App& app, std::string_view event, const Dom& payload) {
  if (!is_event(event)) return false;
  app.emit(event, payload);
  return true;
}

}  // namespace orvane_app_lib::events

namespace orvane_app_lib {

using orvane_core::json::Dom;

Dom AutostartInfo::to_json() const { return Dom{{"state", state}}; }

Dom MacPermissions::to_json() const {
  return Dom{{"applies", applies},
             {"microphone", microphone},
             {"input_monitoring", input_monitoring},
             {"accessibility", accessibility}};
}

AutostartInfo get_autostart(orvane_macshell::platform::Platform& platform) {
  return {std::string(orvane_macshell::autostart::word(orvane_macshell::autostart::state(platform)))};
}

// The word describes the state that autostart::set returns, not `on` itself.
AutostartInfo set_autostart(orvane_macshell::platform::Platform& platform, bool on) {
  return {std::string(orvane_macshell::autostart::word(orvane_macshell::autostart::set(platform, on)))};
}

MacPermissions get_mac_permissions(orvane_macshell::platform::Platform& platform) {
  namespace perm = orvane_macshell::permissions;
  // The microphone question is put only when the hotkey is live and the user has not been asked
  // yet; every other call just reads the states.
  if (perm::microphone(platform) == "not-asked" && runtime_state::HOTKEY_LIVE.load())
    perm::request_microphone(platform);
  MacPermissions p;
  // Read after the possible request above, so the answer shows any state the request changed.
  p.microphone = perm::microphone(platform);
  p.input_monitoring = perm::input_monitoring(platform);
  p.accessibility = perm::accessibility(platform);
  return p;
}

bool is_hotkey_live() { return runtime_state::HOTKEY_LIVE.load(); }

// Each arm function only stores its flag in runtime_state and returns; nothing here starts or
// waits for the work.
void arm_try_it(bool on) { runtime_state::TRY_IT.store(on); }
void arm_hotkey_test(bool on) { runtime_state::HOTKEY_TEST.store(on); }
void arm_self_test(bool on) { runtime_state::SELF_TEST.store(on); }

// Accepts key edges and ignores both the key code and the direction.
void page_key_edge(std::uint32_t, bool) {}

std::expected<orvane_core::selftest::Score, std::string> self_test_score(std::string_view expected,
                                                                         std::string_view heard) {
  return orvane_core::selftest::score(expected, heard);
}

// Answers false whatever the window.
bool maybe_ask_rating(std::string_view) { return false; }

}  // namespace orvane_app_lib
