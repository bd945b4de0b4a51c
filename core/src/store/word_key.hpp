#pragma once
// The key the dictionary and the cleanup rules compare words by.

#include <string>
#include <string_view>

namespace orvane_core::dictionary {

// unicode::to_lower(core_word(word)), in one pass for ASCII and caseless words.
std::string word_key(std::string_view word);

}  // namespace orvane_core::dictionary
