/*
 * Checks status::line, which turns a StatusInput (platform, model kind, language codes, grants,
 * hotkey label, optional reason) into a Status. A Status has a ready flag, one sentence in the
 * interface language and an optional Fix. Problems are checked in a fixed order and the first one
 * found decides the sentence; with none, the sentence tells how to start dictating. The interface
 * language is process-wide state set through i18n::set_language, so each case resets it. body()
 * gives the JSON form.
 */
#include <orvane/core/i18n.hpp>
#include <orvane/core/status.hpp>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace orvane_core;
using namespace orvane_core::status;
using models::LanguageNeed;

namespace {

class StatusLine : public ::testing::Test {
 protected:
  // Reset both before and after, so a case that switches to Arabic cannot leak into the next one.
  void SetUp() override { i18n::set_language("en", {}); }
  void TearDown() override { i18n::set_language("en", {}); }
};

// Every permission given, a multilingual model, English with no second language.
StatusInput all_good() {
  // Starts from a ready state on the Mac, so each case can take away one thing at a time.
  StatusInput in;
  in.primary = "en";
  in.hotkey_label = "Ctrl + Win";
  in.platform = Platform::mac;
  in.model = LanguageNeed::Multilingual;
  in.microphone_allowed = true;
  in.typing_allowed = true;
  in.hotkey_allowed = true;
  return in;
}

}  // namespace

// The order is: model missing, then microphone, then typing, then hotkey; a hotkey_unavailable
// reason goes ahead of the typing grant. Next comes an English-only model meeting any code other
// than exactly 'en', then the Hindi advice. The mismatch names the first such code, primary before
// secondary, through name(). The typing sentence differs per platform.
TEST_F(StatusLine, ProblemsInTheirFixedOrder) {
  struct Case {
    const char* label;
    void (*change)(StatusInput&);
    const char* sentence;
    Fix fix;
  };
  const Case cases[] = {
      {"the model before every permission",
       [](StatusInput& in) {
         in.model.reset();
         in.microphone_allowed = in.typing_allowed = in.hotkey_allowed = false;
       },
       "Orvane needs its speech model before it can hear you. Download it here.", Fix::download_model},
      {"the microphone before typing",
       [](StatusInput& in) { in.microphone_allowed = in.typing_allowed = in.hotkey_allowed = false; },
       "Orvane cannot hear you yet. Allow the microphone here.", Fix::allow_microphone},
      {"typing on the Mac before the hotkey",
       [](StatusInput& in) { in.typing_allowed = in.hotkey_allowed = false; },
       "Orvane cannot type for you yet. Allow it under Accessibility here.", Fix::turn_on_typing},
      {"typing on Windows",
       [](StatusInput& in) {
         in.typing_allowed = false;
         in.platform = Platform::windows;
       },
       "Orvane cannot type into other apps yet. Open Orvane to fix it.", Fix::turn_on_typing},
      {"typing on Android",
       [](StatusInput& in) {
         in.typing_allowed = false;
         in.platform = Platform::android;
       },
       "Turn on the Orvane keyboard here, then switch to it in any text box.", Fix::turn_on_typing},
      {"typing on iOS",
       [](StatusInput& in) {
         in.typing_allowed = false;
         in.platform = Platform::ios;
       },
       "Add the Orvane keyboard and allow Full Access here.", Fix::turn_on_typing},
      {"a desktop that cannot carry the hotkey says why, before the grants",
       [](StatusInput& in) {
         in.typing_allowed = in.hotkey_allowed = false;
         in.hotkey_unavailable = "this is a Wayland session";
       },
       "The hotkey cannot work on this desktop: this is a Wayland session.", Fix::allow_hotkey},
      {"the hotkey before the model kind",
       [](StatusInput& in) {
         in.hotkey_allowed = false;
         in.model = LanguageNeed::EnglishOnly;
         in.primary = "ar";
       },
       "Orvane cannot hear your hotkey yet. Allow it under Input Monitoring here.", Fix::allow_hotkey},
      {"English-only model names the second language",
       [](StatusInput& in) {
         in.model = LanguageNeed::EnglishOnly;
         in.secondary = "ar";
       },
       "Language and model don't match: Arabic needs a multilingual model. Change the model here.",
       Fix::change_model},
      {"English-only model names the first non-English code",
       [](StatusInput& in) {
         in.model = LanguageNeed::EnglishOnly;
         in.primary = "es";
         in.secondary = "ar";
       },
       "Language and model don't match: Spanish needs a multilingual model. Change the model here.",
       Fix::change_model},
      {"only exact lower-case en passes an English-only model",
       [](StatusInput& in) {
         in.model = LanguageNeed::EnglishOnly;
         in.primary = "EN";
       },
       "Language and model don't match: EN needs a multilingual model. Change the model here.",
       Fix::change_model},
      {"mismatch comes before the Hindi advice",
       [](StatusInput& in) {
         in.model = LanguageNeed::EnglishOnly;
         in.secondary = "hi";
         in.hindi_needs_better_model = true;
       },
       "Language and model don't match: Hindi needs a multilingual model. Change the model here.",
       Fix::change_model},
      {"Hindi as the second code asks for a better model",
       [](StatusInput& in) {
         in.secondary = "hi";
         in.hindi_needs_better_model = true;
       },
       "Hindi needs the most accurate model. Download it here.", Fix::change_model},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StatusInput in = all_good();
    c.change(in);
    const Status s = line(in);
    // Every problem case leaves ready false.
    EXPECT_FALSE(s.ready);
    EXPECT_EQ(s.sentence, c.sentence);
    EXPECT_EQ(s.fix, c.fix);
  }
}

// An X11 desktop has no grants to ask for: the line names what is really missing, in each
// interface language, and never sends the user to a Mac's settings.
TEST_F(StatusLine, OnThisDesktopTheLineNamesNoGrant) {
  struct Case {
    const char* label;
    void (*change)(StatusInput&);
    const char* key;
    Fix fix;
  };
  // On linux_desktop a missing microphone means no device was found, and missing typing or hotkey
  // both mean the hotkey is still starting. Each maps to its own key instead of a grant sentence.
  const Case cases[] = {
      {"no input device",
       [](StatusInput& in) { in.microphone_allowed = in.typing_allowed = in.hotkey_allowed = false; },
       "status.no_microphone", Fix::allow_microphone},
      {"the hotkey still starting", [](StatusInput& in) { in.typing_allowed = in.hotkey_allowed = false; },
       "status.hotkey_starting", Fix::allow_hotkey},
      {"typing open, the keyboard not yet", [](StatusInput& in) { in.hotkey_allowed = false; },
       "status.hotkey_starting", Fix::allow_hotkey},
      {"a Wayland session before the grants",
       [](StatusInput& in) {
         in.typing_allowed = in.hotkey_allowed = false;
         in.hotkey_unavailable = "a Wayland session";
       },
       "status.hotkey_unavailable", Fix::allow_hotkey},
  };
  // Each entry holds words from that language's Mac grant sentences as regex alternatives, none of
  // which may appear in the line.
  const struct {
    const char* code;
    const char* mac_words;
  } languages[] = {{"en", "Accessibility|Input Monitoring|Allow the microphone|System Settings"},
                   {"fr", "Accessibilité|Surveillance de l’entrée|Autorisez le micro"},
                   {"es", "Accesibilidad|Monitorización de entrada|Permite el acceso al micrófono"},
                   {"ar", "إمكانية الوصول|مراقبة الإدخال|اسمح باستخدام الميكروفون"}};
  for (const auto& l : languages) {
    // set_language returns the code it set; equality checks that each code was accepted.
    ASSERT_EQ(i18n::set_language(l.code, {}), l.code);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(l.code) + ": " + c.label);
      StatusInput in = all_good();
      in.platform = Platform::linux_desktop;
      c.change(in);
      const Status s = line(in);
      EXPECT_FALSE(s.ready);
      EXPECT_EQ(s.fix, c.fix);
      const std::string english(i18n::english(c.key));
      // In Arabic the desktop's English reason is a run of its own (see below).
      const std::string reason = i18n::rtl() ? "\u2068a Wayland session\u2069" : "a Wayland session";
      // The wanted text is the key's translation, with the English text given as fallback and its
      // reason placeholder filled in.
      const std::string want = i18n::fill(i18n::tr(c.key, english), {{"reason", reason}});
      EXPECT_EQ(s.sentence, want);
      EXPECT_FALSE(std::regex_search(s.sentence, std::regex(l.mac_words))) << s.sentence;
    }
  }
  ASSERT_EQ(i18n::set_language("en", {}), "en");
  // The same desktop in English, checked by exact text. Typing off alone still reads as the hotkey
  // starting, and with both on the line is ready.
  StatusInput in = all_good();
  in.platform = Platform::linux_desktop;
  in.microphone_allowed = false;
  EXPECT_EQ(line(in).sentence,
            "Orvane cannot hear you: no microphone was found. Connect one to this computer.");
  in.microphone_allowed = true;
  in.typing_allowed = false;
  EXPECT_EQ(line(in).sentence,
            "Orvane is still starting the hotkey. This line changes as soon as it is ready.");
  in.typing_allowed = true;
  EXPECT_TRUE(line(in).ready);
}

// The desktop names the hold chord for the first language and the same chord with 'Shift + ' in
// front for the second. Phones name the keyboard and the Speak button instead. Codes go through
// name(), so an unknown one shows as itself. The Hindi flag matters only when 'hi' is a code.
TEST_F(StatusLine, ReadySentences) {
  struct Case {
    const char* label;
    Platform platform;
    const char* secondary;  // null for none
    bool hindi_flag;
    const char* sentence;
  };
  const Case cases[] = {
      {"desktop, one language", Platform::mac, nullptr, false, "All good! Hold Ctrl + Win for English."},
      {"desktop, two languages", Platform::windows, "fr", false,
       "All good! Hold Ctrl + Win for English, Shift + Ctrl + Win for French."},
      {"Hindi flag without Hindi has no effect", Platform::mac, "ur", true,
       "All good! Hold Ctrl + Win for English, Shift + Ctrl + Win for Urdu."},
      {"unknown code shown as itself", Platform::mac, "de", false,
       "All good! Hold Ctrl + Win for English, Shift + Ctrl + Win for de."},
      {"phone, one language", Platform::android, nullptr, false,
       "All good! Switch to the Orvane keyboard and tap Speak for English."},
      {"phone, two languages", Platform::ios, "ar", false,
       "All good! Switch to the Orvane keyboard and tap Speak for English; the language button switches to "
       "Arabic."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StatusInput in = all_good();
    in.platform = c.platform;
    if (c.secondary) in.secondary = c.secondary;
    in.hindi_needs_better_model = c.hindi_flag;
    const Status s = line(in);
    EXPECT_TRUE(s.ready);
    EXPECT_FALSE(s.fix);
    EXPECT_EQ(s.sentence, c.sentence);
  }
}

TEST_F(StatusLine, RightToLeftInterfaceIsolatesEachRunOfTheOtherDirection) {
  StatusInput in = all_good();
  in.primary = "ar";
  // An Arabic primary alone isolates nothing; only the interface language decides.
  EXPECT_NE(line(in).sentence.find(" Ctrl + Win "), std::string::npos);  // English interface: bare
  EXPECT_EQ(line(in).sentence.find("\u2066"), std::string::npos);

  ASSERT_EQ(i18n::set_language("ar", {}), "ar");
  const std::string s = line(in).sentence;
  // U+2066 and U+2069 are the left-to-right isolate and its closing mark, wrapped around the
  // chord.
  EXPECT_NE(s.find("\u2066Ctrl + Win\u2069"), std::string::npos) << s;
  // With Shift the chord is one run: two runs around a bare "+" read backwards.
  in.secondary = "en";
  const std::string two = line(in).sentence;
  EXPECT_NE(two.find("\u2066Ctrl + Win\u2069"), std::string::npos) << two;
  EXPECT_NE(two.find("\u2066Shift + Ctrl + Win\u2069"), std::string::npos) << two;
  in.platform = Platform::android;  // the phone sentence has no hotkey to wrap
  EXPECT_EQ(line(in).sentence.find("\u2066"), std::string::npos);

  // The desktop's English reason keeps its own direction, the Arabic full stop after it.
  in = all_good();
  in.hotkey_allowed = false;
  in.hotkey_unavailable = "this is a Wayland session";
  // U+2068 is the first-strong isolate, which lets the English reason take its own direction.
  EXPECT_NE(line(in).sentence.find("\u2068this is a Wayland session\u2069."), std::string::npos)
      << line(in).sentence;
  ASSERT_EQ(i18n::set_language("en", {}), "en");
  EXPECT_EQ(line(in).sentence, "The hotkey cannot work on this desktop: this is a Wayland session.");
}

TEST_F(StatusLine, JsonFormAndNames) {
  const Status ready = line(all_good());
  // Keys come out as ready, sentence, fix, and fix is null when ready.
  EXPECT_EQ(ready.body(), R"({"ready":true,"sentence":"All good! Hold Ctrl + Win for English.","fix":null})");
  StatusInput in = all_good();
  in.microphone_allowed = false;
  EXPECT_EQ(
      line(in).body(),
      R"({"ready":false,"sentence":"Orvane cannot hear you yet. Allow the microphone here.","fix":"allow_microphone"})");
  // Each Fix prints as its snake_case enumerator name, which is also the string body() writes.
  const std::vector<std::string_view> names = {to_string(Fix::download_model), to_string(Fix::change_model),
                                               to_string(Fix::allow_microphone),
                                               to_string(Fix::turn_on_typing), to_string(Fix::allow_hotkey)};
  EXPECT_EQ(names, (std::vector<std::string_view>{"download_model", "change_model", "allow_microphone",
                                                  "turn_on_typing", "allow_hotkey"}));
  // name maps exact lower-case codes to English names; any other string, a case change or empty
  // included, comes back unchanged.
  EXPECT_EQ(name("ur"), "Urdu");
  EXPECT_EQ(name("bn"), "Bengali");
  EXPECT_EQ(name("Ur"), "Ur");
  EXPECT_EQ(name(""), "");
}
