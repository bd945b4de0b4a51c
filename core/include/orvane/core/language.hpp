#pragma once
// Dictation languages, their scripts, and letter counts per script.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/core/json.hpp>

namespace orvane_core::language {

// Fixed order: the sort order of a profile and the row order of the accuracy table.
enum class Language : std::uint8_t { English, Spanish, French, Arabic, Hindi, Urdu, Bengali };
inline constexpr std::array<Language, 7> kAll = {Language::English, Language::Spanish, Language::French,
                                                 Language::Arabic,  Language::Hindi,   Language::Urdu,
                                                 Language::Bengali};

// Fixed order: the sort order of profile scripts and the tie order of `dominant`.
enum class Script : std::uint8_t { Latin, Arabic, Devanagari, Bengali };

// Two-letter code: "en", "es", "fr", "ar", "hi", "ur", "bn".
std::string_view code(Language l);
// English name: "English", ... "Bengali".
std::string_view english_name(Language l);
Script script(Language l);
// The language whose code equals `c` byte for byte.
std::optional<Language> from_code(std::string_view c);
// True for every language but Bengali.
bool is_selectable(Language l);
// The name in the active interface language (key "language.{code}").
std::string ui_name(Language l);

// JSON form: the English name; also {"Name": null}. Fails with "... expected string or map".
json::Dom to_json(Language l);
std::expected<Language, std::string> from_json(const json::Value& v);

// Letters per script; only letters are counted.
struct ScriptCounts {
  std::uint64_t latin = 0;
  std::uint64_t arabic = 0;
  std::uint64_t devanagari = 0;
  std::uint64_t bengali = 0;
  std::uint64_t other = 0;

  static ScriptCounts of(std::string_view text);
  // The script with most letters (later script wins a tie); none when all four are zero.
  std::optional<Script> dominant() const;
  bool operator==(const ScriptCounts&) const = default;
};

// Languages sorted by enumeration order, without duplicates.
class LanguageProfile {
 public:
  LanguageProfile() = default;
  static LanguageProfile create(std::vector<Language> languages);
  const std::vector<Language>& languages() const { return languages_; }
  bool contains(Language l) const;
  // Scripts of the languages, sorted and without duplicates.
  std::vector<Script> scripts() const;
  bool operator==(const LanguageProfile&) const = default;

 private:
  std::vector<Language> languages_;
};

}  // namespace orvane_core::language

namespace orvane_core {
using language::Language;
using language::LanguageProfile;
using language::Script;
using language::ScriptCounts;
}  // namespace orvane_core
