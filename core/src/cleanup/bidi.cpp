/*
 * Detects text that mixes Latin letters with right-to-left script, and wraps text in Unicode
 * directional controls. is_mixed and prepare_for_injection walk the decoded scalars with the same
 * two classifiers. Both isolate helpers wrap any text they are given and close it with U+2069.
 */
#include <orvane/core/bidi.hpp>

#include <orvane/core/unicode.hpp>

namespace orvane_core::bidi {
namespace {

bool is_latin_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0x24F);
}

// Covers the Hebrew and Arabic blocks, Arabic Supplement, Arabic Extended-A and both Arabic
// Presentation Forms blocks.
bool is_rtl(char32_t c) {
  return (c >= 0x590 && c <= 0x6FF) || (c >= 0x750 && c <= 0x77F) || (c >= 0x8A0 && c <= 0x8FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

constexpr std::string_view kRle = "\u202B";
constexpr std::string_view kPdf = "\u202C";
constexpr std::string_view kLri = "\u2066";
constexpr std::string_view kFsi = "\u2068";
constexpr std::string_view kPdi = "\u2069";

std::string wrapped(std::string_view open, std::string_view text) {
  std::string out;
  out.reserve(open.size() + text.size() + kPdi.size());
  out += open;
  out += text;
  out += kPdi;
  return out;
}

}  // namespace

bool is_mixed(std::string_view text) {
  bool latin = false;
  bool rtl = false;
  for (char32_t c : unicode::decode(text)) {
    latin = latin || is_latin_letter(c);
    rtl = rtl || is_rtl(c);
    if (latin && rtl) return true;
  }
  return false;
}

// The first scalar that either classifier matches decides the result. If it is right-to-left, the
// answer is U+202B, the text, then U+202C. If it is Latin, or the text is not mixed, the answer is
// nullopt. Digits, spaces and punctuation are skipped while looking.
std::optional<std::string> prepare_for_injection(std::string_view text) {
  if (!is_mixed(text)) return std::nullopt;
  for (char32_t c : unicode::decode(text)) {
    if (is_latin_letter(c)) return std::nullopt;
    if (is_rtl(c)) {
      std::string out;
      out.reserve(text.size() + kRle.size() + kPdf.size());
      out += kRle;
      out += text;
      out += kPdf;
      return out;
    }
  }
  return std::nullopt;
}

std::string ltr_isolate(std::string_view text) { return wrapped(kLri, text); }

std::string first_strong_isolate(std::string_view text) { return wrapped(kFsi, text); }

}  // namespace orvane_core::bidi
