#pragma once
// Letter shares and word keys shared by the guardrail checks.

#include <orvane/core/dictionary.hpp>
#include <orvane/core/language.hpp>
#include <orvane/core/unicode.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane_core::guardrails::detail {

// latin + arabic + devanagari + bengali; `other` left out.
inline std::uint64_t known(const ScriptCounts& c) { return c.latin + c.arabic + c.devanagari + c.bengali; }

inline std::uint64_t count_of(const ScriptCounts& c, Script s) {
  switch (s) {
    case Script::Latin: return c.latin;
    case Script::Arabic: return c.arabic;
    case Script::Devanagari: return c.devanagari;
    case Script::Bengali: return c.bengali;
  }
  return 0;
}

// Share of `s` among the known-script letters over `total` (the caller guards zero).
inline double share(const ScriptCounts& c, Script s, std::uint64_t total) {
  return static_cast<double>(count_of(c, s)) / static_cast<double>(total);
}

// The word key: letters and digits, full lower-casing.
inline std::string key(std::string_view word) { return unicode::to_lower(dictionary::core_word(word)); }

}  // namespace orvane_core::guardrails::detail
