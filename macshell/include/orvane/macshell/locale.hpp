#pragma once
// The system's preferred languages and region as BCP 47 tags, read from the user defaults
// on the calling thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::locale {

// "AppleLanguages" converted entry by entry, in order, empty results left out; empty when missing.
std::vector<std::string> ui_languages(platform::Platform& platform);
// "AppleLocale" converted; empty when missing.
std::string region(platform::Platform& platform);
// An Apple locale identifier ("en_US@rg=gbzzzz") as a BCP 47 tag ("en-GB"); empty when the
// identifier has no usable language subtag.
std::string bcp47_from_apple(std::string_view identifier);

// What a POSIX environment says in the user defaults' words: LANGUAGE ("ar:en_GB") gives the
// languages, else LANG does; LANG ("fr_FR.UTF-8") gives the region. "C" and "POSIX" say nothing.
struct PosixLocale {
  std::vector<std::string> languages;
  std::string region;
};
PosixLocale from_posix_environment(std::optional<std::string_view> lang,
                                   std::optional<std::string_view> language);

}  // namespace orvane_macshell::locale
