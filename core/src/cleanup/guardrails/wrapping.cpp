// What a language model puts around the text it was asked to give back. Each form is one a
// dictation does not take: a preface needs its colon and must open the text, markup must
// open or close the whole of it.
#include "cleanup/guardrails/wrapping.hpp"

#include <orvane/core/unicode.hpp>

#include <array>
#include <span>
#include <string>

namespace orvane_core::guardrails::detail {
namespace {

using namespace std::string_view_literals;
using Words = std::span<const std::string_view>;

// Said before a preface: "sure! here you go:".
constexpr std::array kAssents = {"sure"sv, "certainly"sv, "of course"sv, "absolutely"sv,
                                 "okay"sv, "ok"sv,        "alright"sv,   "all right"sv};
// The model naming the text as its own edit of it.
constexpr std::array kEdits = {"corrected"sv, "cleaned-up"sv, "cleaned up"sv, "cleaned"sv,
                               "revised"sv,   "fixed"sv,      "edited"sv,     "repaired"sv,
                               "polished"sv,  "proofread"sv,  "rewritten"sv,  "formatted"sv};
constexpr std::array kNouns = {"text"sv,     "version"sv, "transcript"sv, "transcription"sv,
                               "sentence"sv, "output"sv,  "result"sv};
// A noun that opens a model's answer by itself; "text:" or "answer:" may be dictated.
constexpr std::array kBare = {"output"sv, "result"sv};
constexpr std::array kDeterminers = {"the"sv, "your"sv, "my"sv, "a"sv, "an"sv};
constexpr std::array kReasoningTags = {"<think>"sv,     "</think>"sv,    "<thinking>"sv,
                                       "</thinking>"sv, "<reasoning>"sv, "</reasoning>"sv};
constexpr std::array kBlockTags = {"p"sv,       "div"sv,     "span"sv, "pre"sv,  "code"sv, "blockquote"sv,
                                   "section"sv, "article"sv, "main"sv, "body"sv, "html"sv, "h1"sv,
                                   "h2"sv,      "h3"sv,      "h4"sv,   "h5"sv,   "h6"sv,   "ul"sv,
                                   "ol"sv,      "li"sv,      "table"sv};
constexpr std::array kNoteOpenings = {"note:"sv, "notes:"sv, "note that"sv, "note -"sv};

bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '\'' || c == '_' || u >= 0x80;
}

// Moves `s` past `word` when it opens with it as a whole word.
bool take_word(std::string_view& s, std::string_view word) {
  if (!s.starts_with(word)) return false;
  const std::string_view rest = s.substr(word.size());
  if (!rest.empty() && is_word_byte(rest.front())) return false;
  s = rest;
  return true;
}

bool take_any(std::string_view& s, Words words) {
  for (std::string_view w : words)
    if (take_word(s, w)) return true;
  return false;
}

void skip_blanks(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
}

// "corrected text", "revised", or a noun alone where `noun_alone` allows any, else only kBare.
bool take_label(std::string_view& s, bool noun_alone) {
  bool edited = false;
  while (take_any(s, kEdits)) {
    edited = true;
    skip_blanks(s);
  }
  if (edited) {
    (void)take_any(s, kNouns);
    return true;
  }
  return noun_alone ? take_any(s, kNouns) : take_any(s, kBare);
}

// "sure! ", "of course, ": only the assent and its punctuation; `s` unchanged otherwise.
void skip_assent(std::string_view& s) {
  for (std::string_view a : kAssents) {
    std::string_view rest = s;
    if (!take_word(rest, a) || rest.empty() ||
        (rest.front() != '!' && rest.front() != ',' && rest.front() != '.'))
      continue;
    while (!rest.empty() && (rest.front() == '!' || rest.front() == ',' || rest.front() == '.'))
      rest.remove_prefix(1);
    s = unicode::trim_start(rest);
    return;
  }
}

// After "here's" or "here is": "the corrected text", "your text".
bool take_named_text(std::string_view& s) {
  skip_blanks(s);
  if (take_any(s, kDeterminers)) skip_blanks(s);
  return take_label(s, true);
}

bool has_preface(std::string_view s) {
  skip_assent(s);
  bool named = false;
  if (take_word(s, "here's")) {
    named = take_named_text(s);
  } else if (take_word(s, "here")) {
    skip_blanks(s);
    if (take_word(s, "is")) {
      named = take_named_text(s);
    } else if (take_word(s, "you")) {
      skip_blanks(s);
      named = take_word(s, "go");
    } else if (take_word(s, "it")) {
      skip_blanks(s);
      named = take_word(s, "is");
    }
  } else {
    named = take_label(s, false);
  }
  if (!named) return false;
  skip_blanks(s);
  return s.starts_with(':');
}

bool is_emphasised_whole(std::string_view s) {
  for (std::string_view mark : {"***", "**", "*", "___", "__", "_"})
    if (s.size() > 2 * mark.size() && s.starts_with(mark) && s.ends_with(mark)) return true;
  return false;
}

bool opens_with_heading_or_quote(std::string_view s) {
  std::size_t hashes = 0;
  while (hashes < s.size() && s[hashes] == '#') ++hashes;
  if (hashes >= 1 && hashes <= 6 && hashes < s.size() && s[hashes] == ' ') return true;
  return s.starts_with("> ");
}

bool is_block_tag(std::string_view name) {
  for (std::string_view t : kBlockTags)
    if (t == name) return true;
  return false;
}

// A block tag opening the text, a block tag closing it, or any tag pair around it.
bool is_marked_up_whole(std::string_view s) {
  if (s.ends_with('>')) {
    const std::size_t open = s.rfind("</");
    if (open != std::string_view::npos && is_block_tag(s.substr(open + 2, s.size() - open - 3))) return true;
  }
  if (!s.starts_with('<')) return false;
  std::size_t end = 1;
  while (end < s.size() && ((s[end] >= 'a' && s[end] <= 'z') || (s[end] >= '0' && s[end] <= '9') ||
                            s[end] == '_' || s[end] == '-'))
    ++end;
  const std::string_view name = s.substr(1, end - 1);
  if (name.empty() || end == s.size() || (s[end] != '>' && s[end] != ' ' && s[end] != '/')) return false;
  if (is_block_tag(name)) return true;
  return s.ends_with("</" + std::string(name) + ">");
}

bool has_reasoning_tag(std::string_view s) {
  for (std::string_view tag : kReasoningTags)
    if (s.find(tag) != std::string_view::npos) return true;
  return false;
}

// "... (note: i fixed the spelling)": the note's parenthesis closes at the very end.
bool ends_with_note(std::string_view s) {
  if (!s.ends_with(')')) return false;
  const std::size_t at = s.rfind("(note");
  if (at == std::string_view::npos) return false;
  const std::string_view inside = s.substr(at + 1);
  bool opening = false;
  for (std::string_view o : kNoteOpenings) opening = opening || inside.starts_with(o);
  if (!opening) return false;
  int depth = 0;
  for (std::size_t i = at; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) return i == s.size() - 1;
  }
  return false;
}

std::string with_plain_apostrophes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s.substr(i).starts_with("\u2019")) {
      out += '\'';
      i += 3;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace

bool is_wrapped(std::string_view lower) {
  const std::string plain = with_plain_apostrophes(lower);
  const std::string_view s = plain;
  return has_preface(s) || is_emphasised_whole(s) || opens_with_heading_or_quote(s) ||
         is_marked_up_whole(s) || has_reasoning_tag(s) || ends_with_note(s);
}

}  // namespace orvane_core::guardrails::detail
