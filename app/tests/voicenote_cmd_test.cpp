#include <orvane/app/voicenote_cmd.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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
  for (const std::string& path : {fifo.string(), (dir / "missing.m4a").string(), std::string()}) {
    for (std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{255}}) {
      auto got = vc::voice_note_write(path, slot);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), "Voice notes are on Windows for now.");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.m4a"));
}

TEST(VoiceNote, RecordKeys) {
  EXPECT_EQ(orvane_core::json::compact(vc::VoiceNote{"hi", true}.to_json()),
            R"({"text":"hi","truncated":true})");
}

}  // namespace
