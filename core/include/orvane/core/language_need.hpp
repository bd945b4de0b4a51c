#pragma once
// What a speech model transcribes, or what the configured languages require.

#include <string_view>

namespace orvane_core::models {

enum class LanguageNeed { EnglishOnly, Multilingual };

// "EnglishOnly" or "Multilingual", as log lines write it.
inline std::string_view to_string(LanguageNeed n) {
  return n == LanguageNeed::EnglishOnly ? "EnglishOnly" : "Multilingual";
}

}  // namespace orvane_core::models
