#pragma once
// A generated corpus of dictations for the cleanup rules: words every rule
// looks for, mixed at random (a fixed seed) with punctuation, capitals and odd
// spacing, each with its rule switches and one of a few dictionaries.

#include <orvane/core/dictionary.hpp>
#include <orvane/core/rules.hpp>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_core_tests {

struct CorpusCase {
  std::string text;
  orvane_core::rules::RuleSwitches switches;
  std::size_t dictionary;  // index into corpus_dictionaries()
};

// The seed's entry; one whose variants share first words, longer ones after
// shorter ones and the other way round; and one with empty and spaced variants.
inline std::vector<orvane_core::dictionary::Dictionary> corpus_dictionaries() {
  using orvane_core::dictionary::Dictionary;
  using orvane_core::dictionary::Entry;
  Dictionary overlapping = Dictionary::seed();
  overlapping.entries.push_back(Entry{"Kubernetes", {"kube", "cube", "q bernetes", "cooper netties"}});
  overlapping.entries.push_back(Entry{"Term1", {"term 1"}});
  overlapping.entries.push_back(Entry{"Term10", {"term 1 0", "term 10"}});
  overlapping.entries.push_back(Entry{"Cooper", {"cooper"}});
  overlapping.entries.push_back(Entry{"ÉCOLE", {"École", "e cole"}});
  Dictionary odd = Dictionary::seed();
  odd.entries.push_back(Entry{"Blank", {""}});
  odd.entries.push_back(Entry{"Gap", {"or  vane", "kube "}});
  odd.entries.push_back(Entry{"Dots", {"q.bernetes", "Monday"}});
  return {Dictionary{}, Dictionary::seed(), overlapping, odd};
}

inline std::vector<CorpusCase> rules_corpus(std::size_t count) {
  static constexpr std::array<std::string_view, 90> kWords = {
      "um",     "uh",        "er",     "hmm",      "sorry",    "i",       "mean",     "امم",    "مطلب",
      "میرا",   "کیا",       "کہتے",   "ہیں",      "monday",   "tuesday", "Friday",   "may",    "march",
      "august", "june",      "today",  "tomorrow", "or",       "no",      "actually", "rather", "make",
      "it",     "the",       "on",     "in",       "by",       "next",    "at",       "from",   "am",
      "pm",     "530",       "1145",   "5th",      "3.5",      "12",      "7",        "پانچ",   "چھ",
      "نہیں",   "ساڑھے",     "بجے",    "سوا",      "پونے",     "ڈیڑھ",    "ایک",      "دو",     "نو",
      "سو",     "ہزار",      "لاکھ",   "اور",      "بج",       "کر",      "منٹ",      "یکم",    "اعشاریہ",
      "تین",    "پہر",       "period", "comma",    "question", "mark",    "full",     "stop",   "new",
      "line",   "paragraph", "colon",  "فل",       "سٹاپ",     "کاما",    "نئی",      "لائن",   "orvain",
      "vane",   "kube",      "q",      "bernetes", "term",     "1",       "10",       "École",  "hello"};
  static constexpr std::array<std::string_view, 14> kTails = {",", ".", "!", "?", "...", ";", ":",
                                                              "،", "۔", "'", "-", "—",   ")", "\""};
  std::mt19937 random(20261217u);  // its output is fixed by the standard, unlike the distributions
  auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  std::vector<CorpusCase> out;
  out.reserve(count);
  for (std::size_t c = 0; c < count; ++c) {
    CorpusCase k;
    const std::uint32_t words = 1 + below(40);
    for (std::uint32_t w = 0; w < words; ++w) {
      if (w > 0) {
        const std::uint32_t gap = below(20);
        k.text += gap == 0 ? "  " : gap == 1 ? "\n" : gap == 2 ? " , " : " ";
      }
      std::string word(kWords[below(kWords.size())]);
      if (below(8) == 0 && !word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = char(word[0] - 32);
      if (below(6) == 0) word += kTails[below(kTails.size())];
      if (below(25) == 0) word = "(" + word;
      k.text += word;
    }
    const std::uint32_t s = below(8);
    k.switches = orvane_core::rules::RuleSwitches{(s & 1) != 0, (s & 2) != 0, (s & 4) != 0};
    if (below(3) != 0) k.switches = {};
    k.dictionary = below(4);
    out.push_back(std::move(k));
  }
  return out;
}

// FNV-1a, 64 bits: a short fingerprint of one output.
inline std::uint64_t fingerprint(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char b : s) h = (h ^ b) * 0x100000001b3u;
  return h;
}

}  // namespace orvane_core_tests
