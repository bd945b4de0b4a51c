#pragma once
// The pill's notices after a hotkey press went wrong, in the interface language.

#include <string>

#include <orvane/core/language.hpp>

namespace orvane_core::notices {

std::string self_focus();
// "{lang} needs a model, open Orvane" with the language's interface name.
std::string needs_model(Language language);
std::string secure_field();
// No speech model is installed at all yet.
std::string no_model_yet();
std::string capture_failed();
std::string not_inserted_retryable();
std::string transcribe_failed_retryable();
// The local cleanup server stopped; the next dictation starts it again.
std::string local_cleanup_stopped();
// It kept stopping: rules only until the settings change.
std::string local_cleanup_off();
// The user's speech endpoint failed and this device recognised the words.
std::string stt_endpoint_fallback();

}  // namespace orvane_core::notices
