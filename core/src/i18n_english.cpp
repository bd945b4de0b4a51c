/*
 * English needs no translation: an empty table and unchanged text.
 */
#include <orvane/core/i18n.hpp>

namespace orvane_core::i18n {

std::span<const KeyText> english_table() { return {}; }

std::string pseudo_localize(std::string_view english) { return std::string(english); }

}  // namespace orvane_core::i18n
