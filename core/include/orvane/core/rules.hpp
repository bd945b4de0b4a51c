#pragma once
// The fixed cleanup rules every transcript passes, and the text repairs the
// cleanup stage and the guardrails share with them. Pure functions of their
// arguments: no state, no logging, no failure; any UTF-8 input gives a text.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <orvane/core/dictionary.hpp>

namespace orvane_core::rules {

// The user's switches for the optional steps (the settings' defaults: all on).
struct RuleSwitches {
  bool remove_fillers = true;
  bool spoken_punctuation = true;
  bool format_times = true;
};

// The whole cleanup: spacing and dots, the dictionary, times and Urdu numbers,
// self-corrections, fillers, spoken punctuation, capitals and the final
// fix-ups, always in that order. May return an empty text.
std::string apply(std::string_view text, const dictionary::Dictionary& dict, RuleSwitches switches);

// The non-empty pieces between runs of Unicode White_Space, joined by single spaces.
std::string collapse_whitespace(std::string_view text);

// True when the two words' keys differ and both are weekdays, months or relative days.
bool same_closed_set(std::string_view a, std::string_view b);
// True when the word's key is ASCII digits, optionally followed by "st", "nd", "rd" or "th".
bool is_date_number(std::string_view word);
// The leading ASCII digits of `word` (possibly none) and the rest.
std::pair<std::string_view, std::string_view> split_digits_suffix(std::string_view word);
// `word` without the characters at either end that are neither letters,
// digits nor the Latin, Arabic or Devanagari combining marks.
std::string_view edge_trimmed(std::string_view word);

// Dashes used as pauses (U+2013, U+2014, U+2015) become a comma in the
// script of the text before them, or vanish at the ends and after a mark.
std::string replace_typographic_dashes(std::string_view text);
// Full-width and ideographic punctuation becomes the mark of the script of
// the nearest letter before it.
std::string repair_foreign_punctuation(std::string_view text);

// True when losing the first `dropped` of `words` (the text before repair) is
// acceptable: zero words, a head holding a correction marker, or a head of
// fillers and bridge words only. `dropped` larger than the list counts as all.
bool head_drop_is_sanctioned(std::span<const std::string> words, std::size_t dropped);

}  // namespace orvane_core::rules
