#pragma once
// The personal dictionary: canonical spellings with the variants heard for them.

#include <string>
#include <string_view>

namespace orvane_core::dictionary {

// The word's Alphabetic and Nd/Nl/No characters, in order, case unchanged.
// A word key is `core_word` followed by full lower-casing (unicode::to_lower).
std::string core_word(std::string_view word);

}  // namespace orvane_core::dictionary
