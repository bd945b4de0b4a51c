/*
 * core_word keeps only the alphanumeric scalars of a word, so "Café!" becomes "Café".
 */
#include <orvane/core/dictionary.hpp>

#include <orvane/core/unicode.hpp>

namespace orvane_core::dictionary {

std::string core_word(std::string_view word) {
  std::string out;
  for (char32_t c : unicode::decode(word))
    if (unicode::is_alphanumeric(c)) unicode::append(out, c);
  return out;
}

}  // namespace orvane_core::dictionary
