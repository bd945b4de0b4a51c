#include "cleanup/rules/words.hpp"

namespace orvane_core::rules::words {

namespace {

std::string_view key_of(std::string_view k) { return k; }
std::string_view key_of(const Token& t) { return t.key; }

template <typename Key>
bool match(std::span<const Key> keys, std::size_t from, std::string_view phrase) {
  // Most tries fail on the first byte; the phrase is walked only past it.
  if (from >= keys.size()) return false;
  if (const std::string_view first = key_of(keys[from]); !phrase.empty())
    if (first.empty() ? phrase[0] != ' ' : first[0] != phrase[0]) return false;
  // Walk the phrase one word at a time so no joined string is built.
  std::size_t at = from;
  while (true) {
    if (at >= keys.size()) return false;
    const std::size_t space = phrase.find(' ');
    const std::string_view head = phrase.substr(0, space);
    if (key_of(keys[at]) != head) return false;
    if (space == std::string_view::npos) return true;
    phrase.remove_prefix(space + 1);
    ++at;
  }
}

template <typename Word>
void strip_commas(std::vector<Word>& out) {
  if (out.empty()) return;
  auto& w = out.back();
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

void strip_commas(std::vector<Token>& out) {
  // Commas are no letters: the key stays as it was.
  if (out.empty()) return;
  std::vector<std::string_view> last{out.back().text};
  strip_commas(last);
  out.back().text = last.front();
}

}  // namespace

Keyed keyed(std::string_view text, bool keep_empty) {
  Keyed k;
  k.keys.reserve(text.size());
  // Sized once: grown word by word, a long text's copies would cost more than the split.
  const auto words = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
  k.tokens.reserve(words);
  std::vector<std::size_t> ends;  // of each key in k.keys; npos for a word that is its own key
  ends.reserve(words);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ' ') continue;
    if (keep_empty || i > start) {
      const std::string_view word = text.substr(start, i - start);
      k.tokens.push_back(Token{word, {}});
      if (dictionary::is_own_key(word)) {
        ends.push_back(std::string::npos);
      } else {
        dictionary::append_word_key(k.keys, word);
        ends.push_back(k.keys.size());
      }
    }
    start = i + 1;
  }
  // The keys are viewed only now that their buffer no longer grows.
  std::size_t from = 0;
  for (std::size_t t = 0; t < k.tokens.size(); ++t) {
    if (ends[t] == std::string::npos) {
      k.tokens[t].key = k.tokens[t].text;
      continue;
    }
    k.tokens[t].key = std::string_view(k.keys).substr(from, ends[t] - from);
    from = ends[t];
  }
  return k;
}

void drop_empty(std::vector<Token>& tokens) {
  std::erase_if(tokens, [](const Token& t) { return t.text.empty(); });
}

bool keys_match(std::span<const std::string> keys, std::size_t from, std::string_view phrase) {
  return match(keys, from, phrase);
}

bool keys_match(std::span<const std::string_view> keys, std::size_t from, std::string_view phrase) {
  return match(keys, from, phrase);
}

bool keys_match(std::span<const Token> keys, std::size_t from, std::string_view phrase) {
  return match(keys, from, phrase);
}

void append_first_upper(std::string& out, char32_t c) {
  const std::u32string up = unicode::upper_of(c);
  unicode::append(out, up.empty() ? c : up.front());
}

void strip_trailing_commas(std::vector<std::string>& out) { strip_commas(out); }
void strip_trailing_commas(std::vector<std::string_view>& out) { strip_commas(out); }
void strip_trailing_commas(std::vector<Token>& out) { strip_commas(out); }

}  // namespace orvane_core::rules::words
