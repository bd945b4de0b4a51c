#include "cleanup/rules/words.hpp"

namespace orvane_core::rules::words {

namespace {

template <typename Key>
bool match(std::span<const Key> keys, std::size_t from, std::string_view phrase) {
  // Most tries fail on the first byte; the phrase is walked only past it.
  if (from >= keys.size()) return false;
  if (const std::string_view first = keys[from]; !phrase.empty())
    if (first.empty() ? phrase[0] != ' ' : first[0] != phrase[0]) return false;
  // Walk the phrase one word at a time so no joined string is built.
  std::size_t at = from;
  while (true) {
    if (at >= keys.size()) return false;
    const std::size_t space = phrase.find(' ');
    const std::string_view head = phrase.substr(0, space);
    if (keys[at] != head) return false;
    if (space == std::string_view::npos) return true;
    phrase.remove_prefix(space + 1);
    ++at;
  }
}

template <typename Word>
void strip_commas(std::vector<Word>& out) {
  if (out.empty()) return;
  Word& w = out.back();
  constexpr std::string_view arabic_comma = "\u060C";
  while (true) {
    if (!w.empty() && w.back() == ',') {
      w = Word(std::string_view(w).substr(0, w.size() - 1));
    } else if (w.ends_with(arabic_comma)) {
      w = Word(std::string_view(w).substr(0, w.size() - arabic_comma.size()));
    } else {
      return;
    }
  }
}

}  // namespace

bool keys_match(std::span<const std::string> keys, std::size_t from, std::string_view phrase) {
  return match(keys, from, phrase);
}

bool keys_match(std::span<const std::string_view> keys, std::size_t from, std::string_view phrase) {
  return match(keys, from, phrase);
}

void append_first_upper(std::string& out, char32_t c) {
  const std::u32string up = unicode::upper_of(c);
  unicode::append(out, up.empty() ? c : up.front());
}

void strip_trailing_commas(std::vector<std::string>& out) { strip_commas(out); }
void strip_trailing_commas(std::vector<std::string_view>& out) { strip_commas(out); }

}  // namespace orvane_core::rules::words
