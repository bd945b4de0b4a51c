/*
 * Turns POSIX locale variables and Apple locale identifiers into hyphen-joined tags.
 * from_posix_environment reads LANGUAGE's colon list and LANG. bcp47_from_apple splits an
 * identifier on '_' and '-', applies a region from an "rg=" keyword after '@' and joins the parts
 * with '-'. ui_languages and region read the AppleLanguages and AppleLocale user defaults through
 * the platform, pass them through bcp47_from_apple and drop entries that give an empty tag.
 */
#include "orvane/macshell/locale.hpp"

#include <optional>

#include "orvane/core/unicode.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::locale {

namespace {

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool all_ascii_letters(std::string_view s) {
  for (char c : s)
    if (!ascii_letter(c)) return false;
  return true;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The region of the first "rg=" keyword; only that one counts, and a bad value gives none.
std::optional<std::string> region_keyword(std::string_view keywords) {
  // Example: "ca=x;rg=gbzzzz" skips "ca=x", then returns "GB" from the first two letters; "rg=1x"
  // returns nullopt at once without looking at later keywords.
  while (true) {
    const auto semi = keywords.find(';');
    const auto keyword = keywords.substr(0, semi);
    if (keyword.size() > 2 && keyword.starts_with("rg=")) {
      const auto value = keyword.substr(3);
      if (value.size() >= 2 && ascii_letter(value[0]) && ascii_letter(value[1]))
        return std::string{ascii_upper(value[0]), ascii_upper(value[1])};
      return std::nullopt;
    }
    if (semi == std::string_view::npos) return std::nullopt;
    keywords.remove_prefix(semi + 1);
  }
}

// "en_US.UTF-8@euro" -> "en_US"; "C" and "POSIX" carry no language.
std::string posix_locale_base(std::string_view value) {
  // Cuts at the first '.' or '@', whichever comes first; npos keeps the whole value.
  const auto cut = value.find_first_of(".@");
  std::string base(value.substr(0, cut));
  if (base == "C" || base == "POSIX") return {};
  return base;
}

}  // namespace

// Example: LANGUAGE "fr_FR:C::de" gives languages {"fr_FR","de"}, because "C" and the empty piece
// are dropped. LANG "en_US.UTF-8" gives region "en_US", the whole base and not only a country. If
// no language survives, that region becomes the only language.
PosixLocale from_posix_environment(std::optional<std::string_view> lang,
                                   std::optional<std::string_view> language) {
  PosixLocale out;
  std::string_view rest = language.value_or(std::string_view{});
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (auto piece = posix_locale_base(rest.substr(0, colon)); !piece.empty())
      out.languages.push_back(std::move(piece));
    // Without another colon the loop ends after this piece.
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  if (lang) out.region = posix_locale_base(*lang);
  if (out.languages.empty() && !out.region.empty()) out.languages.push_back(out.region);
  return out;
}

std::string bcp47_from_apple(std::string_view identifier) {
  const auto at = identifier.find('@');
  const auto base = orvane_core::unicode::trim(identifier.substr(0, at));

  std::vector<std::string> subtags;
  std::size_t start = 0;
  // i runs up to base.size() inclusive so the last subtag is closed; doubled separators make empty
  // runs, which are skipped, e.g. "zh__Hant_TW" gives {"zh","Hant","TW"}.
  for (std::size_t i = 0; i <= base.size(); ++i) {
    if (i == base.size() || base[i] == '_' || base[i] == '-') {
      if (i > start) subtags.emplace_back(base.substr(start, i - start));
      start = i + 1;
    }
  }
  // The first subtag must be all letters, otherwise the empty string is returned, which every
  // caller here treats as no tag.
  if (subtags.empty() || !all_ascii_letters(subtags.front())) return {};

  if (at != std::string_view::npos) {
    if (auto region = region_keyword(identifier.substr(at + 1))) {
      bool replaced = false;
      // Replaces the first two-letter subtag after the language, so "en_US@rg=gbzzzz" gives
      // "en-GB". With no such subtag the region is appended: "zh_Hant@rg=twzzzz" gives
      // "zh-Hant-TW".
      for (std::size_t i = 1; i < subtags.size(); ++i) {
        if (subtags[i].size() == 2 && all_ascii_letters(subtags[i])) {
          subtags[i] = *region;
          replaced = true;
          break;
        }
      }
      if (!replaced) subtags.push_back(*region);
    }
  }

  std::string tag = subtags.front();
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    tag += '-';
    tag += subtags[i];
  }
  return tag;
}

std::vector<std::string> ui_languages(platform::Platform& platform) {
  std::vector<std::string> out;
  const auto entries = platform.user_defaults().string_array("AppleLanguages");
  // An absent array gives an empty list rather than an error.
  if (!entries) return out;
  for (const auto& entry : *entries)
    if (auto tag = bcp47_from_apple(entry); !tag.empty()) out.push_back(std::move(tag));
  return out;
}

std::string region(platform::Platform& platform) {
  const auto value = platform.user_defaults().string_value("AppleLocale");
  return value ? bcp47_from_apple(*value) : std::string{};
}

}  // namespace orvane_macshell::locale
