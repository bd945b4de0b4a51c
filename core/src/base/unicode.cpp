/*
 * Decodes and encodes UTF-8 by hand, turning each maximal ill-formed subpart into U+FFFD, and
 * builds character tests, case mapping, NFC normalization, trimming and splitting on top. Every
 * function that walks text goes through next_scalar, so decode, scalar_count, is_valid_utf8 and
 * the trims agree on where characters start and how bad bytes split. ICU supplies properties, full
 * case mapping and normalization. Fast paths for ASCII, Arabic-script and Devanagari text skip ICU
 * where the answer needs no table.
 */
#include <orvane/core/unicode.hpp>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <array>

namespace orvane_core::unicode {

// Decodes one scalar at `i`, advancing `i`; U+FFFD for a maximal bad subpart.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  // The caller must keep i < s.size(); ASCII bytes take a single step.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  // These bounds apply to the second byte only: they reject overlong forms after E0 and F0,
  // surrogates after ED and scalars past U+10FFFF after F4.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  std::size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= s.size()) {
      // The offending byte is not consumed: in E2 82 41 the first two bytes give U+FFFD and the 41
      // decodes next as 'A'.
      i = j;
      return kReplacement;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) {
      i = j;
      return kReplacement;
    }
    // Each continuation byte adds six payload bits: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
    c = (c << 6) | (b & 0x3F);
  }
  i = j;
  return c;
}

namespace {

icu::UnicodeString to_icu(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string from_icu(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Arabic-script and Devanagari characters, and the joiners between them, have no case.
bool caseless(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x0900 && c <= 0x097F) ||
         (c >= 0x200C && c <= 0x200F) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The common case without ICU: ASCII and caseless text, mapped character by
// character (the full mappings of these characters need no context). False
// when anything else is met; `out` is then unspecified.
bool simple_case_map(std::string_view s, bool upper, std::string& out) {
  // Mapping ASCII and caseless text keeps the byte length, so one reservation is enough.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // XOR with 0x20 switches the case of an ASCII letter, e.g. 'a' 0x61 to 'A' 0x41.
      const bool flip = upper ? (b >= 'a' && b <= 'z') : (b >= 'A' && b <= 'Z');
      out.push_back(static_cast<char>(flip ? b ^ 0x20 : b));
      ++i;
      continue;
    }
    const std::size_t at = i;
    const char32_t c = next_scalar(s, i);
    // Any bad byte or any cased character sends the whole text to ICU, which then gets the
    // sanitized form; a real U+FFFD also takes that path.
    if (c == kReplacement || !caseless(c)) return false;
    // Caseless characters are copied as their original bytes.
    out.append(s.substr(at, i - at));
  }
  return true;
}

std::string case_map(std::string_view utf8, bool upper) {
  // The init-statement keeps the fast attempt's partial output out of the ICU path.
  if (std::string simple; simple_case_map(utf8, upper, simple)) return simple;
  const icu::UnicodeString src = to_icu(sanitize(utf8));
  // This leaves room for every UTF-16 unit to grow threefold, plus slack. If ICU still runs out,
  // it reports an error and the input is returned unmapped.
  std::u16string buf(static_cast<std::size_t>(src.length()) * 3 + 8, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  auto* dst = reinterpret_cast<UChar*>(buf.data());
  const int32_t cap = static_cast<int32_t>(buf.size());
  // The empty locale string asks ICU for root, locale-independent mappings.
  const int32_t n = upper ? u_strToUpper(dst, cap, src.getBuffer(), src.length(), "", &err)
                          : u_strToLower(dst, cap, src.getBuffer(), src.length(), "", &err);
  if (U_FAILURE(err)) return std::string(utf8);
  return from_icu(icu::UnicodeString(dst, n));
}

// Space plus tab, line feed, vertical tab, form feed and carriage return (09 to 0D).
bool is_ascii_space(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

bool is_space_char(char32_t c) {
  if (c < 0x80) return is_ascii_space(static_cast<unsigned char>(c));
  // Below U+1680 only these two are White_Space, and none is past U+3000: most text needs
  // no table look-up.
  if (c < 0x1680) return c == 0x85 || c == 0xA0;
  if (c > 0x3000) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

}  // namespace

std::u32string decode(std::string_view utf8) {
  std::u32string out;
  // Each scalar takes at least one byte, so the byte count bounds the result's length.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out.push_back(next_scalar(utf8, i));
  return out;
}

void append(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF cannot be encoded, so they are written as U+FFFD.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  // Encoded on the stack and appended once: one capacity check instead of one per byte.
  std::array<char, 4> bytes{};
  std::size_t n = 0;
  // Example: U+00E9 takes the two-byte branch and yields C3 A9.
  if (c < 0x80) {
    bytes[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.append(bytes.data(), n);
}

std::string encode(std::u32string_view text) {
  std::string out;
  // Reserves one byte per scalar as a lower bound; longer scalars grow the string further.
  out.reserve(text.size());
  for (char32_t c : text) append(out, c);
  return out;
}

std::string encode(char32_t c) {
  std::string out;
  append(out, c);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    const char32_t c = next_scalar(bytes, i);
    // A genuine U+FFFD is three bytes EF BF BD; anything else decoded to it was bad.
    if (c == kReplacement && !(i - start == 3 && static_cast<unsigned char>(bytes[start]) == 0xEF))
      return false;
  }
  return true;
}

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  for (char32_t c : decode(utf8)) {
    // Example: U+1F600 minus 0x10000 is 0xF600, giving D83D and then DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string from_utf16(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // A high surrogate is joined only when a low one follows; otherwise each unit is passed on
    // alone.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    append(out, c);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

std::size_t scalar_count(std::string_view utf8) {
  std::size_t n = 0;
  // Each maximal bad subpart counts as one scalar, matching the length of decode's result.
  for (std::size_t i = 0; i < utf8.size(); ++n) next_scalar(utf8, i);
  return n;
}

std::string sanitize(std::string_view utf8) {
  // Valid input is copied unchanged; otherwise each bad subpart becomes U+FFFD.
  if (is_valid_utf8(utf8)) return std::string(utf8);
  return encode(decode(utf8));
}

bool has_control_or_line_separator(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = next_scalar(utf8, i);
    // Flags C0 controls, DEL, C1 controls and U+2028/U+2029; bad bytes decode to U+FFFD and are
    // not flagged.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
  }
  return false;
}

bool is_caseless(char32_t c) { return caseless(c); }

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // The letters of the Arabic block, most of what is read past ASCII here: no table look-up.
  if ((c >= 0x0620 && c <= 0x064A) || (c >= 0x0671 && c <= 0x06D3)) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  const auto t = u_charType(static_cast<UChar32>(c));
  // Decimal digits, letter numbers such as Roman numerals, and other numbers such as superscripts
  // all count.
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }
bool is_white_space(char32_t c) { return is_space_char(c); }
bool is_uppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
bool is_lowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }

bool is_punctuation(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0; }

std::string_view general_category(char32_t c) {
  // Positions follow ICU's UCharCategory numbering, which u_charType returns.
  static constexpr std::array<std::string_view, U_CHAR_CATEGORY_COUNT> names = {
      "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl", "Zp",
      "Cc", "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf"};
  return names[static_cast<std::size_t>(u_charType(static_cast<UChar32>(c)))];
}

std::string to_lower(std::string_view utf8) { return case_map(utf8, false); }
std::string to_upper(std::string_view utf8) { return case_map(utf8, true); }
std::u32string upper_of(char32_t c) {
  // Only the ASCII path is sure to give one scalar; other characters may give more, e.g. ß becomes
  // SS.
  if (c < 0x80) return std::u32string(1, c >= 'a' && c <= 'z' ? c - 0x20 : c);
  return decode(case_map(encode(c), true));
}
std::u32string lower_of(char32_t c) { return decode(case_map(encode(c), false)); }

std::string nfc(std::string_view utf8) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(err);
  // If ICU has no NFC instance, or normalizing fails, the sanitized input is returned
  // unnormalized.
  if (U_FAILURE(err)) return sanitize(utf8);
  const icu::UnicodeString out = n->normalize(to_icu(sanitize(utf8)), err);
  if (U_FAILURE(err)) return sanitize(utf8);
  return from_icu(out);
}

std::size_t detail::white_space_length_past_ascii(std::string_view s, std::size_t i) {
  std::size_t j = i;
  // Returns the byte length of the White_Space character starting at i, or 0; bad bytes decode to
  // U+FFFD and give 0.
  return is_space_char(next_scalar(s, j)) ? j - i : 0;
}

// Needs 0 < end <= s.size(), and returns where the last scalar starting before end begins.
std::size_t scalar_start_before(std::string_view s, std::size_t end) {
  // Any byte but a continuation byte starts a scalar however the text before it decodes.
  std::size_t from = end - 1;
  while (from > 0 && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) --from;
  // Decoding forward finds where next_scalar actually splits the bytes. For 41 80 80 with end 3 it
  // steps through 0, 1 and 2 and returns 2, since each stray byte is its own scalar.
  while (true) {
    std::size_t i = from;
    next_scalar(s, i);
    if (i >= end) return from;
    from = i;
  }
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  // Stops at the first position where no White_Space character starts.
  while (i < s.size()) {
    const std::size_t space = white_space_length(s, i);
    if (space == 0) break;
    i += space;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t from = scalar_start_before(s, end);
    // The last scalar must be White_Space covering exactly its own bytes; otherwise trimming
    // stops.
    if (white_space_length(s, from) != end - from) break;
    end = from;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  // Byte by byte: a White_Space character is found wherever it starts, and no word starts
  // but after one.
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const std::size_t space = white_space_length(s, i);
    // Non-space bytes advance by one, so a word's bytes are tested one by one.
    i += space == 0 ? 1 : space;
    if (space != 0 && start != std::string_view::npos) {
      out.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (space == 0 && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::vector<std::string_view> split_space_keep_empty(std::string_view s) {
  // Sized once: grown piece by piece, a long text's copies would cost more than the split.
  std::size_t pieces = 1;
  // Only the ASCII space splits, so n spaces give n + 1 pieces.
  for (const char c : s) pieces += c == ' ' ? 1 : 0;
  std::vector<std::string_view> out;
  out.reserve(pieces);
  std::size_t start = 0;
  // Running up to s.size() inclusive emits the last piece: " a  b" gives "", "a", "", "b", and an
  // empty text gives one empty piece.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ' ') {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::vector<std::string_view> split_space(std::string_view s) {
  // Drops the empty pieces left by leading, trailing or repeated spaces.
  std::vector<std::string_view> out;
  for (std::string_view piece : split_space_keep_empty(s))
    if (!piece.empty()) out.push_back(piece);
  return out;
}

}  // namespace orvane_core::unicode
