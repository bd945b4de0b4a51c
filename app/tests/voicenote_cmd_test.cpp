/*
 * These tests check that voice_note_write refuses every path and slot with one fixed message and
 * touches no file. They also check that the refusal follows the language chosen through
 * i18n::set_language, and that VoiceNote serializes with the keys "text" and "truncated".
 */
#include <orvane/app/voicenote_cmd.hpp>
#include <orvane/core/i18n.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace {

namespace vc = orvane_app_lib::voicenote_cmd;

TEST(VoiceNote, EveryNoteIsRefusedAndNoFileIsOpened) {
  const orvane_test::TempDir temp("orvane-voicenote");
  const std::filesystem::path& dir = temp.path();
  // A FIFO: opening it for reading would block this test, so an answer proves it was left alone.
  const auto fifo = dir / "note.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The paths are a FIFO, a file that does not exist and an empty string, each tried with the
  // lowest and highest slot.
  for (const std::string& path : {fifo.string(), (dir / "missing.m4a").string(), std::string()}) {
    for (std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{255}}) {
      auto got = vc::voice_note_write(path, slot);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), "voice notes are not in this version of Orvane on this computer yet");
    }
  }
  // The refusal must not create the file it was given.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.m4a"));
}

// The refusal speaks the interface language and names no other system.
TEST(VoiceNote, TheRefusalIsInTheInterfaceLanguageAndNamesNoOtherSystem) {
  const struct {
    const char* code;
    const char* said;
  } rows[] = {{"en", "voice notes are not in this version of Orvane on this computer yet"},
              {"fr", "les notes vocales ne sont pas encore dans cette version d’Orvane sur cet ordinateur"},
              {"es", "las notas de voz aún no están en esta versión de Orvane en este ordenador"},
              {"ar", "الملاحظات الصوتية غير متوفرة بعد في هذا الإصدار من Orvane على هذا الحاسوب"}};
  for (const auto& r : rows) {
    // set_language returns the code it settled on, so each row first checks that its language
    // really took effect.
    ASSERT_EQ(orvane_core::i18n::set_language(r.code, {}), r.code);
    const auto got = vc::voice_note_write("/tmp/note.m4a", 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), r.said) << r.code;
    // No language's message may name another operating system.
    EXPECT_FALSE(std::regex_search(got.error(), std::regex("Windows|Mac|macOS|PC"))) << r.code;
  }
  // Later tests expect English.
  orvane_core::i18n::set_language("en", {});
}

TEST(VoiceNote, RecordKeys) {
  EXPECT_EQ(orvane_core::json::compact(vc::VoiceNote{"hi", true}.to_json()),
            R"({"text":"hi","truncated":true})");
}

}  // namespace
