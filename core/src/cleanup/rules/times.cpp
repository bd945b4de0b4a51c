// Clock times in a time context, and spoken corrections between two numbers.

#include <orvane/core/rules.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include "cleanup/rules/steps.hpp"
#include "cleanup/rules/tables.hpp"
#include "cleanup/rules/words.hpp"

namespace orvane_core::rules {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

unsigned value_of(std::string_view digits) {
  unsigned v = 0;
  for (char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

std::string time_text(std::string_view h, std::string_view m, std::string_view suffix) {
  std::string out;
  out.reserve(h.size() + 1 + m.size() + suffix.size());
  out.append(h).append(1, ':').append(m).append(suffix);
  return out;
}

// The word as a clock time, or none. `sep` is "." or "/".
std::optional<std::string> as_time(std::string_view word, char sep) {
  // With the separator, the hour is one or two digits up to 23 and the minutes exactly two digits
  // up to 59, with any suffix kept: "5.30pm" with '.' gives "5:30pm".
  if (const std::size_t at = word.find(sep); at != std::string_view::npos) {
    const std::string_view h = word.substr(0, at);
    const auto [m, suffix] = split_digits_suffix(word.substr(at + 1));
    if (!h.empty() && h.size() <= 2 && all_digits(h) && value_of(h) <= 23 && m.size() == 2 &&
        value_of(m) <= 59)
      return time_text(h, m, suffix);
  }
  // Otherwise the last two of three or four leading digits are the minutes: "530" gives "5:30" and
  // "1245" gives "12:45", but "960" fails on 60.
  const auto [digits, suffix] = split_digits_suffix(word);
  if (digits.size() == 3 || digits.size() == 4) {
    const std::string_view h = digits.substr(0, digits.size() - 2);
    const std::string_view m = digits.substr(digits.size() - 2);
    if (value_of(m) <= 59 && value_of(h) <= 23) return time_text(h, m, suffix);
  }
  return std::nullopt;
}

bool is_day_half(std::string_view word) { return words::contains(tables::kDayHalves, words::key(word)); }

// The separator `word` may use between the words around it (none at an end of the text),
// or none when no time is meant here.
std::optional<char> time_separator(std::string_view word, std::optional<std::string_view> prev,
                                   std::optional<std::string_view> next) {
  // A word with no neighbours is never a time.
  if (!prev && !next) return std::nullopt;
  const char slash_or_dot = word.find('/') != std::string_view::npos ? '/' : '.';
  const bool day_half_next = next && is_day_half(*next);
  // At the start of the text, only a following "am" or "pm" makes a time.
  if (!prev) return day_half_next ? std::optional<char>(slash_or_dot) : std::nullopt;
  const std::string prev_key = words::key(*prev);
  // "am"/"pm" after the word or "at" before it accepts a slash. Other context words accept only
  // the dot, so "by 530" gives "5:30" while "by 5/30" stays as it is.
  if (day_half_next || prev_key == "at") return slash_or_dot;
  if (words::contains(tables::kTimeContextWords, prev_key)) return '.';
  return std::nullopt;
}

// Non-digits at both ends are trimmed, and only digits, ',', '.' and ':' may remain: "(5)" and
// "5pm" are numbers, "a5b6" is not.
bool is_numeric_word(std::string_view w) {
  std::size_t a = 0;
  std::size_t b = w.size();
  while (a < b && !is_digit(w[a])) ++a;
  while (b > a && !is_digit(w[b - 1])) --b;
  if (a == b) return false;
  for (char c : w.substr(a, b - a))
    if (!is_digit(c) && c != ',' && c != '.' && c != ':') return false;
  return true;
}

// The first numeric marker, in table order, at `s`; its word count or 0.
std::size_t numeric_marker_at(std::span<const words::Token> keys, std::size_t s) {
  // Built once, on the first call.
  static const words::PhraseIndex markers(tables::kNumericMarkers, [](std::string_view m) { return m; });
  if (s >= keys.size()) return 0;
  // The first match in table order wins, so a longer marker listed before a shorter one it begins
  // with is taken whole.
  for (std::size_t at : markers.starting_with(keys[s].key))
    if (words::keys_match(keys, s, tables::kNumericMarkers[at]))
      return words::word_count(tables::kNumericMarkers[at]);
  return 0;
}

// The position of the new number that corrects the number at `i`, or none.
std::optional<std::size_t> correction_at(std::span<const words::Token> ws, std::size_t i,
                                         std::size_t& kept_from) {
  // Up to two unit words may stand between the old number and the marker (g), and up to two words
  // between the marker and the new number (d). For "5 km <marker> 6 km": g=1, marker at 2, e=3,
  // j=3, and "km" agrees.
  for (std::size_t g = 0; g <= 2; ++g) {
    const std::size_t s = i + 1 + g;
    if (s >= ws.size()) break;
    const std::size_t k = numeric_marker_at(ws, s);
    if (k == 0) continue;
    const std::size_t e = s + k;
    for (std::size_t d = 0; d <= 2; ++d) {
      const std::size_t j = e + d;
      if (j >= ws.size() || !is_numeric_word(ws[j].text)) continue;
      bool units_agree = true;
      // Each word between the old number and the marker must come back with the same key right
      // after the new number; an empty key never agrees.
      for (std::size_t t = 0; t < g && units_agree; ++t) {
        units_agree =
            j + 1 + t < ws.size() && !ws[i + 1 + t].key.empty() && ws[i + 1 + t].key == ws[j + 1 + t].key;
      }
      if (units_agree) {
        // The words from the marker's end up to the new number are kept.
        kept_from = e;
        return j;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Leading ASCII digits and the rest: "30pm" gives {"30", "pm"}, and a word with no leading digit
// gives empty digits.
std::pair<std::string_view, std::string_view> split_digits_suffix(std::string_view word) {
  std::size_t n = 0;
  while (n < word.size() && is_digit(word[n])) ++n;
  return {word.substr(0, n), word.substr(n)};
}

namespace steps {

std::string format_times(std::string_view text) {
  std::string out;
  std::size_t copied = 0;  // the text before this is in `out` or, while it is empty, unchanged
  // Word by word at single spaces, empty words too; a clock time starts with a digit, and
  // other words need no look at their neighbours.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t space = text.find(' ', start);
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    // A word starting with a space (from doubled spaces) or a non-digit is skipped.
    if (is_digit(text[start])) {
      const std::string_view word = text.substr(start, end - start);
      std::optional<std::string_view> prev;
      if (start > 0) {
        // The previous word runs from the space before it, found by searching back from start - 2;
        // for "at 5.30" that search fails, so prev is "at".
        const std::size_t before = start >= 2 ? text.rfind(' ', start - 2) : std::string_view::npos;
        const std::size_t from = before == std::string_view::npos ? 0 : before + 1;
        prev = text.substr(from, start - 1 - from);
      }
      std::optional<std::string_view> next;
      if (space != std::string_view::npos) {
        const std::size_t after = text.find(' ', space + 1);
        next = text.substr(space + 1,
                           after == std::string_view::npos ? std::string_view::npos : after - space - 1);
      }
      if (const auto sep = time_separator(word, prev, next)) {
        if (const std::optional<std::string> time = as_time(word, *sep)) {
          // A replaced word is never empty, so `copied` stays 0 only when nothing was replaced.
          if (out.empty()) out.reserve(text.size() + 8);
          out.append(text.substr(copied, start - copied));
          out += *time;
          copied = end;
        }
      }
    }
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::vector<words::Token> correct_numbers(std::span<const words::Token> ws) {
  const auto numeric = [](const words::Token& t) { return is_numeric_word(t.text); };
  // Only a number starts a correction.
  if (std::none_of(ws.begin(), ws.end(), numeric)) return {ws.begin(), ws.end()};
  std::vector<words::Token> out;
  out.reserve(ws.size());
  std::size_t i = 0;
  while (i < ws.size()) {
    std::size_t kept_from = 0;
    // A new number is not tried again as the start of another correction, because `i` moves past
    // it.
    const std::optional<std::size_t> j = numeric(ws[i]) ? correction_at(ws, i, kept_from) : std::nullopt;
    if (!j) {
      out.push_back(ws[i++]);
      continue;
    }
    // The old number, its unit words and the marker are dropped, and the word before them loses
    // its trailing commas, which may leave it empty.
    words::strip_trailing_commas(out);
    for (std::size_t k = kept_from; k <= *j; ++k) out.push_back(ws[k]);
    i = *j + 1;
  }
  return out;
}

std::string correct_numbers(std::string_view text) {
  // Empty words are not kept, so doubled spaces come back single.
  return words::join(correct_numbers(words::keyed(text, false).tokens));
}

}  // namespace steps
}  // namespace orvane_core::rules
