/*
 * Builds the user-facing status messages, each looked up by a translation key with an English
 * fallback; only needs_model fills in a placeholder.
 */
#include <orvane/core/notices.hpp>

#include <orvane/core/i18n.hpp>

namespace orvane_core::notices {

std::string self_focus() { return i18n::tr("notice.self_focus", "Orvane was in front, nothing inserted"); }

// Replaces {lang} with the language's translated name from ui_name rather than its code, so the
// name follows the interface language.
std::string needs_model(Language language) {
  return i18n::trf("notice.needs_model", "{lang} needs a model, open Orvane",
                   {{"lang", language::ui_name(language)}});
}

std::string no_model_yet() {
  return i18n::tr("notice.no_model_yet", "No speech model yet, open Orvane to download one");
}

std::string secure_field() { return i18n::tr("notice.secure_field", "Password field, nothing inserted"); }
std::string capture_failed() { return i18n::tr("notice.capture_failed", "Microphone did not start"); }
std::string not_inserted_retryable() {
  return i18n::tr("notice.not_inserted_retry", "Not inserted, tap the hotkey to retry");
}
std::string transcribe_failed_retryable() {
  return i18n::tr("notice.transcribe_retry", "Could not transcribe, tap to retry");
}

std::string local_cleanup_stopped() {
  return i18n::tr("notice.local_cleanup_stopped", "Smart-fix stopped, rules only for now");
}
std::string local_cleanup_off() {
  return i18n::tr("notice.local_cleanup_off", "Smart-fix keeps stopping, rules only until settings change");
}

std::string stt_endpoint_fallback() {
  return i18n::tr("notice.stt_endpoint_fallback", "Your endpoint did not answer, written on this computer");
}

}  // namespace orvane_core::notices
