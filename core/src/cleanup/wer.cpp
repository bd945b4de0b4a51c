/*
 * Scores how far a hypothesis transcript is from a reference transcript, as a word error rate.
 * Both texts first go through normalize, which applies NFC, drops a fixed set of punctuation,
 * folds three letters to one form each, lowercases, and joins the words with single spaces. Then
 * align builds a full edit-distance table over the two word lists and walks back through it to
 * split the distance into substitutions, deletions and insertions, divided by the reference word
 * count. bounded_word_error_rate runs the same path but returns an error string when either input
 * is over a byte cap or, after normalising, over a word cap.
 */
#include <orvane/core/wer.hpp>

#include <orvane/core/unicode.hpp>

#include <algorithm>
#include <fmt/format.h>
#include <vector>

namespace orvane_core::wer {
namespace {

// Two spellings of the same word then compare equal, for example a reference with U+064A and a
// hypothesis with U+06CC; every other scalar passes through unchanged.
char32_t fold_letter(char32_t c) {
  switch (c) {
    case U'\u064A': return U'\u06CC';  // Arabic yeh -> Farsi yeh
    case U'\u0647': return U'\u06C1';  // heh -> heh goal
    case U'\u0643': return U'\u06A9';  // kaf -> keheh
    default: return c;
  }
}

// Dropped scalars vanish rather than become spaces, so "don't" scores as "dont" and "well-known"
// as "wellknown", and a token made only of these marks disappears from the word list.
bool is_dropped_punctuation(char32_t c) {
  switch (c) {
    case U'!':
    case U'"':
    case U'\'':
    case U'(':
    case U')':
    case U',':
    case U'-':
    case U'.':
    case U':':
    case U';':
    case U'?':
    case U'[':
    case U']':
    case U'`':
    case U'{':
    case U'}':
    case U'\u060C':
    case U'\u061B':
    case U'\u061F':
    case U'\u06D4':
    case U'\u0964':
    case U'\u0965':
    case U'\u2013':
    case U'\u2014':
    case U'\u2026':
    case U'\u3001':
    case U'\u3002':
    case U'\uFF01':
    case U'\uFF0C':
    case U'\uFF1F': return true;
    default: return false;
  }
}

// The views point into normalised, so the string must outlive the vector; callers keep ref_text
// and hyp_text as named locals for that reason.
std::vector<std::string_view> words_of(const std::string& normalised) {
  return unicode::split_space(normalised);
}

}  // namespace

// Folding runs before lowercasing, and the final split and join removes leading, trailing and
// repeated whitespace; for example "  Hello,  World! " becomes "hello world".
std::string normalize(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char32_t c : unicode::decode(unicode::nfc(text))) {
    if (is_dropped_punctuation(c)) continue;
    unicode::append(kept, fold_letter(c));
  }
  const std::string lower = unicode::to_lower(kept);
  std::string out;
  out.reserve(lower.size());
  for (std::string_view w : unicode::split_white_space(lower)) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

namespace {

// d(i, j) is the fewest word edits that turn the first i reference words into the first j
// hypothesis words.
WordErrorRate align(const std::vector<std::string_view>& r, const std::vector<std::string_view>& h) {
  const std::size_t n = r.size();
  const std::size_t m = h.size();

  WordErrorRate out;
  // With no reference words there is no denominator, so every hypothesis word counts as an
  // insertion and the rate is 1.0 if there are any and 0.0 if not.
  if (n == 0) {
    out.insertions = m;
    out.rate = m > 0 ? 1.0 : 0.0;
    return out;
  }

  // One flat table; the walk back needs every cell, not just two rows.
  const std::size_t cols = m + 1;
  // Memory is (n + 1) * (m + 1) cells, so it grows with the product of the two word counts; this
  // is what the word cap in bounded_word_error_rate limits.
  std::vector<std::uint32_t> d((n + 1) * cols);
  auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return d[i * cols + j]; };
  // Borders: turning i words into none takes i deletions, and turning none into j words takes j
  // insertions.
  for (std::size_t i = 0; i <= n; ++i) at(i, 0) = static_cast<std::uint32_t>(i);
  for (std::size_t j = 0; j <= m; ++j) at(0, j) = static_cast<std::uint32_t>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      if (r[i - 1] == h[j - 1]) {
        at(i, j) = at(i - 1, j - 1);
      } else {
        // Above is a deletion, left is an insertion, and the diagonal is a substitution.
        at(i, j) = 1 + std::min({at(i - 1, j), at(i, j - 1), at(i - 1, j - 1)});
      }
    }
  }

  std::size_t i = n;
  std::size_t j = m;
  // The walk tries match, then substitution, then deletion, then insertion, so when paths tie this
  // order picks how the edits are split, while their sum is always d(n, m). For example, "a b c"
  // against "a x c" gives one substitution and a rate of 1/3.
  while (i > 0 || j > 0) {
    const std::uint32_t here = at(i, j);
    if (i > 0 && j > 0 && r[i - 1] == h[j - 1] && here == at(i - 1, j - 1)) {
      --i;
      --j;
    } else if (i > 0 && j > 0 && here == at(i - 1, j - 1) + 1) {
      ++out.substitutions;
      --i;
      --j;
    } else if (i > 0 && here == at(i - 1, j) + 1) {
      ++out.deletions;
      --i;
    } else {
      // This branch is reached only with j > 0: when j is 0 and i > 0, the cell equals the one
      // above plus one, so the deletion branch is taken first.
      ++out.insertions;
      --j;
    }
  }
  out.reference_words = n;
  // The rate can exceed 1; for example, reference "a" against "b c d" gives 1 substitution and 2
  // insertions, so the rate is 3.0.
  out.rate = static_cast<double>(out.substitutions + out.deletions + out.insertions) / static_cast<double>(n);
  return out;
}

}  // namespace

WordErrorRate word_error_rate(std::string_view reference, std::string_view hypothesis) {
  const std::string ref_text = normalize(reference);
  const std::string hyp_text = normalize(hypothesis);
  return align(words_of(ref_text), words_of(hyp_text));
}

std::expected<WordErrorRate, std::string> bounded_word_error_rate(std::string_view reference,
                                                                  std::string_view hypothesis) {
  // Checked before normalising, which is what the cap spares.
  if (const std::size_t most = std::max(reference.size(), hypothesis.size()); most > kMaxScoredBytes)
    return std::unexpected(fmt::format("too long to score: {} bytes (at most {})", most, kMaxScoredBytes));
  const std::string ref_text = normalize(reference);
  const std::string hyp_text = normalize(hypothesis);
  const auto r = words_of(ref_text);
  const auto h = words_of(hyp_text);
  // Words can only be counted after normalising, so this second cap comes here; it bounds the
  // table that align allocates.
  if (const std::size_t most = std::max(r.size(), h.size()); most > kMaxWords)
    return std::unexpected(fmt::format("too long to score: {} words (at most {})", most, kMaxWords));
  return align(r, h);
}

}  // namespace orvane_core::wer
