/*
 * Looks up each supported language's row (code, English name, script) and converts languages to
 * and from codes, JSON and translated display names. It also counts the letters of a text by
 * script to pick a dominant one, and keeps a sorted, duplicate-free set of languages. Row lookup
 * casts the enum to an index, so kRows must list the languages in the enum's order.
 */
#include <orvane/core/language.hpp>

#include <orvane/core/i18n.hpp>
#include <orvane/core/unicode.hpp>

#include <algorithm>

#include <fmt/format.h>

namespace orvane_core::language {
namespace {

struct Row {
  std::string_view code;
  std::string_view name;
  Script script;
};

// Indexed by the numeric value of Language, so a new language needs a row at its matching position
// and a name at the same place in from_json's list.
constexpr std::array<Row, 7> kRows = {{
    {"en", "English", Script::Latin},
    {"es", "Spanish", Script::Latin},
    {"fr", "French", Script::Latin},
    {"ar", "Arabic", Script::Arabic},
    {"hi", "Hindi", Script::Devanagari},
    {"ur", "Urdu", Script::Arabic},
    {"bn", "Bengali", Script::Bengali},
}};

const Row& row(Language l) { return kRows[static_cast<std::size_t>(l)]; }

// ASCII letters pass without a look-up, and every other character below U+00AA fails without one,
// so only the rest reach the Unicode property table.
bool is_letter(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c < 0xAA) return false;
  return unicode::is_alphabetic(c);
}

}  // namespace

std::string_view code(Language l) { return row(l).code; }
std::string_view english_name(Language l) { return row(l).name; }
Script script(Language l) { return row(l).script; }

// Linear scan over kAll comparing exact, case-sensitive codes, so "EN" yields nullopt.
std::optional<Language> from_code(std::string_view c) {
  for (Language l : kAll)
    if (row(l).code == c) return l;
  return std::nullopt;
}

bool is_selectable(Language l) { return l != Language::Bengali; }

// Looks up "language.<code>", e.g. "language.ar" for Arabic, and falls back to the English name
// when there is no translation.
std::string ui_name(Language l) { return i18n::tr(fmt::format("language.{}", code(l)), english_name(l)); }

json::Dom to_json(Language l) { return std::string(english_name(l)); }

std::expected<Language, std::string> from_json(const json::Value& v) {
  // read_enum's index goes straight into kAll, so this list must follow kAll's order and match the
  // names in kRows.
  static constexpr std::array<std::string_view, 7> names = {"English", "Spanish", "French", "Arabic",
                                                            "Hindi",   "Urdu",    "Bengali"};
  auto i = json::read_enum(v, names);
  if (!i) return std::unexpected(i.error());
  return kAll[*i];
}

ScriptCounts ScriptCounts::of(std::string_view text) {
  ScriptCounts n;
  for (char32_t c : unicode::decode(text)) {
    if (!is_letter(c)) continue;
    // Only ASCII letters reach the c < 0x80 test. é (U+00E9) counts as Latin, while a letter in
    // none of the listed ranges, such as U+00AA, counts as other.
    if (c < 0x80 || (c >= 0xC0 && c <= 0x24F))
      ++n.latin;
    else if ((c >= 0x600 && c <= 0x6FF) || (c >= 0x750 && c <= 0x77F) || (c >= 0xFB50 && c <= 0xFDFF) ||
             (c >= 0xFE70 && c <= 0xFEFF))
      ++n.arabic;
    else if (c >= 0x980 && c <= 0x9FF)
      ++n.bengali;
    else if (c >= 0x900 && c <= 0x97F)
      ++n.devanagari;
    else
      ++n.other;
  }
  return n;
}

std::optional<Script> ScriptCounts::dominant() const {
  const std::array<std::pair<Script, std::uint64_t>, 4> order = {{{Script::Latin, latin},
                                                                  {Script::Arabic, arabic},
                                                                  {Script::Devanagari, devanagari},
                                                                  {Script::Bengali, bengali}}};
  std::optional<Script> best;
  std::uint64_t most = 0;
  for (const auto& [s, n] : order) {
    // The >= lets a later script win a tie, so 3 Latin and 3 Arabic letters give Arabic. A script
    // with zero letters never wins, and other letters are never compared, so a text with only
    // those yields nullopt.
    if (n > 0 && n >= most) {
      best = s;
      most = n;
    }
  }
  return best;
}

LanguageProfile LanguageProfile::create(std::vector<Language> languages) {
  // Sorting, then erasing adjacent duplicates, keeps languages_ ordered and unique whatever order
  // or repeats the caller passes.
  std::sort(languages.begin(), languages.end());
  languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
  LanguageProfile p;
  p.languages_ = std::move(languages);
  return p;
}

bool LanguageProfile::contains(Language l) const {
  return std::find(languages_.begin(), languages_.end(), l) != languages_.end();
}

std::vector<Script> LanguageProfile::scripts() const {
  std::vector<Script> out;
  for (Language l : languages_) out.push_back(script(l));
  // Several languages share a script (Arabic and Urdu), so duplicates are removed after sorting.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace orvane_core::language
