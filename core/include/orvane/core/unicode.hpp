#pragma once
// Unicode over UTF-8 text. Bad bytes decode to U+FFFD (which is not a letter).
// Pure functions; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace orvane_core::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

// The scalar values of `utf8`; each maximal bad subsequence becomes U+FFFD.
std::u32string decode(std::string_view utf8);
// Appends `c` as UTF-8 (surrogates and values past U+10FFFF become U+FFFD).
void append(std::string& out, char32_t c);
std::string encode(std::u32string_view text);
// Decodes the scalar starting at byte `i` (< size) and moves `i` past it, as `decode` would.
char32_t next_scalar(std::string_view utf8, std::size_t& i);
// Where the scalar ending at byte `end` starts, as `decode` splits the text; `end` (> 0)
// must be where one ends. Looks back only to the last byte that is no continuation byte.
std::size_t scalar_start_before(std::string_view utf8, std::size_t end);
std::string encode(char32_t c);
bool is_valid_utf8(std::string_view bytes);
// UTF-16 code units of `utf8` (bad bytes as U+FFFD), and back (lone surrogates as U+FFFD).
std::u16string to_utf16(std::string_view utf8);
std::string from_utf16(std::u16string_view units);
// Number of scalar values (after decoding).
std::size_t scalar_count(std::string_view utf8);
// `utf8` with bad bytes replaced by U+FFFD.
std::string sanitize(std::string_view utf8);
// True when `utf8` holds a C0 or C1 control, DEL, or U+2028/U+2029: what may end a line or
// a header where one value was typed. Bad bytes are not controls (see is_valid_utf8).
bool has_control_or_line_separator(std::string_view utf8);

// Character properties of the Unicode character database.
bool is_alphabetic(char32_t c);    // the Alphabetic property
bool is_numeric(char32_t c);       // general category Nd, Nl or No
bool is_alphanumeric(char32_t c);  // is_alphabetic or is_numeric
bool is_white_space(char32_t c);   // the White_Space property
bool is_uppercase(char32_t c);     // the Uppercase property
bool is_lowercase(char32_t c);     // the Lowercase property
bool is_punctuation(char32_t c);   // general category P*
// True for a character of the Arabic or Devanagari script or a joiner between them: it has
// no case, so its full case mappings are itself. False says nothing.
bool is_caseless(char32_t c);
// The two-letter general category ("Lu", "Nd", "Po", ...).
std::string_view general_category(char32_t c);

// Full case mappings, root locale ("İ" lower-cases to "i̇", "ß" upper-cases to "SS").
std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);
std::u32string upper_of(char32_t c);  // full upper-case mapping of one character
std::u32string lower_of(char32_t c);  // full lower-case mapping of one character
// Canonical composition (NFC).
std::string nfc(std::string_view utf8);

namespace detail {
std::size_t white_space_length_past_ascii(std::string_view utf8, std::size_t i);
}

// The length in bytes of the White_Space character starting at byte `i` (< size), or 0.
// `i` may be any byte: where decoding from the front would start none, none starts.
// Inline, for it is asked of every byte of a text.
inline std::size_t white_space_length(std::string_view utf8, std::size_t i) {
  const auto b = static_cast<unsigned char>(utf8[i]);
  if (b < 0x80) return b == ' ' || (b >= '\t' && b <= '\r') ? 1 : 0;
  // The lead bytes of U+0085 and U+00A0, and of U+1680 to U+3000: no other starts White_Space.
  if (b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) return 0;
  return detail::white_space_length_past_ascii(utf8, i);
}

// White_Space trimming (not isspace).
std::string_view trim(std::string_view utf8);
std::string_view trim_start(std::string_view utf8);
std::string_view trim_end(std::string_view utf8);

// Splits on runs of White_Space characters; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view utf8);
// Splits on each U+0020, keeping empty pieces ("a  b" gives "a", "", "b").
std::vector<std::string_view> split_space_keep_empty(std::string_view utf8);
// Splits on U+0020, dropping empty pieces.
std::vector<std::string_view> split_space(std::string_view utf8);

}  // namespace orvane_core::unicode
