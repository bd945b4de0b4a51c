// Hesitation words, and punctuation dictated as words.

#include <orvane/core/rules.hpp>

#include <algorithm>
#include <vector>

#include "cleanup/rules/steps.hpp"
#include "cleanup/rules/tables.hpp"
#include "cleanup/rules/words.hpp"

namespace orvane_core::rules {

namespace {

// Combining marks in Latin, Arabic and Devanagari ranges, kept as word characters so a trailing
// vowel sign or diacritic is not trimmed away as an edge.
bool is_kept_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x064B && c <= 0x065F) || (c >= 0x0900 && c <= 0x0903) ||
         (c >= 0x093A && c <= 0x094F);
}

bool is_word_char(char32_t c) { return unicode::is_alphanumeric(c) || is_kept_mark(c); }
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The word equal to tables::kMatlab is a filler unless it directly follows tables::kMera; as the
// first word it always is.
bool is_filler(std::span<const words::Token> ws, std::size_t i) {
  static const words::WordSet fillers(tables::kFillerWords);
  if (fillers.contains(ws[i].key)) return true;
  return ws[i].key == tables::kMatlab && (i == 0 || ws[i - 1].key != tables::kMera);
}

// The word count of the filler phrase at `i`, or 0.
std::size_t filler_phrase_at(std::span<const words::Token> keys, std::size_t i) {
  for (std::string_view phrase : tables::kFillerPhrases)
    if (words::keys_match(keys, i, phrase)) return words::word_count(phrase);
  return 0;
}

// A comma-like mark spoken right after a word ending in a stop adds nothing and is skipped.
constexpr std::array<std::string_view, 5> kCommaLike = {",", ":", ";", "\u060C", "\u061B"};
constexpr std::array<std::string_view, 5> kStops = {".", "!", "?", "\u06D4", "\u061F"};

}  // namespace

// Returns a view into `word`. An empty word fails the fast path, passes the ASCII check and gets
// an empty view.
std::string_view edge_trimmed(std::string_view word) {
  // Most words begin and end with an ASCII letter or digit, whatever lies between.
  if (!word.empty() && is_ascii_alnum(word.front()) && is_ascii_alnum(word.back())) return word;
  if (std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // An ASCII word: its word characters are its letters and digits.
    const auto first = std::find_if(word.begin(), word.end(), is_ascii_alnum);
    if (first == word.end()) return word.substr(0, 0);
    const auto last = std::find_if(word.rbegin(), word.rend(), is_ascii_alnum);
    // `last.base()` points one past the last letter or digit, so the length covers both ends
    // inclusive.
    return word.substr(static_cast<std::size_t>(first - word.begin()),
                       static_cast<std::size_t>(last.base() - first));
  }
  // The first word character from the front, then the last from the back: the middle is
  // never decoded.
  std::size_t start = 0;
  while (true) {
    if (start == word.size()) return word.substr(0, 0);
    std::size_t i = start;
    if (is_word_char(unicode::next_scalar(word, i))) break;
    start = i;
  }
  std::size_t end = word.size();
  // Always ends: the front scan found a word character, so the back scan stops at it at the
  // latest.
  while (true) {
    const std::size_t from = unicode::scalar_start_before(word, end);
    std::size_t i = from;
    if (is_word_char(unicode::next_scalar(word, i))) break;
    end = from;
  }
  return word.substr(start, end - start);
}

namespace steps {

// Phrases are checked before single words, so a phrase that starts with a filler word is removed
// whole. Before anything is dropped, trailing commas are stripped from the words already kept.
std::vector<words::Token> remove_fillers(std::span<const words::Token> ws) {
  std::vector<words::Token> out;
  out.reserve(ws.size());
  std::size_t i = 0;
  while (i < ws.size()) {
    if (const std::size_t k = filler_phrase_at(ws, i)) {
      words::strip_trailing_commas(out);
      i += k;
    } else if (is_filler(ws, i)) {
      words::strip_trailing_commas(out);
      ++i;
    } else {
      out.push_back(ws[i++]);
    }
  }
  return out;
}

std::string remove_fillers(std::string_view text) {
  return words::join(remove_fillers(words::keyed(text, false).tokens));
}

// True only for a comma-like mark after a word ending in a stop, e.g. a spoken comma after "done."
// is dropped; a stop itself is never redundant.
bool redundant_after(std::span<const std::string_view> out, std::string_view mark) {
  if (!words::contains(kCommaLike, mark) || out.empty() || out.back().empty()) return false;
  for (std::string_view stop : kStops)
    if (out.back().ends_with(stop)) return true;
  return false;
}

bool redundant_after(std::span<const words::Token> out, std::string_view mark) {
  if (out.empty()) return false;
  const std::string_view last = out.back().text;
  return redundant_after(std::span<const std::string_view>(&last, 1), mark);
}

std::vector<words::Token> apply_spoken_punctuation(std::span<const words::Token> ws) {
  // Urdu phrases are matched on edge-trimmed text so attached punctuation does not block them;
  // English phrases are matched on keys.
  std::vector<std::string_view> trimmed;
  trimmed.reserve(ws.size());
  for (const words::Token& w : ws) trimmed.push_back(edge_trimmed(w.text));

  std::vector<words::Token> out;
  out.reserve(ws.size());
  // No mark holds a letter or a digit: its key is empty.
  auto emit = [&](std::string_view mark) {
    if (!redundant_after(out, mark)) out.push_back(words::Token{mark, {}});
  };
  // Each index is built once and kept for every later call.
  static const words::PhraseIndex urdu(tables::kUrduSpoken, [](const tables::Spoken& s) { return s.phrase; });
  static const words::PhraseIndex english(tables::kEnglishSpoken,
                                          [](const tables::Spoken& s) { return s.phrase; });
  std::size_t i = 0;
  while (i < ws.size()) {
    bool replaced = false;
    for (std::size_t at : urdu.starting_with(trimmed[i])) {
      const tables::Spoken& pair = tables::kUrduSpoken[at];
      if (!words::keys_match(trimmed, i, pair.phrase)) continue;
      const std::size_t k = words::word_count(pair.phrase);
      const bool after_ek = !out.empty() && edge_trimmed(out.back().text) == tables::kUrduGuardBefore;
      const bool before_verb = i + k < ws.size() && words::contains(tables::kUrduGuardVerbs, trimmed[i + k]);
      // A guarded phrase is skipped and the next candidate is tried; the English table is tried
      // only when no Urdu phrase was replaced.
      if (after_ek || before_verb) continue;  // spoken about, not dictated
      emit(pair.mark);
      i += k;
      replaced = true;
      break;
    }
    if (replaced) continue;
    for (std::size_t at : english.starting_with(ws[i].key)) {
      const tables::Spoken& pair = tables::kEnglishSpoken[at];
      if (!words::keys_match(ws, i, pair.phrase)) continue;
      const std::size_t k = words::word_count(pair.phrase);
      // If the previous kept word is an English guard, the phrase is kept as words.
      if (!out.empty() && words::contains(tables::kEnglishGuards, out.back().key)) continue;
      emit(pair.mark);
      i += k;
      replaced = true;
      break;
    }
    if (!replaced) out.push_back(ws[i++]);
  }
  return out;
}

std::string apply_spoken_punctuation(std::string_view text) {
  return words::join(apply_spoken_punctuation(words::keyed(text, false).tokens));
}

}  // namespace steps
}  // namespace orvane_core::rules
