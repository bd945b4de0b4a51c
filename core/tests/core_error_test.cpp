/*
 * Checks CoreError's two texts against one table: display, the full English explanation that never
 * follows the interface language, and notice, an optional short line from the active i18n catalog.
 * Further tests cover the accessors and equality, switching to Arabic, French and Spanish, and
 * per-key fallback to English when a catalog lacks a key. They also cover the notices helpers used
 * around a hotkey press. The fixture restores English after each test, so tests can run in any
 * order.
 */
#include <orvane/core/core_error.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/notices.hpp>

#include "base/i18n_detail.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orvane_core;

namespace {

// The active language is process-wide: every test that changes it leaves English behind.
class CoreErrorText : public ::testing::Test {
 protected:
  void TearDown() override { i18n::set_language("en", {}); }
};

// One CoreError with its expected display, its catalog key if it has a notice, and the English
// notice; english is empty and unused when there is no key.
struct Row {
  CoreError error;
  std::string_view display;
  std::optional<std::string_view> key;  // none: no notice
  std::string_view english;
};

// Built once on first use and shared by the tests that walk every row.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {CoreError::not_implemented("local cleanup server files are missing"),
       "not implemented yet: local cleanup server files are missing", "notice.failed",
       "Dictation failed, nothing inserted"},
      {CoreError::audio("no default input device"), "audio: no default input device", "notice.audio",
       "Microphone problem, nothing inserted"},
      {CoreError::stt("model file is truncated"), "stt: model file is truncated", "notice.stt",
       "Transcription failed, nothing inserted"},
      {CoreError::settings("parse settings.json: expected `,`"),
       "settings: parse settings.json: expected `,`", "notice.failed", "Dictation failed, nothing inserted"},
      {CoreError::too_short(), "capture too short, skipped", std::nullopt, ""},
      {CoreError::wrong_language(),
       "could not transcribe that in your selected language, so nothing was inserted; try again, or pick the "
       "language for this dictation",
       "notice.implausible", "Could not transcribe that"},
      {CoreError::history("write history.json: disk full"), "history: write history.json: disk full",
       std::nullopt, ""},
      {CoreError::nothing_heard(true),
       "the recording held nothing but filler words, so there was nothing to insert", "notice.only_filler",
       "Only filler words, nothing inserted"},
      {CoreError::nothing_heard(false),
       "the recording produced no words, which usually means the microphone is muted or another application has "
       "it",
       "notice.nothing_heard", "Nothing was heard, check your mic"},
      {CoreError::silent_device(true),
       "the microphone delivered no sound at all for the whole recording, which means it is muted or another "
       "application has taken it",
       "notice.muted", "Microphone is muted, nothing heard"},
      {CoreError::silent_device(false),
       "the microphone was sending sound the whole time and none of it was speech, so nothing was inserted; if "
       "you were speaking, check that Windows is listening to the microphone you spoke into",
       "notice.no_speech", "No speech in that recording"},
      {CoreError::too_quiet(),
       "the recording was too quiet to transcribe, so nothing was inserted; move closer to the microphone or "
       "raise its level in Windows sound settings, then try again",
       "notice.quiet", "Mic level too low, nothing heard"},
      {CoreError::needs_multilingual_model(Language::Urdu),
       "Urdu needs a multilingual speech model, and the one Orvane has loaded is English-only, so it would have "
       "typed English instead; nothing was recorded. Open Orvane to download a multilingual model",
       "notice.needs_model", "Urdu needs a model, open Orvane"},
  };
  return table;
}

}  // namespace

// For each row the display matches, a notice exists exactly when a key is listed, and the English
// notice equals the catalog's English for that key.
TEST_F(CoreErrorText, DisplayAndEnglishNotices) {
  for (const Row& r : rows()) {
    SCOPED_TRACE(std::string(r.display));
    EXPECT_EQ(r.error.display(), r.display);
    const auto notice = r.error.notice();
    ASSERT_EQ(notice.has_value(), r.key.has_value());
    if (notice) {
      EXPECT_EQ(*notice, r.english);
      // The fallback text at the call site matches the one table every catalog is checked against.
      if (*r.key != "notice.needs_model") {
        EXPECT_EQ(i18n::english(*r.key), r.english);
      }
    }
  }
  EXPECT_EQ(i18n::english("notice.needs_model"), "{lang} needs a model, open Orvane");
}

TEST_F(CoreErrorText, PayloadsAndEquality) {
  // The accessors expose what each factory stored: message for text kinds, flag for the boolean
  // kinds, language for the model notice.
  const auto e = CoreError::audio("no default input device");
  EXPECT_EQ(e.kind(), CoreError::Kind::Audio);
  EXPECT_EQ(e.message(), "no default input device");
  EXPECT_EQ(CoreError::nothing_heard(true).kind(), CoreError::Kind::NothingHeard);
  EXPECT_TRUE(CoreError::nothing_heard(true).flag());
  EXPECT_FALSE(CoreError::silent_device(false).flag());
  EXPECT_EQ(CoreError::needs_multilingual_model(Language::Hindi).language(), Language::Hindi);
  // Equality compares kind and payload, so the same text under another kind, or a different flag
  // or language, is unequal.
  EXPECT_EQ(e, CoreError::audio("no default input device"));
  EXPECT_NE(e, CoreError::audio("other"));
  EXPECT_NE(e, CoreError::stt("no default input device"));
  EXPECT_NE(CoreError::nothing_heard(true), CoreError::nothing_heard(false));
  EXPECT_NE(CoreError::needs_multilingual_model(Language::Urdu),
            CoreError::needs_multilingual_model(Language::Hindi));
  // Messages are carried as given, braces included: the display never re-reads them as a format.
  EXPECT_EQ(CoreError::stt("bad {} {0} {lang}").display(), "stt: bad {} {0} {lang}");
  // An empty message still gets its prefix and separator.
  EXPECT_EQ(CoreError::settings("").display(), "settings: ");
}

TEST_F(CoreErrorText, NoticesFollowTheInterfaceLanguageAndDisplaysDoNot) {
  // set_language returns the code it activated; asserting it keeps the checks below from silently
  // running against English.
  ASSERT_EQ(i18n::set_language("ar", {}), "ar");
  for (const Row& r : rows()) {
    SCOPED_TRACE(std::string(r.display));
    EXPECT_EQ(r.error.display(), r.display);
    const auto notice = r.error.notice();
    ASSERT_EQ(notice.has_value(), r.key.has_value());
    if (notice) {
      // Every notice must change and be mostly Arabic script, while the display above stays the
      // English text.
      EXPECT_NE(*notice, r.english);
      EXPECT_EQ(ScriptCounts::of(*notice).dominant(), Script::Arabic) << *notice;
    }
  }
  EXPECT_EQ(CoreError::audio("no default input device").notice(), "مشكلة في الميكروفون، لم يُدرج شيء");
  // The language name is translated along with the sentence around it.
  EXPECT_EQ(CoreError::needs_multilingual_model(Language::Urdu).notice(),
            "الأردية تحتاج إلى نموذج، افتح Orvane");
  EXPECT_TRUE(
      CoreError::needs_multilingual_model(Language::Urdu).display().starts_with("Urdu needs a multilingual"));

  ASSERT_EQ(i18n::set_language("fr", {}), "fr");
  EXPECT_EQ(CoreError::needs_multilingual_model(Language::Urdu).notice(),
            "Ourdou requiert un modèle, ouvrez Orvane");
}

TEST_F(CoreErrorText, CatalogWithoutTheKeyFallsBackToEnglish) {
  // A catalog holding only two keys: those two are used, and every other key falls back to English
  // on its own.
  ASSERT_EQ(i18n::detail::activate("ar", R"({"notice.audio": "AUDIO", "language.ur": "URDU"})"), "ar");
  EXPECT_EQ(CoreError::audio("x").notice(), "AUDIO");
  EXPECT_EQ(CoreError::stt("x").notice(), "Transcription failed, nothing inserted");
  EXPECT_EQ(CoreError::too_quiet().notice(), "Mic level too low, nothing heard");
  // The notice text falls back, but the language name inside it still comes from the catalog.
  EXPECT_EQ(CoreError::needs_multilingual_model(Language::Urdu).notice(), "URDU needs a model, open Orvane");
  EXPECT_EQ(CoreError::needs_multilingual_model(Language::Hindi).notice(),
            "Hindi needs a model, open Orvane");
  // The press notices use the same per-key fallback.
  EXPECT_EQ(notices::self_focus(), "Orvane was in front, nothing inserted");
}

TEST_F(CoreErrorText, PressNotices) {
  struct Notice {
    // Each helper is a plain function returning its text in the active language.
    std::string (*make)();
    std::string_view key, english;
  };
  const std::vector<Notice> table = {
      {notices::self_focus, "notice.self_focus", "Orvane was in front, nothing inserted"},
      {notices::secure_field, "notice.secure_field", "Password field, nothing inserted"},
      {notices::capture_failed, "notice.capture_failed", "Microphone did not start"},
      {notices::not_inserted_retryable, "notice.not_inserted_retry", "Not inserted, tap the hotkey to retry"},
      {notices::transcribe_failed_retryable, "notice.transcribe_retry", "Could not transcribe, tap to retry"},
  };
  for (const Notice& n : table) {
    // A helper's English output must equal the catalog's English under the matching key.
    EXPECT_EQ(n.make(), n.english);
    EXPECT_EQ(i18n::english(n.key), n.english);
  }
  // needs_model fills the language name into the shared sentence.
  EXPECT_EQ(notices::needs_model(Language::Urdu), "Urdu needs a model, open Orvane");
  EXPECT_EQ(notices::needs_model(Language::Bengali), "Bengali needs a model, open Orvane");

  ASSERT_EQ(i18n::set_language("ar", {}), "ar");
  for (const Notice& n : table) {
    const std::string text = n.make();
    // After switching to Arabic every helper must return different, mostly Arabic text.
    EXPECT_NE(text, n.english) << n.key;
    EXPECT_EQ(ScriptCounts::of(text).dominant(), Script::Arabic) << n.key;
  }
  EXPECT_EQ(notices::needs_model(Language::Urdu), "الأردية تحتاج إلى نموذج، افتح Orvane");
  EXPECT_EQ(notices::secure_field(), "حقل كلمة سر، لم يُدرج شيء");

  ASSERT_EQ(i18n::set_language("es", {}), "es");
  // In Spanish the expected notice keeps the name Hindi as written while the rest is translated.
  EXPECT_EQ(notices::needs_model(Language::Hindi), "Hindi necesita un modelo, abre Orvane");
}
