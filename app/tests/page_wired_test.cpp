// The settings page as it ships in the real web view: its frame, languages and
// platform wording, and what a page may not do.

#include <orvane/app/models_cmd.hpp>
#include <orvane/app/shell/builtins.hpp>
#include <orvane/app/version.hpp>

#include <algorithm>
#include <atomic>
#include <regex>
#include <string>

#include "support/wired_page.hpp"

namespace {

namespace app = orvane_app_lib;
namespace shell = orvane_app_lib::shell;
namespace rs = orvane_app_lib::runtime_state;
using orvane_app_tests::js;

const std::regex kArabicLetter("[\\xD8-\\xDB][\\x80-\\xBF]");

// A download that fails at once, as the core reports one; with `some_received`
// it first reports part of the file as arrived.
std::atomic<bool> some_received{false};

// Replaces the download_model command in the last test: it reads the model id from the first text
// argument, may report part of the file, then always reports the download as failed with an
// English reason, which the page is expected to reword.
app::dispatch::Answer failing_download(const app::dispatch::Input& in) {
  const std::string& id = in.text(0);
  // The test sets this before each click to pick one of the two cases it walks; the progress event
  // reports 1000 of 2000 at 50 percent.
  if (some_received)
    in.host->emit(app::events::MODEL_DOWNLOAD_PROGRESS,
                  app::models_cmd::DownloadProgress{id, 1000, 2000, 50.0f}.to_json());
  // The failure event follows every click, so the row always ends up with a message for the test
  // to wait on.
  in.host->emit(
      app::events::MODEL_DOWNLOAD_DONE,
      app::models_cmd::DownloadDone{
          id, false,
          "the download servers did not finish sending it after several tries (example.org: timed out)",
          false}
          .to_json());
  // A null answer: the outcome reaches the page only through the two events above.
  return orvane_core::json::Dom(nullptr);
}

using orvane_app_tests::WiredPage;

// Opens each of the seven sections through its rail item and checks, with the fixture's
// shown_hidden(), that nothing carrying the hidden class is laid out there.
TEST_F(WiredPage, EveryHiddenElementIsNotDisplayedInEverySection) {
  open(R"({"first_run_done": true})");
  for (const char* section : {"languages", "model", "hotkey", "appearance", "cleanup", "history", "about"}) {
    SCOPED_TRACE(section);
    page(std::string("document.querySelector('.rail-item[data-section=\"") + section + "\"]').click();");
    const auto count = page("return document.querySelectorAll('.hidden').length;");
    // More than five hidden elements per section, so an empty list below cannot come from a page
    // that marks nothing hidden.
    EXPECT_GT(count.get<int>(), 5);
    EXPECT_EQ(shown_hidden(), nlohmann::json::array());
  }
  // The row the user first met on the Model card.
  EXPECT_EQ(page("return getComputedStyle(document.getElementById('manager-restart-row')).display;"), "none");
}

TEST_F(WiredPage, SwitchingToArabicAndBackRedrawsEveryTextInTheNewLanguage) {
  open(R"({"first_run_done": true})");
  // The core words the pair advice; with no model there is some to give.
  ASSERT_TRUE(until("document.getElementById('guide-model-text').textContent !== ''"));
  // Kept so it can be compared exactly once English is chosen again, which shows the core's advice
  // was redrawn and not left in Arabic.
  const std::string english_advice = page("return document.getElementById('guide-model-text').textContent;");
  // The English text must not match already, or the Arabic check below would prove nothing.
  EXPECT_FALSE(std::regex_search(english_advice, kArabicLetter)) << english_advice;

  choose_ui_language("ar");
  // Right-to-left layout comes with the switch and is set on the root element next to lang.
  ASSERT_TRUE(until("document.documentElement.dir === 'rtl' && document.documentElement.lang === 'ar'"));
  // The advice text comes from the core, so an Arabic letter in it shows the core was told of the
  // new language, not only the page's script.
  ASSERT_TRUE(until("/[\\u0600-\\u06FF]/.test(document.getElementById('guide-model-text').textContent)"))
      << "the core's advice is still in the old language: "
      << page("return document.getElementById('guide-model-text').textContent;");
  // The choice is written to the settings file at once; this search depends on the file's
  // formatting, with a space after the colon.
  EXPECT_NE(read_file(settings_file()).find(R"("ui_language": "ar")"), std::string::npos)
      << read_file(settings_file());
  // The sample card was drawn again too.
  ASSERT_TRUE(until("/[\\u0600-\\u06FF]/.test(document.querySelector('#sm-list .label').textContent)"));
  // The Save button stays disabled, since the switch was already saved and leaves no pending edit.
  EXPECT_EQ(page("return document.getElementById('save').disabled;"), true) << "a language switch is no edit";

  choose_ui_language("en");
  ASSERT_TRUE(until("document.documentElement.dir !== 'rtl' && document.documentElement.lang === 'en'"));
  // Exact equality with the text read before the switch; the json dump turns that text into a
  // quoted JavaScript string literal.
  ASSERT_TRUE(until("document.getElementById('guide-model-text').textContent === " +
                    nlohmann::json(english_advice).dump()));
  // Nothing the script or the core wrote stays in Arabic.
  const auto leftover = page(
      "return Array.from(document.querySelectorAll('#main *, #footer *'))"
      ".filter((el) => el.children.length === 0 && getComputedStyle(el).display !== 'none'"
      " && !el.closest('option, [lang=\"ar\"], [lang=\"ur\"], .said') && /[\\u0600-\\u06FF]/.test(el.textContent))"
      ".map((el) => el.id || el.textContent);");
  // Leaf elements in the main area and footer that are displayed and hold a character of the
  // Arabic block; options, elements marked Arabic or Urdu, and .said ones are exempt.
  EXPECT_EQ(leftover, nlohmann::json::array());
}

TEST_F(WiredPage, TheSampleCardIsDrawnInTheStoredLanguage) {
  // The language comes from the stored settings when the page opens, with no switch made on the
  // page.
  open(R"({"first_run_done": true, "ui_language": "fr"})");
  // Waits for the sample card to be drawn before its label is read.
  ASSERT_TRUE(until("document.querySelectorAll('#sm-list .sample').length > 0"));
  EXPECT_EQ(page("return document.querySelector('#sm-list .label').textContent;"), "Dit dans l’extrait :");
  EXPECT_EQ(page("return document.querySelectorAll('#sm-list .sample').length;"), 2) << "drawn once";
}

TEST_F(WiredPage, APageCannotEmitTheCoresEvents) {
  open(R"({"first_run_done": true})");
  // The page registers a listener for a core event and another for a marker, then tries to emit
  // the core event through the shell; it returns the refusal's text, or an empty string if the
  // call went through, which fails the check below.
  const auto refused = page(
      "window.heard = 0; window.marked = false;"
      "await appShell.listen('model-download-done', () => { window.heard++; });"
      "await appShell.listen('test-marker', () => { window.marked = true; });"
      "try { await appShell.invoke('shell:event|emit', {event: 'model-download-done', payload: {id: 'x'}}); }"
      "catch (e) { return String(e); }"
      "return '';");
  EXPECT_NE(refused.get<std::string>().find("not allowed"), std::string::npos) << refused.dump();
  // Events reach the page in the order they were sent: once the core's later
  // one has arrived, an emitted one would have come before it.
  app_->emit("test-marker", nullptr);
  ASSERT_TRUE(until("window.marked"));
  // Zero: the refused emit never reached the page's own listener.
  EXPECT_EQ(page("return window.heard;"), 0);
}

TEST_F(WiredPage, TheManualWindowIsAnsweredNoApplicationCommand) {
  // Opened dark, so the last check can tell the settings window's real answer apart from a value
  // that a manual-window save would have written.
  open(R"({"first_run_done": true, "theme": "dark"})");
  // Kept so the test can show afterwards that the refused save left the file unchanged, byte for
  // byte.
  const std::string before = read_file(settings_file());
  app::show_manual(platform(), *app_);
  ASSERT_TRUE(orvane_app_tests::wait_loaded(*app_, "manual"));
  // settle turns each call's result into {ok} and each rejection into {err}, so all three calls
  // are tried and reported even though each one is refused.
  const auto r = page(
      "const settle = async (p) => { try { return {ok: await p}; } catch (e) { return {err: String(e)}; } };"
      "return [await settle(appShell.invoke('save_settings', {settings: {theme: 'light', first_run_done: true}})),"
      " await settle(appShell.invoke('get_settings', {})), await settle(appShell.invoke('arm_try_it', {on: true}))];",
      "manual");
  EXPECT_EQ(r[0]["err"], "save_settings not allowed on window \"manual\"") << r.dump();
  EXPECT_EQ(r[1]["err"], "get_settings not allowed on window \"manual\"") << r.dump();
  EXPECT_EQ(r[2]["err"], "arm_try_it not allowed on window \"manual\"") << r.dump();
  EXPECT_EQ(read_file(settings_file()), before);
  // The refused arm_try_it left the try-it flag off.
  EXPECT_FALSE(rs::TRY_IT.load());
  // The settings window, on the same shell and dispatcher, is still answered.
  EXPECT_EQ(page("return (await appShell.invoke('get_settings', {})).theme;"), "dark");
}

TEST_F(WiredPage, APageCanMoveNeitherItsBaseNorAFormAnywhere) {
  open(R"({"first_run_done": true})");
  // The page points a base element at an outside address and submits a form to its own index page,
  // then waits up to 100 rounds of 20 ms, two seconds in all, for two policy-violation reports.
  const auto r = page(
      "const seen = [];"
      "document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));"
      "const base = document.createElement('base'); base.href = 'https://example.invalid/';"
      "document.head.appendChild(base);"
      "const form = document.createElement('form'); form.action = 'app://localhost/index.html';"
      "form.method = 'get'; document.body.appendChild(form); form.submit();"
      "for (let i = 0; i < 100 && seen.length < 2; i++) await new Promise((res) => setTimeout(res, 20));"
      "return {seen: seen, base: document.baseURI, at: location.href};");
  EXPECT_NE(std::find(r["seen"].begin(), r["seen"].end(), "base-uri"), r["seen"].end()) << r.dump();
  EXPECT_NE(std::find(r["seen"].begin(), r["seen"].end(), "form-action"), r["seen"].end()) << r.dump();
  // The base element did not take effect: the document's base stays on the app's own origin.
  EXPECT_TRUE(r["base"].get<std::string>().starts_with("app://localhost/")) << r.dump();
  // The page did not navigate, even though the form named the page's own address.
  EXPECT_EQ(r["at"], "app://localhost/index.html") << r.dump();
}

TEST_F(WiredPage, ThePagesWordThingsForThePlatformTheShellReports) {
  open(R"({"first_run_done": true})");
  // The fixture's shell reports linux as the platform.
  EXPECT_EQ(page("return appShell.platform;"), "linux");

  app::show_manual(platform(), *app_);
  ASSERT_TRUE(orvane_app_tests::wait_loaded(*app_, "manual"));
  // The manual window records the same platform in its root element's data-os.
  EXPECT_EQ(page("return document.documentElement.dataset.os || '';", "manual"), "linux");
  // The manual, the About card and the shell show the one version of the build.
  EXPECT_EQ(page("return document.getElementById('manual-version').textContent;", "manual"),
            "This manual is for Orvane " + std::string(app::kVersion) + ".");
  EXPECT_EQ(text_of("about-version"), "Orvane " + std::string(app::kVersion));
  // Only this desktop's lines are laid out.
  const auto shown = page(
      "const all = (s) => Array.from(document.querySelectorAll(s));"
      "const laid = (s) => all(s).filter((el) => getComputedStyle(el).display !== 'none').length;"
      "return {others: laid('.mac:not(.linux), .win:not(.linux)'), linux: laid('.linux'),"
      " lines: all('.linux').length, hidden: all('.mac:not(.linux), .win:not(.linux)').length};",
      "manual");
  // Lines tagged only for a Mac or a PC, and not also for linux, are all laid out as none.
  EXPECT_EQ(shown["others"], 0) << shown.dump();
  // Every linux line is laid out.
  EXPECT_EQ(shown["linux"], shown["lines"]) << shown.dump();
  // More than ten other-platform lines exist, so the zero above is a real check.
  EXPECT_GT(shown["hidden"].get<int>(), 10) << shown.dump();
}

// What names another platform's things, in each interface language: a Mac's or a PC's
// places, settings and keys.
struct OtherWords {
  // The interface language code, passed to choose_ui_language and compared with the document's
  // lang.
  const char* code;
  const char* pattern;  // a JavaScript regular expression
};
// One row for each interface language that the platform-wording check walks; each pattern is
// handed to the page's RegExp.
constexpr OtherWords kOtherWords[] = {
    {"en",
     "\\bMac\\b|macOS|Keychain|Finder|Dock|Windows|\\bPC\\b|File Explorer|taskbar|Task Manager|menu bar|"
     "Login Items|System Settings|\\bCommand\\b|\\bOption\\b|Accessibility|Input Monitoring"},
    {"fr",
     "\\bMac\\b|macOS|Trousseau|Finder|Dock|Windows|\\bPC\\b|barre des tâches|Gestionnaire des tâches|"
     "barre des menus|Éléments de connexion|Réglages Système|Commande|Accessibilité|Surveillance de l’entrée"},
    {"es",
     "\\bMac\\b|macOS|Llavero|Finder|Dock|Windows|\\bPC\\b|barra de tareas|Administrador de tareas|"
     "barra de menús|Ítems de inicio|Ajustes del Sistema|Comando|Opción|Accesibilidad|Monitorización de entrada"},
    {"ar",
     "Mac|macOS|Finder|Dock|Windows|شريط المهام|إدارة المهام|شريط القوائم|عناصر تسجيل الدخول|"
     "إعدادات النظام|تسهيلات الاستخدام|إمكانية الوصول|مراقبة الإدخال|سلسلة مفاتيح"},
};

TEST_F(WiredPage, OnLinuxNoSectionNamesAnotherPlatformInAnyLanguage) {
  open(R"({"first_run_done": true})");
  // With no model the core words pair advice, which names the machine.
  ASSERT_TRUE(until("document.getElementById('guide-model-text').textContent !== ''"));
  for (const OtherWords& language : kOtherWords) {
    choose_ui_language(language.code);
    // Waits for the switch to take effect before searching, so the previous language's text is not
    // what gets searched.
    ASSERT_TRUE(until(std::string("document.documentElement.lang === '") + language.code + "'"));
    for (const char* section :
         {"languages", "model", "hotkey", "appearance", "cleanup", "history", "about"}) {
      SCOPED_TRACE(std::string(language.code) + " " + section);
      page(std::string("document.querySelector('.rail-item[data-section=\"") + section + "\"]').click();");
      // The pattern goes through a JSON dump to become a JavaScript string literal, so the
      // word-boundary escapes in the C++ literal reach RegExp unchanged; only leaf elements with a
      // layout box are searched, so hidden lines for other platforms do not count.
      const auto named = page(
          "const other = new RegExp(" + nlohmann::json(language.pattern).dump() +
          ");"
          "return Array.from(document.querySelectorAll('body *'))"
          ".filter((el) => el.children.length === 0 && el.getClientRects().length > 0 && other.test(el.textContent))"
          ".map((el) => el.textContent);");
      EXPECT_EQ(named, nlohmann::json::array());
    }
  }
}

// The hotkey card and the guide name the keys from the shell's one table, in the interface
// language, and follow a switch of it.
TEST_F(WiredPage, TheKeysAreNamedFromThisDesktopsTableInTheInterfaceLanguage) {
  open(R"({"first_run_done": true})");  // the default hotkey: Left Ctrl + Left Super
  // Each interface language, with the chord name expected for the default hotkey.
  const struct {
    const char* code;
    const char* chord;
  } rows[] = {{"en", "Left Ctrl + Left Super"},
              {"fr", "Ctrl gauche + Super gauche"},
              {"es", "Ctrl izquierdo + Super izquierdo"},
              {"ar", "Ctrl الأيسر + Super الأيسر"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    choose_ui_language(r.code);
    ASSERT_TRUE(until(std::string("document.documentElement.lang === '") + r.code + "'"));
    // The hotkey card's chord and the guide's chord must both contain the name in the chosen
    // language.
    EXPECT_NE(text_of("hk-chord").find(r.chord), std::string::npos) << text_of("hk-chord");
    EXPECT_NE(text_of("fr-chord").find(r.chord), std::string::npos) << text_of("fr-chord");
  }
}

// This desktop has no voice notes yet: the card says so at once, in the interface language,
// offers no language to write in, and a dropped file is refused with the same words.
TEST_F(WiredPage, TheVoiceNoteCardSaysAtOnceThatThisDesktopHasNone) {
  open(R"({"first_run_done": true})");
  // Chosen on the page, as start-up would have set it for the core too.
  choose_ui_language("fr");
  ASSERT_TRUE(until("document.documentElement.lang === 'fr'"));
  section("history");
  // The card's intro, read through its data-i18n key.
  const std::string intro = page("return document.querySelector('[data-i18n=\"vn.intro\"]').textContent;");
  EXPECT_EQ(intro, "Les notes vocales ne sont pas encore dans cette version d’Orvane sur cet ordinateur.");
  // The row that offers a language for voice notes is not laid out.
  EXPECT_EQ(page("return getComputedStyle(document.getElementById('vn-slot').closest('.row')).display;"),
            "none");
  EXPECT_EQ(text_of("vn-msg"), "") << "no drop is invited";
  // As the shell sends a drop on the window.
  ASSERT_TRUE(
      app_->emit_to("main", shell::file_drop_event,
                    orvane_core::json::Dom{{"paths", orvane_core::json::Dom::array({"/tmp/note.m4a"})}}));
  // Waits for the refusal message in French.
  ASSERT_TRUE(until("document.getElementById('vn-msg').textContent.includes('notes vocales')"))
      << text_of("vn-msg");
  const std::string refused = text_of("vn-msg");
  // The refusal repeats the intro's sentence, lower-cased at its start.
  EXPECT_NE(
      refused.find("les notes vocales ne sont pas encore dans cette version d’Orvane sur cet ordinateur"),
      std::string::npos)
      << refused;
  EXPECT_EQ(refused.find("Windows"), std::string::npos) << refused;
}

TEST_F(WiredPage, AFailedDownloadIsToldBesideItsRowInTheInterfaceLanguage) {
  // A copy of the dispatch table in which download_model runs failing_download in Main mode;
  // open() serves the page from this copy.
  std::vector<app::dispatch::Command> commands(app::dispatch::table().begin(), app::dispatch::table().end());
  for (auto& c : commands)
    if (c.name == "download_model") {
      c.mode = app::dispatch::Mode::Main;
      c.body = failing_download;
    }
  open(R"({"first_run_done": true, "ui_language": "fr"})", commands);
  // Opens the model section and its manager list.
  page(
      "document.querySelector('.rail-item[data-section=\"model\"]').click(); document.getElementById('manage').click();");
  // Waits for a row with an enabled primary button, that is, a model that can be downloaded.
  ASSERT_TRUE(until("document.querySelector('.mrow button.primary:not([disabled])')"));

  // A JavaScript expression, not a value: each time it is evaluated it finds the row by
  // window.clickedId, so the waits below follow the row clicked in this round.
  const std::string clicked = "document.querySelector('.mrow[data-id=\"' + window.clickedId + '\"]')";
  for (const bool some : {true, false}) {
    SCOPED_TRACE(some ? "part of it arrived" : "nothing arrived");
    some_received = some;
    // Clears the row's message before the click, so the wait below cannot be met by the previous
    // round's text.
    page(
        "const b = document.querySelector('.mrow button.primary:not([disabled])');"
        "window.clickedId = b.closest('.mrow').getAttribute('data-id');"
        "b.closest('.mrow').querySelector('.row-msg').textContent = ''; b.click();");
    ASSERT_TRUE(until(clicked + " && " + clicked + ".querySelector('.row-msg').textContent !== ''"));
    const std::string said = page("return " + clicked + ".querySelector('.row-msg').textContent;");
    // The message is in French and starts with the download's own sentence.
    EXPECT_EQ(said.rfind("Le téléchargement de ", 0), 0u) << said;
    // The core's English reason is not shown as it came.
    EXPECT_EQ(said.find("did not finish"), std::string::npos) << said;
    // The wording about resuming, and the wording about the servers not finishing, appear only
    // when part of the file had arrived.
    EXPECT_EQ(said.find("reprend là où il s’est arrêté") != std::string::npos, some) << said;
    EXPECT_EQ(said.find("n’ont pas fini de l’envoyer") != std::string::npos, some) << said;
    // The manager's general message stays empty, because the failure is told on the row.
    EXPECT_EQ(page("return document.getElementById('manager-msg').textContent;"), "")
        << "not far from the row";
  }
}

}  // namespace
