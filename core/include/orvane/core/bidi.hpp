#pragma once
// Direction marks for dictations that mix Latin and right-to-left letters. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace orvane_core::bidi {

// True when `text` holds at least one Latin letter (A-Z, a-z, U+00C0-U+024F) and at least
// one right-to-left character (Hebrew, Arabic and their presentation forms).
bool is_mixed(std::string_view text);

// U+202B + text + U+202C when the text is mixed and its first Latin or right-to-left
// character is right-to-left; otherwise none (insert the text unchanged).
std::optional<std::string> prepare_for_injection(std::string_view text);

// `text` as one left-to-right run inside right-to-left text: U+2066 + text + U+2069.
std::string ltr_isolate(std::string_view text);

// `text` as a run of its own first strong direction inside other text: U+2068 + text + U+2069,
// for a phrase whose language is not the sentence's (an English reason in an Arabic line).
std::string first_strong_isolate(std::string_view text);

}  // namespace orvane_core::bidi
