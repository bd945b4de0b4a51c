// The user's paths through the settings page that need the dictation loop: the
// self-check card and the first-run guide, with the hotkey pressed on the
// simulated keyboard and the words coming from the scripted recogniser.

#include <orvane/app/runtime_state.hpp>
#include <orvane/core/diag.hpp>

#include <regex>
#include <string>

#include "support/loopback_models.hpp"
#include "support/wired_page.hpp"

namespace {

namespace rs = orvane_app_lib::runtime_state;
using orvane_app_tests::Dictating;
using orvane_app_tests::pump_until;

constexpr const char* kF5Settings =
    R"({"first_run_done": true, "history_enabled": true, "primary_language": "English",
        "secondary_language": "French", "hotkey": {"vk": 116, "vk2": null, "toggle": false}})";

// The answer line of sentence `i` (from 0) of the self-check list.
std::string answer(int i) {
  return "document.querySelectorAll('#st-list li')[" + std::to_string(i) +
         "].querySelector('.answer').textContent";
}

TEST_F(Dictating, TheSelfCheckScoresThreeReadingsAndFinishesWithoutKeepingThem) {
  open_dictating(kF5Settings);
  orvane_in_front();
  section("model");
  click("#st-start");
  ASSERT_TRUE(until("document.getElementById('st-msg').textContent === 'Now sentence 1 of 3.'"));
  ASSERT_TRUE(pump_until([] { return rs::SELF_TEST.load(); })) << "the card did not arm the loop";

  dictate("The weather is lovely today");
  ASSERT_TRUE(until(answer(0) + " !== ''")) << "no reading reached the card";
  EXPECT_EQ(page("return " + answer(0) + ";"),
            "Orvane wrote: The weather is lovely today. 5 of 5 words matched.");
  ASSERT_TRUE(until("document.getElementById('st-msg').textContent === 'Now sentence 2 of 3.'"));

  // Read with Shift: in the other language, so the card asks again and the sentence stays.
  ASSERT_TRUE(pump_until([] { return rs::SELF_TEST.load(); }));
  dictate("Ce soir je vais au marché", true);
  ASSERT_TRUE(until("document.getElementById('st-msg').textContent.startsWith('That was read in French.')"))
      << text_of("st-msg");
  EXPECT_EQ(page("return " + answer(1) + ";"), "");

  ASSERT_TRUE(pump_until([] { return rs::SELF_TEST.load(); }));
  dictate("I will go to the market");
  ASSERT_TRUE(until(answer(1) + ".endsWith('6 of 8 words matched.')")) << page("return " + answer(1) + ";");
  ASSERT_TRUE(pump_until([] { return rs::SELF_TEST.load(); }));
  dictate("Please call me back tomorrow");
  ASSERT_TRUE(until("document.getElementById('st-total').textContent !== ''"));
  EXPECT_EQ(text_of("st-total"), "16 of 18 words matched, for your voice, this model, this computer, today.");
  EXPECT_EQ(page("return document.getElementById('st-start').classList.contains('hidden');"), false);
  EXPECT_EQ(page("return document.getElementById('st-stop').classList.contains('hidden');"), true);
  EXPECT_TRUE(pump_until([] { return !rs::SELF_TEST.load(); }));

  // Readings are neither typed anywhere nor kept; the next dictation is an ordinary one again.
  EXPECT_EQ(sim->synthetic_keys->received_text(), "");
  EXPECT_EQ(history_file().find("market"), std::string::npos) << history_file();
  sim->workspace->set_frontmost(
      orvane_macshell::platform::FrontApp{4242, std::string("org.example.editor"), std::string("Editor")});
  dictate("Back to work");
  EXPECT_TRUE(pump_until([&] { return history_file().find("Back to work") != std::string::npos; }))
      << history_file();
}

// What the log says of one dictation names this system and none of a Mac's things.
TEST_F(Dictating, TheLogOfADictationNamesThisSystemAndNoOther) {
  open_dictating(kF5Settings);
  sim->workspace->set_frontmost(
      orvane_macshell::platform::FrontApp{4242, std::string("org.example.editor"), std::string("Editor")});
  dictate("Hello from the editor");
  ASSERT_TRUE(pump_until([&] { return history_file().find("Hello from the editor") != std::string::npos; }));
  const std::string log = read_file(orvane_core::diag::Diag::create(data_dir()).path());
  EXPECT_NE(log.find("] linux: "), std::string::npos) << log;
  const std::regex other(
      "macos|macOS|\\bMac\\b|Keychain|Accessibility|accessibility trusted|Input Monitoring|System Settings|"
      "Finder|menu bar|Login Items|\\bCommand\\b|\\bOption\\b|strand");
  std::smatch m;
  EXPECT_FALSE(std::regex_search(log, m, other)) << m.str() << " in\n" << log;
}

TEST_F(Dictating, StoppingTheSelfCheckDisarmsItSoTheNextReadingIsAnOrdinaryDictation) {
  open_dictating(kF5Settings);
  orvane_in_front();
  section("model");
  click("#st-start");
  ASSERT_TRUE(pump_until([] { return rs::SELF_TEST.load(); }));
  section("history");  // leaving the Model section stops the check
  ASSERT_TRUE(pump_until([] { return !rs::SELF_TEST.load(); })) << "still armed after the check stopped";
  dictate("The weather is lovely today");
  EXPECT_TRUE(pump_until([&] { return history_file().find("lovely") != std::string::npos; }));
  EXPECT_EQ(page("return " + answer(0) + ";"), "");
}

TEST_F(Dictating, TheFirstRunGuideGoesFromItsFirstStepToDoneWithARealKeyAndARealResult) {
  orvane_app_tests::LoopbackModels hub;
  const auto commands = hub.commands();
  open_dictating(R"({"first_run_done": false, "history_enabled": true, "primary_language": "English",
                     "hotkey": {"vk": 116, "vk2": null, "toggle": false}})",
                 commands);
  ASSERT_TRUE(until("!document.getElementById('fr').classList.contains('hidden')")) << "no guide";
  EXPECT_EQ(text_of("fr-stepno"), "Step 1 of 4");
  click("#fr-next");

  // No model yet: the guide downloads the one it recommends, then moves on by itself.
  ASSERT_TRUE(until("document.getElementById('fr-stepno').textContent === 'Step 2 of 4'"));
  ASSERT_TRUE(until("document.getElementById('fr-get').textContent === 'Download and start'"))
      << text_of("fr-get");
  EXPECT_EQ(page("return document.getElementById('fr-next').classList.contains('hidden');"), true);
  click("#fr-get");

  // The hotkey step: Next waits for the proof, which only a real key press gives.
  ASSERT_TRUE(until("document.getElementById('fr-stepno').textContent === 'Step 3 of 4'"));
  ASSERT_TRUE(pump_until([] { return rs::HOTKEY_TEST.load(); })) << "the step did not arm the hotkey test";
  ASSERT_TRUE(until("document.getElementById('fr-action').textContent.startsWith('Press and hold ')"))
      << text_of("fr-action");
  EXPECT_EQ(page("return document.getElementById('fr-next').disabled;"), true);
  key(orvane_macshell::platform::kEventKeyDown);
  key(orvane_macshell::platform::kEventKeyUp);
  ASSERT_TRUE(until(
      "/^It works\\. Orvane heard .+\\. Press Next\\.$/.test(document.getElementById('fr-result').textContent)"))
      << text_of("fr-result");
  EXPECT_EQ(page("return document.getElementById('fr-next').disabled;"), false);
  click("#fr-next");

  // Try it: Orvane's own window is in front, so the words come back into the box.
  ASSERT_TRUE(until("document.getElementById('fr-stepno').textContent === 'Step 4 of 4'"));
  ASSERT_TRUE(pump_until([] { return rs::TRY_IT.load() && !rs::HOTKEY_TEST.load(); }));
  orvane_in_front();
  dictate("Hello from the guide");
  ASSERT_TRUE(until("document.getElementById('fr-try-box').textContent !== ''"));
  EXPECT_EQ(text_of("fr-try-box"), "Hello from the guide");
  EXPECT_EQ(sim->synthetic_keys->received_text(), "") << "typed into nothing";

  click("#fr-done");
  ASSERT_TRUE(
      until("document.getElementById('fr').classList.contains('hidden') && "
            "!document.getElementById('rail').classList.contains('hidden')"));
  EXPECT_NE(read_file(settings_file()).find(R"("first_run_done": true)"), std::string::npos);
  EXPECT_TRUE(pump_until([] { return !rs::TRY_IT.load() && !rs::HOTKEY_TEST.load(); }))
      << "a flag outlived the guide";
}

}  // namespace
