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

}  // namespace orvane_core::bidi
