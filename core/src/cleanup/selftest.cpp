#include <orvane/core/selftest.hpp>

#include <orvane/core/wer.hpp>

namespace orvane_core::selftest {

Score score(std::string_view expected, std::string_view heard) {
  const wer::WordErrorRate w = wer::word_error_rate(expected, heard);
  const std::uint64_t missed = w.substitutions + w.deletions;
  return Score{.matched = w.reference_words > missed ? w.reference_words - missed : 0,
               .total = w.reference_words};
}

json::Dom to_json(const Score& s) {
  json::Dom d = json::Dom::object();
  d["matched"] = s.matched;
  d["total"] = s.total;
  return d;
}

}  // namespace orvane_core::selftest
