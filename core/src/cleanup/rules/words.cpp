#include "cleanup/rules/words.hpp"

namespace orvane_core::rules::words {

bool keys_match(std::span<const std::string> keys, std::size_t from, std::string_view phrase) {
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

void append_first_upper(std::string& out, char32_t c) {
  const std::u32string up = unicode::upper_of(c);
  unicode::append(out, up.empty() ? c : up.front());
}

void strip_trailing_commas(std::vector<std::string>& out) {
  if (out.empty()) return;
  std::string& w = out.back();
  constexpr std::string_view arabic_comma = "\u060C";
  while (true) {
    if (!w.empty() && w.back() == ',') {
      w.pop_back();
    } else if (w.ends_with(arabic_comma)) {
      w.resize(w.size() - arabic_comma.size());
    } else {
      return;
    }
  }
}

}  // namespace orvane_core::rules::words
