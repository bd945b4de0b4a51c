// Non-speech markers and speaker-turn marks that recognizers write into transcripts.
#include <orvane/core/guardrails.hpp>

#include <orvane/core/unicode.hpp>

#include "cleanup/guardrails/shares.hpp"

#include <algorithm>
#include <array>

namespace orvane_core::guardrails {
namespace {

constexpr std::array<std::string_view, 25> kMarkerNames = {
    "silence",      "blankaudio",      "blank",           "pause",         "music",
    "noise",        "inaudible",       "inaudibleremark", "babycoos",      "babycrying",
    "babycries",    "crying",          "cries",           "sirenwailing",  "siren",
    "applause",     "laughter",        "laughs",          "sighs",         "coughs",
    "clearsthroat", "backgroundnoise", "nospeech",        "dramaticmusic", "indistinctchatter",
};

char closer_of(char opener) {
  switch (opener) {
    case '[': return ']';
    case '(': return ')';
    default: return '*';
  }
}

// An audio-event tag such as "BLANK_AUDIO" or "SOUND EFFECT": ASCII capitals, blanks,
// "-" and "_" only, with at least five letters.
bool is_capital_tag(std::string_view inside) {
  std::size_t letters = 0;
  for (char ch : inside) {
    if (ch >= 'A' && ch <= 'Z') {
      ++letters;
    } else if (ch != ' ' && ch != '-' && ch != '_') {
      return false;
    }
  }
  return letters >= 5;
}

bool is_marker(char opener, std::string_view inside) {
  if (opener == '[' && is_capital_tag(inside)) return true;
  const std::string name = detail::key(inside);
  return std::find(kMarkerNames.begin(), kMarkerNames.end(), name) != kMarkerNames.end();
}

std::string strip_markers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find_first_of("[(*", pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(closer_of(text[open]), open + 1);
    if (close == std::string_view::npos) break;
    out += text.substr(pos, open - pos);
    const std::string_view inside = text.substr(open + 1, close - open - 1);
    if (!is_marker(text[open], inside)) out += text.substr(open, close - open + 1);
    pos = close + 1;
  }
  if (pos < text.size()) out += text.substr(pos);
  return out;
}

std::string strip_turns_of_line(std::string_view line) {
  const auto words = unicode::split_space_keep_empty(line);
  if (std::find(words.begin(), words.end(), ">>") == words.end()) return std::string(line);
  std::string out;
  bool first = true;
  bool after_turn = false;
  for (std::string_view w : words) {
    if (w == ">>") {
      after_turn = true;
      continue;
    }
    const bool skip = w.empty() && after_turn;
    after_turn = false;
    if (skip) continue;
    if (!first) out += ' ';
    out += w;
    first = false;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string strip_speaker_turns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    out += strip_turns_of_line(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string strip_non_speech_markers(std::string_view text) {
  std::string out = strip_markers(text);
  if (out.find(">>") != std::string::npos) out = strip_speaker_turns(out);
  return out;
}

bool has_speech(std::string_view text) {
  const ScriptCounts c = ScriptCounts::of(strip_non_speech_markers(text));
  return detail::known(c) + c.other > 0;
}

}  // namespace orvane_core::guardrails
