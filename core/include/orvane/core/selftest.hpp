#pragma once
// The score of a heard text against the sentence the speaker read. Pure; any thread.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <orvane/core/json.hpp>

namespace orvane_core::selftest {

struct Score {
  std::uint64_t matched = 0;  // expected words heard exactly
  std::uint64_t total = 0;    // words of the expected sentence (normalised)
  bool operator==(const Score&) const = default;
};

// `total` is the word count of `expected`; `matched` is `total` less the substituted and
// deleted words of the alignment of `heard` against it. Extra heard words cost nothing.
// Either text over wer::kMaxScoredBytes bytes or wer::kMaxWords words gives
// bounded_word_error_rate's error.
std::expected<Score, std::string> score(std::string_view expected, std::string_view heard);

// {"matched": n, "total": n}, keys in that order.
json::Dom to_json(const Score& s);

}  // namespace orvane_core::selftest
