#pragma once
// The key the dictionary and the cleanup rules compare words by.

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane_core::dictionary {

// unicode::to_lower(core_word(word)), in one pass for ASCII and caseless words.
std::string word_key(std::string_view word);
// Appends word_key(word) to `out`, with no string of its own.
void append_word_key(std::string& out, std::string_view word);
// Whether word_key(word) is `word` itself: it holds only lower-case ASCII letters, digits
// and letters or digits of a caseless script. A key need not be made for such a word.
bool is_own_key(std::string_view word);

// The lengths and first bytes of a set of keys: most words of a text are told apart from a
// small set by these alone, with no hashing.
class KeySieve {
 public:
  void add(std::string_view key) {
    lengths_ |= length_bit(key);
    firsts_.set(first_byte(key));
  }
  // False when `key` is surely none of the added keys.
  bool may_hold(std::string_view key) const {
    return (lengths_ & length_bit(key)) != 0 && firsts_.test(first_byte(key));
  }

 private:
  static std::uint64_t length_bit(std::string_view k) {
    return std::uint64_t{1} << std::min<std::size_t>(k.size(), 63);  // all long keys share one bit
  }
  static unsigned char first_byte(std::string_view k) {
    return k.empty() ? 0 : static_cast<unsigned char>(k.front());
  }

  std::uint64_t lengths_ = 0;
  std::bitset<256> firsts_;
};

}  // namespace orvane_core::dictionary
