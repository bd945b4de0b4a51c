#pragma once
// Voice notes: written from an audio file on other platforms; on this one the
// command refuses every note without opening anything.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <orvane/core/json.hpp>

namespace orvane_app_lib::voicenote_cmd {

// The answer form of `voice_note_write` (never sent on this platform).
struct VoiceNote {
  std::string text;
  bool truncated = false;
  orvane_core::json::Dom to_json() const;
};

// Always "Voice notes are on Windows for now."; the path is never opened.
std::expected<VoiceNote, std::string> voice_note_write(std::string_view path, std::uint8_t slot);

}  // namespace orvane_app_lib::voicenote_cmd
