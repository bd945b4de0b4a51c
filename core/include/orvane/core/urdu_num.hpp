#pragma once
// Urdu number words written as digits, with the common clock-time, fraction
// and date expressions in numeric form. Pure functions; the unit table is
// built once on first use and then only read, so any thread may call these.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane_core::urdu_num {

// A token in three parts that give it back when joined: the edge punctuation
// at its start, the core, and the edge punctuation at its end.
struct Tok {
  std::string_view prefix;
  std::string_view core;
  std::string_view suffix;
};

// Each line (split at line feeds) through `format_line`, joined with line feeds again.
std::string format_urdu_numbers(std::string_view text);
// One line with number words as digits; its tokens are joined by single spaces.
// A line without tokens comes back unchanged.
std::string format_line(std::string_view line);
// Splits off the edge punctuation ("!" "\"" "(" ")" "," "." ":" ";" "?" "۔" "،").
Tok split_tok(std::string_view token);
// The value 0-99 of a unit word, or none.
std::optional<unsigned> unit_value(std::string_view word);
// A unit word, the hundred or a scale word.
bool is_number_word(std::string_view word);
// The value of a run of number words; other words count nothing. Saturates
// at the largest value instead of wrapping.
std::uint64_t eval_cardinal(std::span<const std::string_view> words);

}  // namespace orvane_core::urdu_num
