#pragma once
// Word error rate: word-level edit distance between two texts after a normalisation
// that ignores case, punctuation and Arabic/Urdu letter variants. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace orvane_core::wer {

struct WordErrorRate {
  std::uint64_t substitutions = 0;
  std::uint64_t deletions = 0;   // reference words missing from the hypothesis
  std::uint64_t insertions = 0;  // hypothesis words not in the reference
  std::uint64_t reference_words = 0;
  double rate = 0.0;  // (substitutions + deletions + insertions) / reference_words; may exceed 1
  bool operator==(const WordErrorRate&) const = default;
};

// NFC, Arabic yeh/heh/kaf folded to their Urdu forms, a fixed set of punctuation removed,
// full lower-casing, words joined by single blanks (no blank at either end).
std::string normalize(std::string_view text);

// The edit counts of `hypothesis` against `reference`, both normalised. An empty reference
// gives every hypothesis word as an insertion and a rate of 1.0 (0.0 when both are empty).
// Equal-cost alignments prefer match, then substitution, then deletion, then insertion.
WordErrorRate word_error_rate(std::string_view reference, std::string_view hypothesis);

// The most words a side that text from outside is scored with: the alignment
// costs time and memory in the product of the two counts.
inline constexpr std::size_t kMaxWords = 2000;
// The most bytes a side: normalising costs time and memory in the length, even of one word.
inline constexpr std::size_t kMaxScoredBytes = 64 * 1024;

// word_error_rate, or "too long to score: {} bytes (at most 65536)" when either text has
// more than kMaxScoredBytes bytes, or "too long to score: {} words (at most 2000)" when
// either normalised text has more than kMaxWords words.
std::expected<WordErrorRate, std::string> bounded_word_error_rate(std::string_view reference,
                                                                  std::string_view hypothesis);

}  // namespace orvane_core::wer
