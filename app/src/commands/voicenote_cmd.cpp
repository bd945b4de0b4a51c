#include <orvane/app/voicenote_cmd.hpp>

namespace orvane_app_lib::voicenote_cmd {

orvane_core::json::Dom VoiceNote::to_json() const {
  orvane_core::json::Dom d = orvane_core::json::Dom::object();
  d["text"] = text;
  d["truncated"] = truncated;
  return d;
}

std::expected<VoiceNote, std::string> voice_note_write(std::string_view path, std::uint8_t slot) {
  (void)path;
  (void)slot;
  return std::unexpected("Voice notes are on Windows for now.");
}

}  // namespace orvane_app_lib::voicenote_cmd
