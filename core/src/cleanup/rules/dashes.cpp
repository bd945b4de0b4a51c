// Repairs of the final text: pause dashes, and punctuation of a foreign script.

#include <orvane/core/rules.hpp>

#include <orvane/core/unicode.hpp>

#include "cleanup/rules/words.hpp"

namespace orvane_core::rules {

namespace {

// En dash, em dash and horizontal bar, the dashes used for a pause.
bool is_dash(char32_t c) { return c == 0x2013 || c == 0x2014 || c == 0x2015; }

// The Arabic, Arabic Supplement and both Arabic Presentation Forms blocks.
bool is_arabic_script(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0xFB50 && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF);
}

// After one of these marks a pause dash becomes a bare space, not a second mark.
bool needs_no_comma(char32_t c) {
  switch (c) {
    case U'!':
    case U',':
    case U'.':
    case U':':
    case U';':
    case U'?':
    case U'\u060C':
    case U'\u061F':
    case U'\u06D4': return true;
    default: return false;
  }
}

// The last scalar of a non-empty valid text.
char32_t last_scalar(std::string_view s) {
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, then decodes forward
  // from there; an empty `s` would underflow.
  std::size_t at = s.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  std::size_t i = at;
  return unicode::next_scalar(s, i);
}

// Lets both repairs return an unchanged copy without walking and rebuilding the text.
bool has_any_scalar(std::string_view text, bool (*pred)(char32_t)) {
  for (std::size_t i = 0; i < text.size();)
    if (pred(unicode::next_scalar(text, i))) return true;
  return false;
}

enum class Script { None, Latin, Arabic, Devanagari, Bengali };

// ASCII and U+00C0–U+024F count as Latin; a letter outside every listed range keeps the current
// script, so a CJK letter leaves the script as it was.
Script script_after(Script current, char32_t letter) {
  if (letter < 0x80 || (letter >= 0xC0 && letter <= 0x24F)) return Script::Latin;
  if (is_arabic_script(letter)) return Script::Arabic;
  if (letter >= 0x0900 && letter <= 0x097F) return Script::Devanagari;
  if (letter >= 0x0980 && letter <= 0x09FF) return Script::Bengali;
  return current;
}

bool is_foreign_mark(char32_t c) {
  switch (c) {
    case 0x3001:
    case 0x3002:
    case 0xFF01:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F: return true;
    default: return false;
  }
}

// Only the full stop has a Devanagari form, the danda; Latin, Bengali and None all get the ASCII
// mark.
std::string_view native_mark(char32_t foreign, Script s) {
  const bool arabic = s == Script::Arabic;
  const bool devanagari = s == Script::Devanagari;
  switch (foreign) {
    case 0x3001:
    case 0xFF0C: return arabic ? "\u060C" : ",";
    case 0x3002:
    case 0xFF0E: return arabic ? "\u06D4" : devanagari ? "\u0964" : ".";
    case 0xFF01: return "!";
    case 0xFF1A: return ":";
    case 0xFF1B: return arabic ? "\u061B" : ";";
    // Reached only for U+FF1F, since callers pass only marks accepted by is_foreign_mark.
    default: return arabic ? "\u061F" : "?";  // U+FF1F
  }
}

}  // namespace

std::string replace_typographic_dashes(std::string_view text) {
  if (!has_any_scalar(text, is_dash)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = unicode::next_scalar(text, i);
    if (!is_dash(c)) {
      out.append(text.substr(at, i - at));
      continue;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Swallow the whole run of dashes and spaces.
    while (i < text.size()) {
      std::size_t j = i;
      const char32_t d = unicode::next_scalar(text, j);
      if (!is_dash(d) && d != U' ') break;
      i = j;
    }
    // A dash at the very start or end is dropped with nothing in its place, and any spaces before
    // it are already gone.
    if (out.empty() || i == text.size()) continue;
    const char32_t before = last_scalar(out);
    if (needs_no_comma(before)) {
      out += ' ';
    } else if (is_arabic_script(before)) {
      out += "\u060C ";
    } else {
      out += ", ";
    }
  }
  return out;
}

std::string repair_foreign_punctuation(std::string_view text) {
  if (!has_any_scalar(text, is_foreign_mark)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // A mark before any letter gets the ASCII form; digits and other non-letters never change the
  // script.
  Script script = Script::None;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    const char32_t c = unicode::next_scalar(text, i);
    if (is_foreign_mark(c)) {
      out += native_mark(c, script);
      continue;
    }
    if (words::is_letter(c)) script = script_after(script, c);
    out.append(text.substr(at, i - at));
  }
  return out;
}

}  // namespace orvane_core::rules
