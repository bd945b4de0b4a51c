#pragma once
// The word tables of the cleanup rules. Every entry is compared against word
// keys (letters and digits, lower-cased) joined with single spaces; the order
// of each table is the order in which its entries are tried.

#include <array>
#include <string_view>

namespace orvane_core::rules::tables {

// Spoken self-corrections between two calendar words.
inline constexpr std::array<std::string_view, 8> kCorrectionMarkers = {
    "or no", "er no", "i mean", "make it", "no", "sorry", "actually", "rather"};

// Closed sets a correction may move within.
inline constexpr std::array<std::string_view, 7> kWeekdays = {"monday", "tuesday",  "wednesday", "thursday",
                                                              "friday", "saturday", "sunday"};
inline constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                             "may",       "june",     "july",     "august",
                                                             "september", "october",  "november", "december"};
inline constexpr std::array<std::string_view, 3> kRelativeDays = {"today", "tomorrow", "yesterday"};

// Words that may stand between a correction marker and the corrected word.
inline constexpr std::array<std::string_view, 8> kBridgeWords = {"the", "for", "in", "on",
                                                                 "at",  "by",  "of", "to"};

// Words before "may", "march" or "august" that show a date is meant.
inline constexpr std::array<std::string_view, 11> kDateContextWords = {
    "in", "on", "by", "till", "last", "next", "this", "mid", "since", "until", "during"};
inline constexpr std::array<std::string_view, 3> kAmbiguousMonths = {"may", "march", "august"};

// Words before a number that show a clock time is meant.
inline constexpr std::array<std::string_view, 8> kTimeContextWords = {"at",    "by",    "from",   "till",
                                                                      "until", "after", "around", "before"};
inline constexpr std::array<std::string_view, 2> kDayHalves = {"am", "pm"};

// Spoken self-corrections between two numbers.
inline constexpr std::array<std::string_view, 11> kNumericMarkers = {"ارے نہیں معاف کیجیے گا",
                                                                     "ارے نہیں معاف کرنا",
                                                                     "نہیں میرا مطلب یہ",
                                                                     "میرا مطلب یہ",
                                                                     "نہیں نہیں",
                                                                     "ارے نہیں",
                                                                     "اوہ نہیں",
                                                                     "جی نہیں",
                                                                     "نہیں actually",
                                                                     "oh wait",
                                                                     "نہیں"};

// Hesitation words and phrases.
inline constexpr std::array<std::string_view, 11> kFillerWords = {"um",  "uh",  "er",   "umm",   "uhh", "uhm",
                                                                  "erm", "hmm", "ummm", "sorry", "امم"};
// "matlab" (meaning) is a filler unless "mera" (my) comes right before it.
inline constexpr std::string_view kMatlab = "مطلب";
inline constexpr std::string_view kMera = "میرا";
inline constexpr std::array<std::string_view, 2> kFillerPhrases = {"کیا کہتے ہیں", "i mean"};

// The single words of the filler phrases, for the head-drop test.
inline constexpr std::array<std::string_view, 5> kFillerPhraseWords = {"کیا", "کہتے", "ہیں", "i", "mean"};

// Spoken punctuation and the words that keep it literal.
struct Spoken {
  std::string_view phrase;
  std::string_view mark;
};
inline constexpr std::array<Spoken, 4> kUrduSpoken = {{
    {"فل سٹاپ", "۔"},
    {"سوالیہ نشان", "؟"},
    {"کاما", "،"},
    {"نئی لائن", "\n"},
}};
inline constexpr std::string_view kUrduGuardBefore = "ایک";
inline constexpr std::array<std::string_view, 5> kUrduGuardVerbs = {"ڈال", "ڈالو", "لگاؤ", "لگائیں",
                                                                    "لگائین"};
inline constexpr std::array<Spoken, 12> kEnglishSpoken = {{
    {"new paragraph", "\n\n"},
    {"new line", "\n"},
    {"exclamation mark", "!"},
    {"exclamation point", "!"},
    {"question mark", "?"},
    {"full stop", "."},
    {"semicolon", ";"},
    {"apostrophe", "'"},
    {"comma", ","},
    {"period", "."},
    {"colon", ":"},
    {"hyphen", "-"},
}};
inline constexpr std::array<std::string_view, 6> kEnglishGuards = {"a",   "an",   "the",
                                                                   "any", "that", "another"};

}  // namespace orvane_core::rules::tables
