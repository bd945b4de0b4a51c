#pragma once
// Native interface strings: one process-wide active catalog, lookups by dotted
// key with the English text from the call site as the fallback. Any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane_core::i18n {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The interface code to use ("en", "ar", "es", "fr" or "qps") for the requested
// code and the system's preferred languages (BCP-47 tags, in order). Pure.
std::string resolve(std::string_view requested, std::span<const std::string> system_languages);
// Resolves, makes that catalog active and returns the code now active
// ("en" when the catalog does not parse).
std::string set_language(std::string_view requested, std::span<const std::string> system_languages);

// The key's text in the active catalog, else `english`.
std::string tr(std::string_view key, std::string_view english);
// `text` with "{name}" placeholders replaced by the first pair of that name.
std::string fill(std::string_view text, const Pairs& pairs);
// `fill` of `tr`.
std::string trf(std::string_view key, std::string_view english, const Pairs& pairs);
// The plural text of `key` for `n` ("{key}.{category}", then "{key}.other"), then `fill`.
std::string trn(std::string_view key, std::uint64_t n, std::string_view english_one,
                std::string_view english_other, const Pairs& pairs);
// The plural category of `n` for an interface code.
std::string_view plural_category(std::string_view code, std::uint64_t n);

// The active code, "en" when none is set.
std::string active();
// True exactly when the active code is "ar".
bool rtl();

// Every interface key with its English text; the plural key appears as its
// ".one" and ".other" entries. The call sites, the pseudo-locale and the
// catalog checks all read this one table.
struct KeyText {
  std::string_view key;
  std::string_view english;
};
std::span<const KeyText> english_table();
// The English text of `key` from the table (empty when unknown).
std::string_view english(std::string_view key);
// The pseudo-locale form of an English text: look-alike accented letters,
// "[!! " ... " ···· !!]", placeholders unchanged.
std::string pseudo_localize(std::string_view english);
// The compiled-in catalog text of "ar", "es", "fr" or "qps" (empty otherwise).
std::string catalog_text(std::string_view code);

}  // namespace orvane_core::i18n
