#include <orvane/core/urdu_num.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include <orvane/core/unicode.hpp>

namespace orvane_core::urdu_num {

namespace {

struct UnitWord {
  std::string_view word;
  unsigned value;
};

// Values 0 to 99; five values have two spellings.
constexpr std::array<UnitWord, 105> kUnitWords = {{
    {"صفر", 0},       {"ایک", 1},      {"دو", 2},        {"تین", 3},      {"چار", 4},       {"پانچ", 5},
    {"چھ", 6},        {"سات", 7},      {"آٹھ", 8},       {"نو", 9},       {"دس", 10},       {"گیارہ", 11},
    {"بارہ", 12},     {"تیرہ", 13},    {"چودہ", 14},     {"پندرہ", 15},   {"سولہ", 16},     {"سترہ", 17},
    {"اٹھارہ", 18},   {"انیس", 19},    {"بیس", 20},      {"اکیس", 21},    {"بائیس", 22},    {"تیئس", 23},
    {"چوبیس", 24},    {"پچیس", 25},    {"چھببیس", 26},   {"چھبیس", 26},   {"ستائیس", 27},   {"اٹھائیس", 28},
    {"انتیس", 29},    {"تیس", 30},     {"اکتیس", 31},    {"بتیس", 32},    {"تینتیس", 33},   {"چونتیس", 34},
    {"پینتیس", 35},   {"چھتیس", 36},   {"سینتیس", 37},   {"اڑتیس", 38},   {"انتالیس", 39},  {"چالیس", 40},
    {"اکتالیس", 41},  {"بیالیس", 42},  {"تینتالیس", 43}, {"چوالیس", 44},  {"پینتالیس", 45}, {"چھیالیس", 46},
    {"سینتالیس", 47}, {"سنتالیس", 47}, {"اڑتالیس", 48},  {"انچاس", 49},   {"پچاس", 50},     {"اکاون", 51},
    {"باون", 52},     {"تریپن", 53},   {"چون", 54},      {"چوّن", 54},     {"پچپن", 55},     {"چھپن", 56},
    {"ستاون", 57},    {"اٹھاون", 58},  {"انسٹھ", 59},    {"ساٹھ", 60},    {"اکسٹھ", 61},    {"باسٹھ", 62},
    {"ترسٹھ", 63},    {"تریسٹھ", 63},  {"چونسٹھ", 64},   {"پینسٹھ", 65},  {"چھیاسٹھ", 66},  {"سڑسٹھ", 67},
    {"اڑسٹھ", 68},    {"انہتر", 69},   {"ستر", 70},      {"اکہتر", 71},   {"بہتر", 72},     {"تہتر", 73},
    {"چوہتر", 74},    {"پچہتر", 75},   {"پچھتر", 75},    {"چھہتر", 76},   {"ستتر", 77},     {"اٹھتر", 78},
    {"اناسی", 79},    {"اسی", 80},     {"اکیاسی", 81},   {"بیاسی", 82},   {"تراسی", 83},    {"چوراسی", 84},
    {"پچاسی", 85},    {"چھیاسی", 86},  {"ستاسی", 87},    {"اٹھاسی", 88},  {"نواسی", 89},    {"نوے", 90},
    {"اکانوے", 91},   {"بانوے", 92},   {"ترانوے", 93},   {"چورانوے", 94}, {"پچانوے", 95},   {"چھیانوے", 96},
    {"ستانوے", 97},   {"اٹھانوے", 98}, {"ننانوے", 99},
}};

constexpr std::string_view kHundred = "سو";
struct Scale {
  std::string_view word;
  std::uint64_t value;
};
constexpr std::array<Scale, 4> kScales = {
    {{"ارب", 1'000'000'000}, {"کروڑ", 10'000'000}, {"لاکھ", 100'000}, {"ہزار", 1'000}}};
constexpr std::string_view kHazar = "ہزار";
constexpr std::string_view kAur = "اور";  // "and"

// Clock and date words.
constexpr std::string_view kBaje = "بجے";         // o'clock
constexpr std::string_view kBaj = "بج";           // o'clock, before "kar"
constexpr std::string_view kKar = "کر";           // having struck
constexpr std::string_view kMinat = "منٹ";        // minutes
constexpr std::string_view kSawa = "سوا";         // quarter past
constexpr std::string_view kPaune = "پونے";       // quarter to
constexpr std::string_view kSarhe = "ساڑھے";      // half past; plus a half
constexpr std::string_view kDerh = "ڈیڑھ";        // one and a half
constexpr std::string_view kDhai = "ڈھائی";       // two and a half
constexpr std::string_view kYakum = "یکم";        // the first of a month
constexpr std::string_view kPehli = "پہلی";       // first
constexpr std::string_view kTareekh = "تاریخ";    // date
constexpr std::string_view kAsharia = "اعشاریہ";  // decimal point

// Words kept as words when they stand alone.
constexpr std::string_view kEk = "ایک";  // one, also the article
constexpr std::string_view kNau = "نو";  // nine, also a common word
constexpr std::string_view kDo = "دو";   // two; with "pehar" it is noon
constexpr std::string_view kPehar = "پہر";

bool is_edge(char32_t c) {
  switch (c) {
    case U'!':
    case U'"':
    case U'(':
    case U')':
    case U',':
    case U'.':
    case U':':
    case U';':
    case U'?':
    case U'\u06D4':
    case U'\u060C': return true;
    default: return false;
  }
}

std::optional<std::uint64_t> scale_value(std::string_view w) {
  for (const Scale& s : kScales)
    if (s.word == w) return s.value;
  return std::nullopt;
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
    return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// Digits with "," between every three, counted from the right.
std::string grouped(std::uint64_t v) {
  const std::string digits = std::to_string(v);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

class Line {
 public:
  explicit Line(std::string_view line) : size_(line.size()) {
    // Sized once: grown token by token, a long line's copies cost more than the step itself.
    words_ = unicode::split_white_space(line);
    toks_.reserve(words_.size());
    units_.reserve(words_.size());
    for (std::string_view t : words_) {
      toks_.push_back(split_tok(t));
      units_.push_back(unit_value(toks_.back().core));  // looked up once, tried many times
    }
  }

  bool empty() const { return toks_.empty(); }

  std::string convert() {
    std::string out;
    out.reserve(size_);  // about the line: digits are mostly shorter than the words they replace
    std::size_t m = 0;
    while (m < toks_.size()) {
      if (m > 0) out += ' ';
      step(m, out);
    }
    return out;
  }

 private:
  bool has(std::size_t k) const { return k < toks_.size(); }
  std::string_view core(std::size_t k) const { return toks_[k].core; }
  std::optional<unsigned> u(std::size_t k) const { return has(k) ? units_[k] : std::nullopt; }
  std::string_view suffix(std::size_t k) const { return toks_[k].suffix; }
  // is_number_word of the core at `k`, its unit value looked up already.
  bool number_word(std::size_t k) const {
    return units_[k].has_value() || core(k) == kHundred || scale_value(core(k)).has_value();
  }

  // One output piece from the tokens at `m`, advancing `m` past those it consumed.
  // Appends the piece at `m` to `out` and moves `m` past its tokens.
  void step(std::size_t& m, std::string& out) {
    // Every word a rule starts from is in the Arabic script: a word starting in ASCII is copied.
    if (core(m).empty() || static_cast<unsigned char>(core(m)[0]) < 0x80) {
      copy(m, out);
      return;
    }
    const std::string_view p = toks_[m].prefix;
    // "five baj kar ten minat": 5:10
    if (has(m + 4) && core(m + 1) == kBaj && core(m + 2) == kKar && core(m + 4) == kMinat && u(m) &&
        u(m + 3)) {
      fmt::format_to(std::back_inserter(out), "{}{}:{:02}{}", p, *u(m), *u(m + 3), suffix(m + 4));
      m += 5;
      return;
    }
    // "sawa / paune / sarhe five baje": quarter past, quarter to, half past
    if (has(m + 2) && core(m + 2) == kBaje && u(m + 1) &&
        (core(m) == kSawa || core(m) == kPaune || core(m) == kSarhe)) {
      unsigned hours = *u(m + 1);
      unsigned minutes = 30;
      if (core(m) == kSawa) minutes = 15;
      if (core(m) == kPaune) {
        minutes = 45;
        // Quarter to one is 12:45; quarter to zero reads as twelve on the clock too.
        hours = hours == 1 ? 12 : hours == 0 ? 11 : hours - 1;
      }
      fmt::format_to(std::back_inserter(out), "{}{}:{:02} بجے{}", p, hours, minutes, suffix(m + 2));
      m += 3;
      return;
    }
    // "derh / dhai baje": 1:30, 2:30
    if (has(m + 1) && core(m + 1) == kBaje && (core(m) == kDerh || core(m) == kDhai)) {
      fmt::format_to(std::back_inserter(out), "{}{}:{:02} بجے{}", p, core(m) == kDerh ? 1 : 2, 30,
                     suffix(m + 1));
      m += 2;
      return;
    }
    if (core(m) == kYakum) {
      fmt::format_to(std::back_inserter(out), "{}1{}", p, suffix(m));
      m += 1;
      return;
    }
    if (has(m + 1)) {
      if (core(m) == kSarhe && core(m + 1) != kBaje && u(m + 1)) {
        fmt::format_to(std::back_inserter(out), "{}{}.5{}", p, *u(m + 1), suffix(m + 1));
        m += 2;
        return;
      }
      if (core(m) == kPehli && core(m + 1).starts_with(kTareekh)) {
        m += 1;
        fmt::format_to(std::back_inserter(out), "{}1", p);
        return;
      }
    }
    // "five asharia three": 5.3
    if (has(m + 2) && core(m + 1) == kAsharia && u(m) && u(m + 2) && *u(m + 2) < 10) {
      fmt::format_to(std::back_inserter(out), "{}{}.{}{}", p, *u(m), *u(m + 2), suffix(m + 2));
      m += 3;
      return;
    }
    if (has(m + 1) && u(m)) {
      if (core(m + 1) == kBaj && (!has(m + 2) || core(m + 2) != kKar)) {
        fmt::format_to(std::back_inserter(out), "{}{} بج", p, *u(m));
        m += 2;
        return;
      }
      if (core(m + 1) == kBaje) {
        fmt::format_to(std::back_inserter(out), "{}{} بجے{}", p, *u(m), suffix(m + 1));
        m += 2;
        return;
      }
    }
    if (number_word(m)) {
      if (auto piece = run(m)) {
        out += *piece;
        return;
      }
    }
    copy(m, out);
  }

  void copy(std::size_t& m, std::string& out) const { out += words_[m++]; }

  // A run of number words from `m` as one piece, or none when a lone word stays a word.
  std::optional<std::string> run(std::size_t& m) {
    std::size_t end = m;
    bool last_was_unit = false;
    while (has(end)) {
      const std::string_view c = core(end);
      const bool unit = units_[end].has_value();
      if (unit) {
        if (last_was_unit) break;
      } else if (c == kHundred || scale_value(c)) {
      } else if (c == kAur) {
        if (end == m || !has(end + 1) || !number_word(end + 1)) break;
      } else {
        break;
      }
      last_was_unit = unit;
      ++end;
    }
    if (end - m == 1) {
      const std::string_view c = core(m);
      const bool noon = c == kDo && has(m + 1) && core(m + 1) == kPehar;
      if (!units_[m] || c == kEk || c == kNau || noon) return std::nullopt;
    }
    std::vector<std::string_view> ws;
    for (std::size_t k = m; k < end; ++k) ws.push_back(core(k));
    std::string number = number_text(m, end, ws);
    const std::string_view last_suffix = suffix(end - 1);
    std::string piece(toks_[m].prefix);
    piece += number;
    if (!number.ends_with(last_suffix)) piece += last_suffix;
    m = end;
    return piece;
  }

  std::string number_text(std::size_t from, std::size_t to, const std::vector<std::string_view>& ws) const {
    const bool large = std::any_of(ws.begin(), ws.end(), [](std::string_view w) {
      return w == kScales[0].word || w == kScales[1].word || w == kScales[2].word;
    });
    if (large) {
      std::vector<std::string> parts;
      std::vector<std::string_view> group;
      for (std::size_t k = from; k < to; ++k) {
        const std::string_view c = core(k);
        if (unit_value(c) || c == kHundred) {
          group.push_back(c);
        } else if (scale_value(c)) {
          parts.push_back(fmt::format("{} {}{}", eval_cardinal(group), c, suffix(k)));
          group.clear();
        } else {
          parts.emplace_back(c);
        }
      }
      if (!group.empty()) parts.push_back(fmt::format("{}", eval_cardinal(group)));
      std::string out;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ' ';
        out += parts[i];
      }
      return out;
    }
    if (ws.size() == 3) {
      const auto first = unit_value(ws[0]);
      const auto last = unit_value(ws[2]);
      if (first && last) {
        if (*first == 2 && ws[1] == kHazar) return fmt::format("{}", 2000 + *last);
        if ((*first == 18 || *first == 19 || *first == 20) && ws[1] == kHundred)
          return fmt::format("{}", *first * 100 + *last);
      }
    }
    return grouped(eval_cardinal(ws));
  }

  std::size_t size_ = 0;                 // of the line in bytes
  std::vector<std::string_view> words_;  // the tokens whole
  std::vector<Tok> toks_;
  std::vector<std::optional<unsigned>> units_;  // each token's unit value
};

}  // namespace

std::string format_urdu_numbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    out +=
        format_line(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) return out;
    out += '\n';
    start = nl + 1;
  }
}

std::string format_line(std::string_view line) {
  Line l(line);
  if (l.empty()) return std::string(line);
  return l.convert();
}

Tok split_tok(std::string_view token) {
  if (std::all_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // The common case, byte by byte: an ASCII byte is its own character.
    std::size_t head = 0;
    while (head < token.size() && is_edge(static_cast<unsigned char>(token[head]))) ++head;
    std::size_t end = token.size();
    while (end > head && is_edge(static_cast<unsigned char>(token[end - 1]))) --end;
    return Tok{token.substr(0, head), token.substr(head, end - head), token.substr(end)};
  }
  std::size_t head = 0;
  for (std::size_t i = 0; i < token.size();) {
    if (!is_edge(unicode::next_scalar(token, i))) break;
    head = i;
  }
  const std::string_view rest = token.substr(head);
  // The core ends after its last non-edge character, found from the back; an all-edge
  // token has an empty core.
  std::size_t core_end = rest.size();
  while (core_end > 0) {
    const std::size_t from = unicode::scalar_start_before(rest, core_end);
    std::size_t i = from;
    if (!is_edge(unicode::next_scalar(rest, i))) break;
    core_end = from;
  }
  return Tok{token.substr(0, head), rest.substr(0, core_end), rest.substr(core_end)};
}

std::optional<unsigned> unit_value(std::string_view word) {
  static const std::unordered_map<std::string_view, unsigned> map = [] {
    std::unordered_map<std::string_view, unsigned> m;
    for (const UnitWord& u : kUnitWords) m.emplace(u.word, u.value);
    return m;
  }();
  // Every unit word is in the Arabic script: a word starting in ASCII is none.
  if (word.empty() || static_cast<unsigned char>(word[0]) < 0x80) return std::nullopt;
  const auto it = map.find(word);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

bool is_number_word(std::string_view word) {
  if (word.empty() || static_cast<unsigned char>(word[0]) < 0x80) return false;
  return unit_value(word).has_value() || word == kHundred || scale_value(word).has_value();
}

std::uint64_t eval_cardinal(std::span<const std::string_view> words) {
  std::uint64_t total = 0;
  std::uint64_t group = 0;
  for (std::string_view w : words) {
    if (auto u = unit_value(w)) {
      group = add_sat(group, *u);
    } else if (w == kHundred) {
      group = group == 0 ? 100 : mul_sat(group, 100);
    } else if (auto s = scale_value(w)) {
      total = add_sat(total, mul_sat(group, *s));
      group = 0;
    }
  }
  return add_sat(total, group);
}

}  // namespace orvane_core::urdu_num
