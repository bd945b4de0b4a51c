// The cleanup entry point: the steps in their fixed order and the final fix-ups.

#include <orvane/core/rules.hpp>

#include <algorithm>
#include <array>

#include <orvane/core/unicode.hpp>
#include <orvane/core/urdu_num.hpp>

#include "cleanup/rules/steps.hpp"
#include "cleanup/rules/words.hpp"

namespace orvane_core::rules {

namespace {

// Every run of two or more full stops becomes one space, and the spaces are collapsed
// again. `text` is collapsed already: its only white space is single U+0020 between words.
std::string collapse_dot_runs(std::string_view text) {
  std::string out(text.size(), '\0');  // written in place: never longer than the text
  std::size_t n = 0;
  bool gap = false;  // a space is owed before the next byte written
  for (std::size_t i = 0; i < text.size();) {
    std::size_t stops = 0;
    while (i + stops < text.size() && text[i + stops] == '.') ++stops;
    if (stops >= 2 || text[i] == ' ') {
      gap = n > 0;
      i += std::max<std::size_t>(stops, 1);
      continue;
    }
    if (gap) out[n++] = ' ';
    gap = false;
    out[n++] = text[i++];
  }
  out.resize(n);
  return out;
}

constexpr std::array<std::string_view, 10> kSpacedMarks = {",", ".",      "!",      "?",      ";",
                                                           ":", "\u06D4", "\u061F", "\u060C", "\u0964"};

bool mark_at(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  for (std::string_view mark : kSpacedMarks)
    if (rest[0] == mark[0] && rest.starts_with(mark)) return true;
  return false;
}

// The fix-ups below only drop bytes, so each rewrites the text in place: the byte read is
// never behind the byte written.

// No space before a mark, and each run of commas one comma, in one pass.
void tighten_marks(std::string& text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' && i + 1 < text.size() && mark_at(text, i + 1)) continue;
    if (c == ',' && n > 0 && text[n - 1] == ',') continue;
    text[n++] = c;
  }
  text.resize(n);
}

// " \n" and then "\n " become "\n", as two left-to-right replacements would make them.
void tighten_line_feeds(std::string& text) {
  if (text.find('\n') == std::string::npos) return;
  std::size_t n = 0;
  char kept = 0;  // the last byte the first replacement keeps
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    const bool after_feed = kept == '\n';
    kept = c;
    if (c == ' ' && after_feed) continue;
    text[n++] = c;
  }
  text.resize(n);
}

std::string fix_up(std::string text) {
  tighten_marks(text);
  tighten_line_feeds(text);
  std::size_t junk = 0;
  while (junk < text.size() &&
         (text[junk] == ' ' || text[junk] == ',' || text[junk] == ':' || text[junk] == ';'))
    ++junk;
  const std::string_view kept = unicode::trim(std::string_view(text).substr(junk));
  const auto from = static_cast<std::size_t>(kept.data() - text.data());
  text.resize(from + kept.size());
  text.erase(0, from);
  return text;
}

// A byte after which the next letter may start a sentence.
bool ends_sentence_here(char c) { return c == '\n' || c == '!' || c == '?' || c == '.'; }

bool is_ascii_white_space(char32_t c) {
  return c == '\t' || c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == ' ';
}

}  // namespace

std::string collapse_whitespace(std::string_view text) {
  // Written in place: the result is never longer than the text.
  std::string out(text.size(), '\0');
  std::size_t n = 0;
  bool gap = false;  // a space is owed before the next byte written
  // Byte by byte: White_Space is found wherever it starts, and no word starts but after it.
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t space = unicode::white_space_length(text, i)) {
      gap = n > 0;
      i += space;
      continue;
    }
    if (gap) out[n++] = ' ';
    gap = false;
    out[n++] = text[i++];
  }
  out.resize(n);
  return out;
}

namespace steps {

std::string capitalise_sentences(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  std::size_t copied = 0;  // the text before this is in `out`
  bool capitalise_next = true;
  std::size_t i = 0;
  while (i < text.size()) {
    // Inside a sentence only a line feed or an ASCII mark matters: the bytes up to one are
    // copied undecoded.
    while (!capitalise_next && i < text.size() && !ends_sentence_here(text[i])) ++i;
    if (i == text.size()) break;
    const std::size_t at = i;
    char32_t c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
    } else {
      c = unicode::next_scalar(text, i);
    }
    if (capitalise_next && words::is_letter(c)) {
      out.append(text.substr(copied, at - copied));
      for (char32_t u : unicode::upper_of(c)) unicode::append(out, u);
      copied = i;
      capitalise_next = false;
      continue;
    }
    if (c == '\n' || c == '!' || c == '?') {
      capitalise_next = true;
    } else if (c == '.') {
      if (i < text.size()) {
        std::size_t j = i;
        const char32_t next = unicode::next_scalar(text, j);
        // "3.5" and "e.g" go on; an ASCII space, or the end, starts a sentence.
        capitalise_next = is_ascii_white_space(next) || unicode::is_white_space(next);
      } else {
        capitalise_next = true;
      }
    } else if (!unicode::is_white_space(c)) {
      capitalise_next = false;
    }
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace steps

std::string apply(std::string_view input, const dictionary::Dictionary& dict, RuleSwitches switches) {
  std::string text = collapse_whitespace(input);
  if (text.empty()) return text;
  // Without a run of stops the pass would give the text back unchanged.
  if (text.find("..") != std::string::npos) text = collapse_dot_runs(text);
  text = dict.apply(text);
  if (switches.format_times) {
    text = steps::format_times(text);
    text = urdu_num::format_urdu_numbers(text);
  }
  // From here the steps share one split of the text and its keys.
  const words::Keyed keyed = words::keyed(text, false);
  std::vector<words::Token> ws = keyed.tokens;
  // A step sees no emptied word, as if it split the joined text again; the capitals
  // below see them all.
  auto run = [&ws](auto step) {
    words::drop_empty(ws);
    ws = step(ws);
  };
  if (switches.format_times) run([](std::span<const words::Token> w) { return steps::correct_numbers(w); });
  run([](std::span<const words::Token> w) { return steps::correct_closed_sets(w); });
  if (switches.remove_fillers) run([](std::span<const words::Token> w) { return steps::remove_fillers(w); });
  if (switches.spoken_punctuation)
    run([](std::span<const words::Token> w) { return steps::apply_spoken_punctuation(w); });
  text = steps::capitalise_closed_sets(std::span<const words::Token>(ws));
  return steps::capitalise_sentences(fix_up(std::move(text)));
}

}  // namespace orvane_core::rules
