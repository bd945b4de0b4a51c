// The cleanup entry point: the steps in their fixed order and the final fix-ups.

#include <orvane/core/rules.hpp>

#include <array>

#include <orvane/core/unicode.hpp>
#include <orvane/core/urdu_num.hpp>

#include "cleanup/rules/steps.hpp"
#include "cleanup/rules/words.hpp"

namespace orvane_core::rules {

namespace {

// Every run of two or more full stops becomes one space.
std::string collapse_dot_runs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '.') {
      out += text[i++];
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] == '.') ++j;
    if (j - i >= 2) {
      out += ' ';
    } else {
      out += '.';
    }
    i = j;
  }
  return out;
}

// One left-to-right pass replacing each `from` by `to`; the text itself when none is there.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

constexpr std::array<std::string_view, 10> kSpacedMarks = {",", ".",      "!",      "?",      ";",
                                                           ":", "\u06D4", "\u061F", "\u060C", "\u0964"};

bool mark_at(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  for (std::string_view mark : kSpacedMarks)
    if (rest.starts_with(mark)) return true;
  return false;
}

// No space before a mark, and each run of commas one comma, in one pass.
std::string tighten_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' && i + 1 < text.size() && mark_at(text, i + 1)) continue;
    if (c == ',' && !out.empty() && out.back() == ',') continue;
    out += c;
  }
  return out;
}

std::string fix_up(std::string text) {
  text = tighten_marks(text);
  text = replace_all(std::move(text), " \n", "\n");
  text = replace_all(std::move(text), "\n ", "\n");
  std::size_t junk = 0;
  while (junk < text.size() &&
         (text[junk] == ' ' || text[junk] == ',' || text[junk] == ':' || text[junk] == ';'))
    ++junk;
  return std::string(unicode::trim(std::string_view(text).substr(junk)));
}

bool is_ascii_white_space(char32_t c) {
  return c == '\t' || c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == ' ';
}

}  // namespace

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t word = std::string_view::npos;  // where the word being read starts
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const auto b = static_cast<unsigned char>(text[i]);
    bool space = false;
    if (b < 0x80) {
      space = b == ' ' || (b >= '\t' && b <= '\r');
      ++i;
    } else {
      space = unicode::is_white_space(unicode::next_scalar(text, i));
    }
    if (space && word != std::string_view::npos) {
      if (!out.empty()) out += ' ';
      out.append(text.substr(word, at - word));
      word = std::string_view::npos;
    } else if (!space && word == std::string_view::npos) {
      word = at;
    }
  }
  if (word != std::string_view::npos) {
    if (!out.empty()) out += ' ';
    out.append(text.substr(word));
  }
  return out;
}

namespace steps {

std::string capitalise_sentences(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  bool capitalise_next = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = unicode::next_scalar(text, i);
    if (capitalise_next && words::is_letter(c)) {
      for (char32_t u : unicode::upper_of(c)) unicode::append(out, u);
      capitalise_next = false;
      continue;
    }
    out.append(text.substr(at, i - at));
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
  return out;
}

}  // namespace steps

std::string apply(std::string_view input, const dictionary::Dictionary& dict, RuleSwitches switches) {
  std::string text = collapse_whitespace(input);
  if (text.empty()) return text;
  // Without a run of stops both passes would give the text back unchanged.
  if (text.find("..") != std::string::npos) text = collapse_whitespace(collapse_dot_runs(text));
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
