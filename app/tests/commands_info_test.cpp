// Status, information, history, log, notices, permission and launch-at-login
// commands over the simulated platform and a fresh data directory.

#include "support/commands_support.hpp"

#include <orvane/app/commands.hpp>
#include <orvane/app/info_cmd.hpp>
#include <orvane/core/diag.hpp>
#include <orvane/core/files.hpp>
#include <orvane/core/history.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/language.hpp>

#include <gmock/gmock.h>

#include <fstream>
#include <functional>

namespace {

using namespace commands_test;
using orvane_app_lib::dispatch::Dispatcher;
using orvane_core::Language;
using orvane_core::settings::Settings;
namespace rs = orvane_app_lib::runtime_state;

constexpr int kNotDetermined = 0, kDenied = 2, kAuthorized = 3;

// Fixture for the information commands. Each test starts with the microphone authorized,
// accessibility trusted and keyboard listening allowed, so a test only has to lower the one
// permission it is about.
class InfoTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // With all three granted, readiness in the status tests depends only on the model unless a
    // test changes a permission afterwards.
    sim->media_auth->set_status(kAuthorized);
    sim->accessibility->set_trusted(true);
    sim->keyboard->set_listen_access(true);
  }
  // The simulated workspace keeps every open request in call order, so tests index this list by
  // call position: each opening call appends one record.
  std::vector<orvane_macshell::sim::OpenRecord> opens() { return sim->workspace->opens(); }
};

TEST_F(InfoTest, StatusModelKindFollowsTheLoadedModelElseTheResolvedFile) {
  Settings s = Settings::defaults();
  // An Arabic primary language makes the model's language coverage matter, because an English-only
  // model cannot serve it.
  s.primary_language = Language::Arabic;
  ASSERT_TRUE(s.save(data));

  // Defaults are saved and nothing resolves, so the only step the status can suggest is
  // downloading a model.
  EXPECT_EQ(orvane_app_lib::get_status(platform(), links).fix, orvane_core::status::Fix::download_model)
      << "nothing resolves";

  resolved = data / "models" / "ggml-base.en.bin";
  // The resolved file carries the ".en" name, so it counts as English-only and the status asks for
  // a different model instead of a download.
  EXPECT_EQ(orvane_app_lib::get_status(platform(), links).fix, orvane_core::status::Fix::change_model);
  // A stock multilingual name and a user-chosen name are both ready here. Only the English-only
  // name above forces a model change.
  for (const char* multilingual : {"ggml-small.bin", "my-own-model.bin"}) {
    resolved = data / "models" / multilingual;
    EXPECT_TRUE(orvane_app_lib::get_status(platform(), links).ready) << multilingual;
  }

  // Once the runtime loaded a model, its kind wins over whatever resolves now.
  rs::LOADED.write(s);
  // With a loaded record in place, the runtime flag decides. False means English-only and gives
  // change_model, even though the resolved file would be multilingual.
  rs::STT_MULTILINGUAL = false;
  EXPECT_EQ(orvane_app_lib::get_status(platform(), links).fix, orvane_core::status::Fix::change_model);
  rs::STT_MULTILINGUAL = true;
  // With the flag true, the status is ready even when nothing resolves. This shows the file lookup
  // is no longer consulted once a model is loaded.
  resolved.reset();
  EXPECT_TRUE(orvane_app_lib::get_status(platform(), links).ready);
}

TEST_F(InfoTest, StatusAndPermissionsAskForTheMicrophoneOnlyOnceTheHotkeyIsLive) {
  resolved = data / "models" / "ggml-small.bin";
  sim->media_auth->set_status(kNotDetermined);
  // Before the hotkey is live, an undetermined microphone is reported as "not-asked" and the
  // question is never put, so the request count stays at zero.
  EXPECT_EQ(orvane_app_lib::get_status(platform(), links).fix, orvane_core::status::Fix::allow_microphone);
  EXPECT_EQ(orvane_app_lib::get_mac_permissions(platform()).microphone, "not-asked");
  EXPECT_EQ(sim->media_auth->request_count(), 0u);

  // Once HOTKEY_LIVE is set, each permission read and each status read asks while the answer is
  // still undetermined. The count goes from 0 to 1 to 2 across the next two calls.
  rs::HOTKEY_LIVE = true;
  const auto p = orvane_app_lib::get_mac_permissions(platform());
  EXPECT_EQ(sim->media_auth->request_count(), 1u);
  // The JSON is compared as a compact string, so the key order of to_json is part of what is
  // checked.
  EXPECT_EQ(orvane_core::json::compact(p.to_json()),
            R"({"applies":true,"microphone":"not-asked","input_monitoring":true,"accessibility":true})")
      << "the user has not answered yet";
  (void)orvane_app_lib::get_status(platform(), links);
  EXPECT_EQ(sim->media_auth->request_count(), 2u);

  // The scripted answer turns the status to authorized when the request is made. Status reads the
  // microphone again after asking, so the same call becomes ready, and the count reaches 3.
  sim->media_auth->set_answer_on_request(kAuthorized);
  EXPECT_TRUE(orvane_app_lib::get_status(platform(), links).ready)
      << "the status reads the microphone again after asking";
  // Denied is already an answer, so this read reports "denied" without asking, and the count stays
  // at 3.
  sim->media_auth->set_status(kDenied);
  EXPECT_EQ(orvane_app_lib::get_mac_permissions(platform()).microphone, "denied");
  EXPECT_EQ(sim->media_auth->request_count(), 3u) << "an answered question is not asked again";
}

TEST_F(InfoTest, AppInfoListsPathsKeyNamesAndRegion) {
  // The platform locale uses an underscore, as in "fr_CA". The region is answered in hyphenated
  // form, "fr-CA".
  sim->user_defaults->set_string("AppleLocale", "fr_CA");
  const Dom info = orvane_app_lib::get_app_info(platform(), links).to_json();
  std::vector<std::string> keys;
  for (const auto& [k, v] : info.items()) keys.push_back(k);
  // The keys are collected in iteration order, so this checks the field order of to_json as well
  // as the field set. A new field must be added to this list in its place.
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "data_dir", "settings_path", "models_dir", "log_path",
                                            "has_model", "platform", "key_names", "region"}));
  EXPECT_EQ(info["version"], "0.5.2");
  EXPECT_EQ(info["platform"], "linux");  // the desktop the shell runs its pages on
  EXPECT_EQ(info["data_dir"], data.string());
  EXPECT_EQ(info["settings_path"], (data / "settings.json").string());
  EXPECT_EQ(info["models_dir"], (data / "models").string());
  EXPECT_EQ(info["log_path"], (data / "logs" / "orvane.log").string());
  // Asking for the app info creates the logs folder as a side effect.
  EXPECT_TRUE(std::filesystem::is_directory(data / "logs"));
  EXPECT_EQ(info["region"], "fr-CA");
  // key_names is a list of [code, label] pairs in a fixed order, compared as one compact string.
  EXPECT_EQ(orvane_core::json::compact(info["key_names"]),
            R"([[17,"Ctrl"],[162,"Left Ctrl"],[163,"Right Ctrl"],[18,"Alt"],[164,"Left Alt"],)"
            R"([165,"Right Alt"],[16,"Shift"],[160,"Left Shift"],[161,"Right Shift"],[91,"Left Super"],)"
            R"([92,"Right Super"]])");
  // has_model follows the resolved model path: false while nothing resolves, true once a path is
  // set.
  EXPECT_EQ(info["has_model"], false);
  resolved = data / "models" / "ggml-tiny.bin";
  EXPECT_TRUE(orvane_app_lib::get_app_info(platform(), links).has_model);
}

TEST_F(InfoTest, HistoryIsNewestFirstAndEmptyWhileSwitchedOff) {
  auto h = orvane_core::history::History::load(data, true);
  // Entries are recorded at 100 and then 200. get_history answers newest first, so "second" comes
  // first.
  ASSERT_TRUE(h.record("first", 100));
  ASSERT_TRUE(h.record("second", 200));
  const auto entries = orvane_app_lib::get_history(platform());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "second");
  // A single entry serializes at_unix_secs before text.
  EXPECT_EQ(orvane_core::json::compact(entries[1].to_json()), R"({"at_unix_secs":100,"text":"first"})");

  // Turning history off in the saved settings makes get_history answer empty. The file stays on
  // disk, so the setting gates reading rather than deleting anything.
  Settings off = Settings::defaults();
  off.history_enabled = false;
  ASSERT_TRUE(off.save(data));
  EXPECT_TRUE(orvane_app_lib::get_history(platform()).empty());
  EXPECT_TRUE(std::filesystem::exists(data / "history.json"));
}

TEST_F(InfoTest, WipeDeletesTheFileAndSignalsOrAnswersWhyNot) {
  auto h = orvane_core::history::History::load(data, true);
  ASSERT_TRUE(h.record("keep me not", 100));
  // A successful wipe deletes history.json and signals the runtime once.
  ASSERT_TRUE(orvane_app_lib::wipe_history(platform(), links).has_value());
  EXPECT_FALSE(std::filesystem::exists(data / "history.json"));
  EXPECT_EQ(signals, 1);
  EXPECT_TRUE(orvane_app_lib::wipe_history(platform(), links).has_value()) << "no file is no error";

  // A folder in the file's place cannot be deleted as a file.
  std::filesystem::create_directories(data / "history.json" / "inside");
  const auto failed = orvane_app_lib::wipe_history(platform(), links);
  ASSERT_FALSE(failed.has_value());
  EXPECT_THAT(failed.error(), testing::StartsWith("history: wipe: "));
  EXPECT_EQ(signals, 2);
}

TEST_F(InfoTest, OpenLogRevealsTheFileOrOpensItsFolder) {
  // No log file exists yet, so open_log opens the logs folder itself, creating it first. The
  // request is recorded as a "folder" open.
  ASSERT_TRUE(orvane_app_lib::open_log(platform()).has_value());
  ASSERT_EQ(opens().size(), 1u);
  EXPECT_EQ(opens()[0].what, "folder");
  EXPECT_EQ(opens()[0].target, (data / "logs").string());
  EXPECT_TRUE(std::filesystem::is_directory(data / "logs"));

  // Once Diag has written a line, the log file exists. The second open then targets the folder and
  // asks it to select the file, which the simulator records joined by " selecting ".
  orvane_core::diag::Diag::create(data).line("audio: something");
  ASSERT_TRUE(orvane_app_lib::open_log(platform()).has_value());
  EXPECT_EQ(opens()[1].target,
            (data / "logs").string() + " selecting " + (data / "logs" / "orvane.log").string());
}

TEST_F(InfoTest, ClearLogDeletesLogOldCopyAndCrashNote) {
  const auto logs = data / "logs";
  std::filesystem::create_directories(logs);
  // The three log names are created next to an unrelated file, which has to survive the clear.
  for (const char* f : {"orvane.log", "orvane.log.old", "crash-note.txt", "other.txt"})
    std::ofstream(logs / f) << "x";
  ASSERT_TRUE(orvane_app_lib::clear_log(platform()).has_value());
  EXPECT_FALSE(std::filesystem::exists(logs / "orvane.log"));
  EXPECT_FALSE(std::filesystem::exists(logs / "orvane.log.old"));
  EXPECT_FALSE(std::filesystem::exists(logs / "crash-note.txt"));
  EXPECT_TRUE(std::filesystem::exists(logs / "other.txt"));
  // A second clear with none of the three files present still succeeds.
  EXPECT_TRUE(orvane_app_lib::clear_log(platform()).has_value()) << "missing files are no error";

  // A non-empty directory in the log file's place makes deletion fail, with the message prefix
  // below.
  std::filesystem::create_directories(logs / "orvane.log" / "x");
  EXPECT_THAT(orvane_app_lib::clear_log(platform()).error(),
              testing::StartsWith("could not delete the diagnostic log: "));
}

TEST(Notices, CommentsAreCutOutAndAnUnclosedOneRunsToTheEnd) {
  struct Row {
    std::string in, out;
  };
  // Each "<!--" is removed up to the next "-->", including back-to-back comments. An unclosed
  // comment removes everything to the end, a stray "-->" is kept, and the newlines around a
  // removed comment stay, so "a\n<!-- x -->\nb" becomes "a\n\nb".
  for (const Row& r : {Row{"plain", "plain"}, Row{"a<!-- x -->b", "ab"}, Row{"a\n<!-- x -->\nb", "a\n\nb"},
                       Row{"<!--1--><!--2-->c<!--3-->", "c"}, Row{"keep<!-- open", "keep"},
                       Row{"a<!-- x --><!-- y", "a"}, Row{"--> stray", "--> stray"}, Row{"<!---->", ""}}) {
    EXPECT_EQ(orvane_app_lib::strip_html_comments(r.in), r.out) << r.in;
  }
  // The bundled notices come back already stripped: no comment opener remains, and the text starts
  // with its heading line.
  const std::string doc = orvane_app_lib::get_third_party_notices();
  EXPECT_THAT(doc, testing::StartsWith("# Third-party notices\n"));
  EXPECT_EQ(doc.find("<!--"), std::string::npos);
  for (const char* component :
       {"whisper.cpp", "llama.cpp", "Noto Nastaliq Urdu", "Apache License", "PortAudio"})
    EXPECT_THAT(doc, testing::HasSubstr(component));
}

TEST_F(InfoTest, RatingPageOpensInTheBrowser) {
  ASSERT_TRUE(orvane_app_lib::open_rating_page(platform()).has_value());
  ASSERT_EQ(opens().size(), 1u);
  EXPECT_EQ(opens()[0].what, "url");
  EXPECT_EQ(opens()[0].target, orvane_app_lib::kRatingPageUrl);
}

// Every command that opens something answers as the opener did, in the interface language.
TEST_F(InfoTest, EveryOpeningCommandAnswersTheOpenersFailure) {
  using Kind = orvane_macshell::platform::OpenFailure::Kind;
  // Each case pairs a command with the place its error message names. request_mac_permission and
  // finish_autostart_ask run with their open flag set, so they also reach the opener.
  struct Call {
    std::string name, place;
    std::function<std::expected<void, std::string>()> run;
  };
  const std::vector<Call> calls{
      {"open_log", "the log's folder", [&] { return orvane_app_lib::open_log(platform()); }},
      {"open_rating_page", "the Orvane web page",
       [&] { return orvane_app_lib::open_rating_page(platform()); }},
      {"request_mac_permission", "the sound settings",
       [&] { return orvane_app_lib::request_mac_permission(platform(), "microphone", true); }},
      {"finish_autostart_ask", "the startup applications settings",
       [&] { return orvane_app_lib::finish_autostart_ask(platform(), *host, true); }},
  };
  struct Failure {
    orvane_macshell::platform::OpenFailure failure;
    std::string why;
  };
  // Each failure kind maps to a fixed reason. For example, Failed with "xdg-open" and "exit status
  // 3" becomes "xdg-open failed (exit status 3)". The NoOpener and NoTool reasons do not use the
  // tool name they are given.
  const std::vector<Failure> failures{
      {{Kind::Failed, "xdg-open", "exit status 3"}, "xdg-open failed (exit status 3)"},
      {{Kind::CannotStart, "gio", "Permission denied"}, "gio could not start: Permission denied"},
      {{Kind::NoAnswer, "xdg-open", "5 s"}, "xdg-open gave no answer within 5 s"},
      {{Kind::NoOpener, "xdg-open", ""}, "neither xdg-open nor gio is installed"},
      {{Kind::NoTool, "pavucontrol", ""}, "no tool for them is installed"},
  };
  // Every command answers every failure as "could not open <place>: <reason>". For example: "could
  // not open the log's folder: gio could not start: Permission denied".
  for (const auto& f : failures) {
    sim->workspace->set_open_answer(std::unexpected(f.failure));
    for (const auto& c : calls) {
      SCOPED_TRACE(c.name + ": " + f.why);
      const auto answer = c.run();
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), "could not open " + c.place + ": " + f.why);
    }
  }
  // The page's language, not English.
  orvane_core::i18n::set_language("fr", {});
  sim->workspace->set_open_answer(std::unexpected(failures[0].failure));
  EXPECT_EQ(orvane_app_lib::open_rating_page(platform()).error(),
            "impossible d’ouvrir la page web d’Orvane\u00a0: xdg-open a échoué (exit status 3)");
  // The interface language is process-wide state, so it is set back to English for the tests that
  // follow.
  orvane_core::i18n::set_language("en", {});
}

TEST_F(InfoTest, SelfTestSentencesFollowTheHotkeyLanguage) {
  struct Row {
    std::string set, code, first;
  };
  for (const Row& r :
       {Row{"", "en", "The weather is lovely today"}, Row{"bn", "bn", "The weather is lovely today"},
        Row{"fr", "fr", "Il fait très beau aujourd'hui"}, Row{"ur", "ur", "آج موسم بہت اچھا ہے"},
        Row{"hi", "hi", "आज मौसम बहुत अच्छा है"}}) {
    // An empty language falls back to "en". "bn" keeps its own code but gets the English
    // sentences. Every language gets exactly three sentences.
    rs::set_languages(r.set, std::nullopt);
    const auto t = orvane_app_lib::self_test_sentences();
    EXPECT_EQ(t.code, r.code);
    ASSERT_EQ(t.sentences.size(), 3u);
    EXPECT_EQ(t.sentences[0], r.first);
  }
}

TEST_F(InfoTest, FinishAutostartAskDestroysMainAndOpensLoginItemsWhenAsked) {
  // With the flag false, the "main" window is destroyed and nothing is opened.
  EXPECT_TRUE(orvane_app_lib::finish_autostart_ask(platform(), *host, false).has_value());
  EXPECT_EQ(host->destroyed, (std::vector<std::string>{"main"}));
  EXPECT_TRUE(opens().empty());
  // main is gone by now: still no error.
  EXPECT_TRUE(orvane_app_lib::finish_autostart_ask(platform(), *host, true).has_value());
  // The second call finds "main" already destroyed: the destroyed list keeps one entry, and the
  // login items pane opens because the flag is now true.
  EXPECT_EQ(host->destroyed.size(), 1u);
  ASSERT_EQ(opens().size(), 1u);
  EXPECT_EQ(opens()[0].target, "login_items");
}

TEST_F(InfoTest, FinishAutostartAskWithNoStartupToolSaysSoAndStillCloses) {
  sim->workspace->set_open_answer(std::unexpected(orvane_macshell::platform::OpenFailure{
      orvane_macshell::platform::OpenFailure::Kind::NoTool, "gnome-session-properties", ""}));
  // The window is destroyed even though the opener fails. The failure is both answered and written
  // to the log as an "autostart: " line; the "] " before it closes the line's bracketed prefix.
  const auto answer = orvane_app_lib::finish_autostart_ask(platform(), *host, true);
  EXPECT_EQ(host->destroyed, (std::vector<std::string>{"main"}));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(),
            "could not open the startup applications settings: no tool for them is installed");
  const auto log = orvane_core::files::read_text(data / "logs" / "orvane.log").value_or("");
  EXPECT_THAT(log, testing::HasSubstr("] autostart: no tool for them is installed\n"));
}

TEST_F(InfoTest, PermissionRequestsSayNothingNeedsGrantingOrOpenThePaneAndRefuseUnknownKinds) {
  sim->media_auth->set_status(kNotDetermined);
  for (const char* kind : {"microphone", "accessibility", "input_monitoring"}) {
    // Without the pane flag, every known kind answers the same refusal, even with the microphone
    // undetermined.
    const auto answer = orvane_app_lib::request_mac_permission(platform(), kind, false);
    ASSERT_FALSE(answer.has_value()) << kind;
    EXPECT_EQ(answer.error(), "nothing needs granting on this desktop");
  }
  // Nothing was requested and no "asked" line was logged, so the refusal comes before any
  // permission request.
  EXPECT_EQ(sim->media_auth->request_count(), 0u);
  EXPECT_FALSE(orvane_core::files::read_text(data / "logs" / "orvane.log").value_or("").contains("asked"));

  // With the pane flag, accessibility opens the settings pane of that name.
  ASSERT_TRUE(orvane_app_lib::request_mac_permission(platform(), "accessibility", true).has_value());
  ASSERT_EQ(opens().size(), 1u);
  EXPECT_EQ(opens()[0].what, "settings");
  EXPECT_EQ(opens()[0].target, "accessibility");

  // An unknown kind is refused with or without the pane flag, and nothing opens, so the open count
  // stays at one.
  for (bool pane : {false, true})
    EXPECT_EQ(orvane_app_lib::request_mac_permission(platform(), "camera", pane).error(),
              "unknown permission: camera");
  EXPECT_EQ(opens().size(), 1u);
}

TEST_F(InfoTest, AutostartAnswersTheStateItReadsBack) {
  sim->login_items->set_status(0);
  EXPECT_EQ(orvane_app_lib::get_autostart(platform()).state, "off");
  // The register result, not the requested on/off value, decides the answer. set_autostart(true)
  // reports the state it reads back.
  sim->login_items->set_register_result(2);
  EXPECT_EQ(orvane_core::json::compact(orvane_app_lib::set_autostart(platform(), true).to_json()),
            R"({"state":"off-task-manager"})");
  EXPECT_EQ(orvane_app_lib::set_autostart(platform(), false).state, "off");
  // When no status can be read, the answer is "unavailable".
  sim->login_items->set_status(std::nullopt);
  EXPECT_EQ(orvane_app_lib::get_autostart(platform()).state, "unavailable");
}

TEST_F(InfoTest, FlagsKeepWhatThePageStored) {
  Dispatcher d(sim->platform, orvane_app_lib::dispatch::table(), links);
  for (const char* command : {"arm_try_it", "arm_hotkey_test", "arm_self_test"})
    EXPECT_EQ(call(d, command, R"({"on":true})").ok, Dom(nullptr));
  EXPECT_TRUE(rs::TRY_IT && rs::HOTKEY_TEST && rs::SELF_TEST);
  // The flags are independent: switching off the hotkey test leaves the other two set.
  EXPECT_EQ(call(d, "arm_hotkey_test", R"({"on":false})").ok, Dom(nullptr));
  EXPECT_FALSE(rs::HOTKEY_TEST);
  EXPECT_TRUE(rs::TRY_IT && rs::SELF_TEST);
  rs::HOTKEY_LIVE = true;
  EXPECT_EQ(call(d, "is_hotkey_live").ok, Dom(true));
}

TEST_F(InfoTest, CommandsOfOtherModulesNotWiredYetSayTheyAreUnavailable) {
  Dispatcher d(sim->platform, orvane_app_lib::dispatch::table(), links);
  // Handlers left empty in links answer "<name> is not available in this build".
  EXPECT_EQ(call(d, "restart_app").error, "restart_app is not available in this build");
  EXPECT_EQ(call(d, "open_manual").error, "open_manual is not available in this build");
  int restarts = 0;
  // The handler is assigned and then a new dispatcher is built from the same table. That
  // dispatcher calls through once and answers null.
  links.restart_app = [&](orvane_app_lib::Host&) { ++restarts; };
  Dispatcher wired(sim->platform, orvane_app_lib::dispatch::table(), links);
  EXPECT_EQ(call(wired, "restart_app").ok, Dom(nullptr));
  EXPECT_EQ(restarts, 1);
}

TEST(Events, OnlyTheSevenNamesAndTheirPayloads) {
  namespace ev = orvane_app_lib::events;
  // Exactly these names are accepted. The near misses below, a plural and a trailing space, are
  // rejected, so matching is exact.
  for (auto name : {ev::AUTOSTART_ASK, ev::HOTKEY_LIVE, ev::HOTKEY_TEST_FIRED, ev::TRY_IT_RESULT,
                    ev::MODEL_DOWNLOAD_PROGRESS, ev::MODEL_DOWNLOAD_DONE, ev::SELF_TEST_RESULT})
    EXPECT_TRUE(ev::is_event(name)) << name;
  EXPECT_FALSE(ev::is_event("self-test-results"));
  EXPECT_FALSE(ev::is_event("hotkey-live "));
  // The payload builders are compared as compact strings, so their key order is fixed. The failure
  // payload puts an empty text before the notice.
  EXPECT_EQ(orvane_core::json::compact(ev::hotkey_test_fired(true)), R"({"shifted":true})");
  EXPECT_EQ(orvane_core::json::compact(ev::try_it_text("hello", "EN")),
            R"({"text":"hello","language":"EN"})");
  EXPECT_EQ(orvane_core::json::compact(ev::try_it_failure("Nothing heard", true, "UR")),
            R"({"text":"","notice":"Nothing heard","no_speech":true,"language":"UR"})");
  EXPECT_EQ(orvane_core::json::compact(ev::self_test_result("ur", "<b>x</b>")),
            R"({"code":"ur","text":"<b>x</b>"})");
}

}  // namespace
