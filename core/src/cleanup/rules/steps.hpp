#pragma once
// The word-level steps of rules::apply, each text in, text out.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/rules/words.hpp"

namespace orvane_core::rules::steps {

// Clock times such as "5.30", "5/30" or "530" in a time context become "5:30".
std::string format_times(std::string_view text);
// "5 <no> 6" keeps only the second number.
std::string correct_numbers(std::string_view text);
// "monday or no tuesday" keeps only the corrected calendar word.
std::string correct_closed_sets(std::string_view text);
// Hesitation words and filler phrases go, with the commas before them.
std::string remove_fillers(std::string_view text);
// Dictated punctuation words become marks.
std::string apply_spoken_punctuation(std::string_view text);
// Weekdays and months get a capital; "may", "march", "august" only beside a date.
std::string capitalise_closed_sets(std::string_view text);

// The same steps over words split and keyed once; each takes words with no empty one
// and may leave one emptied by a stripped comma.
std::vector<words::Token> correct_numbers(std::span<const words::Token> ws);
std::vector<words::Token> correct_closed_sets(std::span<const words::Token> ws);
std::vector<words::Token> remove_fillers(std::span<const words::Token> ws);
std::vector<words::Token> apply_spoken_punctuation(std::span<const words::Token> ws);
// Takes the words as split with the empty ones kept, and gives the joined text.
std::string capitalise_closed_sets(std::span<const words::Token> ws);

// Whether `mark` adds nothing after the last output word (a comma-like mark after a full stop).
bool redundant_after(std::span<const std::string_view> out, std::string_view mark);

// `word` with its first letter (after any brackets or quotes) upper-cased.
std::string capitalise_word(std::string_view word);

// Sentence capitals: the first letter of the text, and after ". ", "! ", "? " or a line feed.
std::string capitalise_sentences(std::string_view text);

}  // namespace orvane_core::rules::steps
