/*
 * Answers the voice-note command with an error on every call and ignores the path and slot. On a
 * mac desktop build the message names Windows; on any other build it is the translated
 * "voicenote.not_here" text, with the English wording passed alongside the key.
 */
#include <orvane/app/voicenote_cmd.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/macshell/desktop.hpp>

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
  return std::unexpected(orvane_macshell::desktop::kThis == orvane_macshell::desktop::Kind::mac
                             ? std::string("Voice notes are on Windows for now.")
                             : orvane_core::i18n::tr("voicenote.not_here",
                                                     "voice notes are not in this version of Orvane on "
                                                     "this computer yet"));
}

}  // namespace orvane_app_lib::voicenote_cmd
