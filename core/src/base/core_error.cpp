/*
 * Builds CoreError values of each kind and turns them into two texts. display gives a long English
 * explanation for the log, and notice gives an optional short localized line for the user. The
 * boolean flag carried by NothingHeard and SilentDevice picks between two wordings in both texts.
 * NeedsMultilingualModel carries the language that both texts name.
 */
#include <orvane/core/core_error.hpp>

#include <orvane/core/i18n.hpp>
#include <orvane/core/notices.hpp>

#include <fmt/format.h>

namespace orvane_core {

CoreError CoreError::not_implemented(std::string_view what) {
  return {Kind::NotImplemented, std::string(what)};
}
CoreError CoreError::audio(std::string m) { return {Kind::Audio, std::move(m)}; }
CoreError CoreError::stt(std::string m) { return {Kind::Stt, std::move(m)}; }
CoreError CoreError::settings(std::string m) { return {Kind::Settings, std::move(m)}; }
CoreError CoreError::too_short() { return {Kind::TooShort}; }
CoreError CoreError::wrong_language() { return {Kind::WrongLanguage}; }
CoreError CoreError::history(std::string m) { return {Kind::History, std::move(m)}; }
// A true flag means every word heard was filler; false means no words came out at all.
CoreError CoreError::nothing_heard(bool only_filler) { return {Kind::NothingHeard, {}, only_filler}; }
// A true flag means the device gave no sound at all (muted or taken); false means sound came but
// none of it was speech.
CoreError CoreError::silent_device(bool device_silent) { return {Kind::SilentDevice, {}, device_silent}; }
CoreError CoreError::too_quiet() { return {Kind::TooQuiet}; }
// The language goes in the fourth member so that display can name it and notice can pass it to
// notices::needs_model.
CoreError CoreError::needs_multilingual_model(Language l) {
  return {Kind::NeedsMultilingualModel, {}, false, l};
}

std::string CoreError::display() const {
  // Each Kind returns inside the switch; the empty string after it is reached only by a value
  // outside the enumerators.
  switch (kind_) {
    case Kind::NotImplemented: return fmt::format("not implemented yet: {}", message_);
    case Kind::Audio: return fmt::format("audio: {}", message_);
    case Kind::Stt: return fmt::format("stt: {}", message_);
    case Kind::Settings: return fmt::format("settings: {}", message_);
    case Kind::TooShort: return "capture too short, skipped";
    case Kind::WrongLanguage:
      return "could not transcribe that in your selected language, so nothing was inserted; try again, or pick "
             "the language for this dictation";
    case Kind::History: return fmt::format("history: {}", message_);
    case Kind::NothingHeard:
      return flag_
                 ? "the recording held nothing but filler words, so there was nothing to insert"
                 : "the recording produced no words, which usually means the microphone is muted or another "
                   "application has it";
    case Kind::SilentDevice:
      return flag_
                 ? "the microphone delivered no sound at all for the whole recording, which means it is muted "
                   "or another application has taken it"
                 : "the microphone was sending sound the whole time and none of it was speech, so nothing was "
                   "inserted; if you were speaking, check that Windows is listening to the microphone you "
                   "spoke into";
    case Kind::TooQuiet:
      return "the recording was too quiet to transcribe, so nothing was inserted; move closer to the microphone "
             "or raise its level in Windows sound settings, then try again";
    case Kind::NeedsMultilingualModel:
      // english_name gives the language's English name, since every display text is English.
      return fmt::format(
          "{} needs a multilingual speech model, and the one Orvane has loaded is English-only, so it would have "
          "typed English instead; nothing was recorded. Open Orvane to download a multilingual model",
          language::english_name(language_));
  }
  return {};
}

std::optional<std::string> CoreError::notice() const {
  // NotImplemented shares the generic failure notice with Settings; TooShort and History return no
  // notice, so the user is shown nothing for them.
  switch (kind_) {
    case Kind::NotImplemented:
    case Kind::Settings: return i18n::tr("notice.failed", "Dictation failed, nothing inserted");
    case Kind::Audio: return i18n::tr("notice.audio", "Microphone problem, nothing inserted");
    case Kind::Stt: return i18n::tr("notice.stt", "Transcription failed, nothing inserted");
    case Kind::TooShort:
    case Kind::History: return std::nullopt;
    case Kind::WrongLanguage: return i18n::tr("notice.implausible", "Could not transcribe that");
    case Kind::NothingHeard:
      return flag_ ? i18n::tr("notice.only_filler", "Only filler words, nothing inserted")
                   : i18n::tr("notice.nothing_heard", "Nothing was heard, check your mic");
    case Kind::SilentDevice:
      return flag_ ? i18n::tr("notice.muted", "Microphone is muted, nothing heard")
                   : i18n::tr("notice.no_speech", "No speech in that recording");
    case Kind::TooQuiet: return i18n::tr("notice.quiet", "Mic level too low, nothing heard");
    // This text comes from notices::needs_model with the stored language rather than from a fixed
    // key.
    case Kind::NeedsMultilingualModel: return notices::needs_model(language_);
  }
  return std::nullopt;
}

}  // namespace orvane_core
