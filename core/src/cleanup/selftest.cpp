/*
 * Scores heard text against the expected text by word errors, as matched and total reference
 * words, and gives a score as a JSON object.
 */
#include <orvane/core/selftest.hpp>

#include <orvane/core/wer.hpp>

namespace orvane_core::selftest {

std::expected<Score, std::string> score(std::string_view expected, std::string_view heard) {
  const auto w = wer::bounded_word_error_rate(expected, heard);
  if (!w) return std::unexpected(w.error());
  // Insertions do not lower the score; for example, 10 reference words with 2 substituted and 1
  // deleted give 7 of 10.
  const std::uint64_t missed = w->substitutions + w->deletions;
  return Score{.matched = w->reference_words > missed ? w->reference_words - missed : 0,
               .total = w->reference_words};
}

json::Dom to_json(const Score& s) {
  json::Dom d = json::Dom::object();
  d["matched"] = s.matched;
  d["total"] = s.total;
  return d;
}

}  // namespace orvane_core::selftest
