// Calendar words: self-corrections within one closed set, and their capitals.

#include <orvane/core/rules.hpp>

#include <vector>

#include "cleanup/rules/steps.hpp"
#include "cleanup/rules/tables.hpp"
#include "cleanup/rules/words.hpp"

namespace orvane_core::rules {

namespace {

// The closed sets, tried on every word: each in one look-up, all made once.
struct CalendarSets {
  words::WordSet weekdays{tables::kWeekdays};
  words::WordSet months{tables::kMonths};
  words::WordSet relative_days{tables::kRelativeDays};

  bool holds(std::string_view k) const {
    return weekdays.contains(k) || months.contains(k) || relative_days.contains(k);
  }
  // Whether `a` and `b` are two different words of one set.
  bool same_set(std::string_view a, std::string_view b) const {
    if (a == b) return false;
    auto both = [&](const words::WordSet& set) { return set.contains(a) && set.contains(b); };
    return both(weekdays) || both(months) || both(relative_days);
  }
};

const CalendarSets& calendar() {
  static const CalendarSets sets;
  return sets;
}

bool is_date_key(std::string_view k) {
  std::size_t digits = 0;
  while (digits < k.size() && k[digits] >= '0' && k[digits] <= '9') ++digits;
  if (digits == 0) return false;
  const std::string_view rest = k.substr(digits);
  return rest.empty() || rest == "st" || rest == "nd" || rest == "rd" || rest == "th";
}

// Past the chain of correction markers that starts at `p`; `p` itself when none.
std::size_t skip_markers(std::span<const words::Token> keys, std::size_t p) {
  while (true) {
    bool found = false;
    for (std::string_view m : tables::kCorrectionMarkers) {
      const std::size_t k = words::word_count(m);
      // A marker must be followed by at least one word.
      if (p + k < keys.size() && words::keys_match(keys, p, m)) {
        p += k;
        found = true;
        break;
      }
    }
    if (!found) return p;
  }
}

}  // namespace

bool same_closed_set(std::string_view a, std::string_view b) {
  return calendar().same_set(words::key(a), words::key(b));
}

bool is_date_number(std::string_view word) { return is_date_key(words::key(word)); }

namespace steps {

std::vector<words::Token> correct_closed_sets(std::span<const words::Token> ws) {
  const CalendarSets& sets = calendar();
  std::vector<words::Token> out;
  out.reserve(ws.size());
  std::size_t i = 0;
  while (i < ws.size()) {
    // Only a calendar word can be corrected; any other word stays without a look ahead.
    if (!sets.holds(ws[i].key)) {
      out.push_back(ws[i++]);
      continue;
    }
    const std::size_t b = skip_markers(ws, i + 1);
    if (b == i + 1) {
      out.push_back(ws[i++]);
    } else if (sets.same_set(ws[i].key, ws[b].key)) {
      i = b;  // the corrected word may itself be corrected again
    } else if (words::contains(tables::kBridgeWords, ws[b].key) && b + 1 < ws.size() &&
               sets.same_set(ws[i].key, ws[b + 1].key)) {
      i = b + 1;
    } else {
      out.push_back(ws[i++]);
    }
  }
  return out;
}

std::string correct_closed_sets(std::string_view text) {
  return words::join(correct_closed_sets(words::keyed(text, false).tokens));
}

std::string capitalise_word(std::string_view word) {
  std::string out;
  out.reserve(word.size() + 2);
  std::size_t i = 0;
  while (i < word.size()) {
    const std::size_t at = i;
    const char32_t c = unicode::next_scalar(word, i);
    if (words::is_letter(c)) {
      words::append_first_upper(out, c);
      out.append(word.substr(i));
      return out;
    }
    out.append(word.substr(at, i - at));
  }
  return out;
}

std::string capitalise_closed_sets(std::span<const words::Token> ws) {
  const CalendarSets& sets = calendar();
  std::string out;
  std::size_t size = 0;
  for (const words::Token& w : ws) size += w.text.size() + 1;
  out.reserve(size + 8);
  for (std::size_t i = 0; i < ws.size(); ++i) {
    if (i > 0) out += ' ';
    const std::string_view k = ws[i].key;
    bool capital = false;
    const bool month = sets.months.contains(k);
    if (month && words::contains(tables::kAmbiguousMonths, k)) {
      const bool after_context =
          i > 0 && (words::contains(tables::kDateContextWords, ws[i - 1].key) || is_date_key(ws[i - 1].key));
      const bool before_date = i + 1 < ws.size() && is_date_key(ws[i + 1].key);
      capital = after_context || before_date;
    } else {
      capital = month || sets.weekdays.contains(k);
    }
    if (capital) {
      out += capitalise_word(ws[i].text);
    } else {
      out += ws[i].text;
    }
  }
  return out;
}

std::string capitalise_closed_sets(std::string_view text) {
  return capitalise_closed_sets(words::keyed(text, true).tokens);
}

}  // namespace steps
}  // namespace orvane_core::rules
