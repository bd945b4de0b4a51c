#pragma once
// Word helpers shared by the rule steps.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <orvane/core/dictionary.hpp>
#include <orvane/core/unicode.hpp>

#include "store/word_key.hpp"

namespace orvane_core::rules::words {

// The word's letters and digits, lower-cased: the form the tables compare.
inline std::string key(std::string_view word) { return dictionary::word_key(word); }

template <typename Table>
bool contains(const Table& table, std::string_view s) {
  return std::find(table.begin(), table.end(), s) != table.end();
}

// Number of words in a phrase of the tables.
inline std::size_t word_count(std::string_view phrase) {
  return 1 + static_cast<std::size_t>(std::count(phrase.begin(), phrase.end(), ' '));
}

// A letter as the capitals and the script test see it: an ASCII letter, or
// from U+00AA on a character with the Alphabetic property.
inline bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c >= 0xAA && unicode::is_alphabetic(c);
}

// A word of the text with its key; both view buffers owned by whoever split the text.
struct Token {
  std::string_view text;
  std::string_view key;
};

// The words of a text split at spaces, each keyed once for every step that reads them.
struct Keyed {
  std::string keys;  // every key but those that are their word, back to back; keys view it or the text
  std::vector<Token> tokens;
};

// `text` split at spaces with its keys; empty words kept only when `keep_empty`.
Keyed keyed(std::string_view text, bool keep_empty);

// Drops the empty words, as splitting the joined text again would.
void drop_empty(std::vector<Token>& tokens);

// Whether the keys of `k` words from `from` read `phrase`; false when fewer remain.
bool keys_match(std::span<const std::string> keys, std::size_t from, std::string_view phrase);
bool keys_match(std::span<const std::string_view> keys, std::size_t from, std::string_view phrase);
bool keys_match(std::span<const Token> keys, std::size_t from, std::string_view phrase);

// A table's words, for a membership test per word in one look-up instead of a scan.
class WordSet {
 public:
  template <typename Table>
  explicit WordSet(const Table& table) : words_(table.begin(), table.end()) {
    for (std::string_view w : table) sieve_.add(w);
  }
  bool contains(std::string_view word) const { return sieve_.may_hold(word) && words_.contains(word); }

 private:
  dictionary::KeySieve sieve_;
  std::unordered_set<std::string_view> words_;  // views into the static table
};

// The entries of a phrase table by their first word, each list in table order:
// a word tries only the phrases that can start with it.
class PhraseIndex {
 public:
  template <typename Table, typename PhraseOf>
  PhraseIndex(const Table& table, PhraseOf phrase_of) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::string_view phrase = phrase_of(table[i]);
      const std::string_view first = phrase.substr(0, phrase.find(' '));
      sieve_.add(first);
      by_first_[first].push_back(i);
    }
  }
  // Positions in the table of the phrases whose first word is `word`.
  std::span<const std::size_t> starting_with(std::string_view word) const {
    if (!sieve_.may_hold(word)) return {};
    const auto it = by_first_.find(word);
    if (it == by_first_.end()) return {};
    return it->second;
  }

 private:
  dictionary::KeySieve sieve_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_first_;  // views into the static table
};

// Upper-cases the first character of `c`'s full upper-case mapping into `out`.
void append_first_upper(std::string& out, char32_t c);

inline std::string_view text_of(std::string_view s) { return s; }
inline std::string_view text_of(const Token& t) { return t.text; }

// `pieces` joined with single spaces.
template <typename Range>
std::string join(const Range& pieces) {
  std::string out;
  std::size_t size = 0;
  for (const auto& p : pieces) size += text_of(p).size() + 1;
  out.reserve(size);
  bool first = true;
  for (const auto& p : pieces) {
    if (!first) out += ' ';
    out += text_of(p);
    first = false;
  }
  return out;
}

// The keys of all words, one per word.
template <typename Range>
std::vector<std::string> keys_of(const Range& ws) {
  std::vector<std::string> out;
  out.reserve(ws.size());
  for (const auto& w : ws) out.push_back(key(w));
  return out;
}

// Removes every trailing "," and "،" from the last word of `out`, if any.
void strip_trailing_commas(std::vector<std::string>& out);
void strip_trailing_commas(std::vector<std::string_view>& out);
void strip_trailing_commas(std::vector<Token>& out);

}  // namespace orvane_core::rules::words
