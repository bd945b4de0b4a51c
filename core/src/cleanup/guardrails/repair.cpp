// The verdict on a language model's repair of the rules-cleaned text.
#include <orvane/core/guardrails.hpp>

#include <orvane/core/rules.hpp>
#include <orvane/core/unicode.hpp>
#include <orvane/core/wer.hpp>

#include "cleanup/guardrails/shares.hpp"
#include "cleanup/guardrails/wrapping.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace orvane_core::guardrails {
namespace {

using detail::known;
using detail::share;

// Compared against the lower-cased text; the apostrophe is U+0027 only.
constexpr std::array<std::string_view, 17> kRefusalOpenings = {
    "i'm sorry",
    "i am sorry",
    "i cannot assist",
    "i cannot help",
    "i cannot process",
    "i cannot comply",
    "i cannot fulfill",
    "i can't assist",
    "i can't help with",
    "i'm unable to process",
    "i am unable to process",
    "as an ai",
    "here is a summary",
    "here is the repaired",
    "here's the repaired",
    "here is the corrected",
    "the corrected transcript",
};

constexpr std::array<Script, 3> kNonLatin = {Script::Arabic, Script::Devanagari, Script::Bengali};

// A line opening a Markdown code block: the model wrapped its answer instead of giving the text.
bool has_code_fence(std::string_view text) {
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = unicode::trim(text.substr(at, end - at));
    if (line.starts_with("```") || line.starts_with("~~~")) return true;
    at = end + 1;
  }
  return false;
}

std::vector<std::string> owned_words(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view w : unicode::split_white_space(text)) out.emplace_back(w);
  return out;
}

}  // namespace

std::string_view label(GuardrailVerdict v) {
  switch (v) {
    case GuardrailVerdict::None: return "none";
    case GuardrailVerdict::Short: return "short";
    case GuardrailVerdict::Long: return "long";
    case GuardrailVerdict::Content: return "content";
    case GuardrailVerdict::Translated: return "translated";
    case GuardrailVerdict::Implausible: return "implausible";
    case GuardrailVerdict::Rewritten: return "rewritten";
    case GuardrailVerdict::Truncated: return "truncated";
  }
  return "none";
}

ScriptCounts script_profile(std::string_view text) {
  ScriptCounts c = ScriptCounts::of(text);
  c.other = 0;
  return c;
}

GuardrailVerdict content_verdict(std::string_view after) {
  const std::string_view trimmed = unicode::trim(after);
  if (trimmed.empty()) return GuardrailVerdict::Content;
  const std::string lower = unicode::to_lower(trimmed);
  const std::string_view text = lower;
  for (std::string_view opening : kRefusalOpenings) {
    if (text.starts_with(opening)) return GuardrailVerdict::Content;
  }
  if (text.find("as an ai language model") != std::string_view::npos) return GuardrailVerdict::Content;
  if (has_code_fence(text) || detail::is_wrapped(text)) return GuardrailVerdict::Content;
  return GuardrailVerdict::None;
}

GuardrailVerdict script_verdict(std::string_view before, std::string_view after) {
  const ScriptCounts b = script_profile(before);
  const ScriptCounts a = script_profile(after);
  const std::uint64_t b_total = std::max<std::uint64_t>(known(b), 1);
  const std::uint64_t a_total = std::max<std::uint64_t>(known(a), 1);
  for (Script s : kNonLatin) {
    if (share(b, s, b_total) < 0.05 && share(a, s, a_total) > 0.2) return GuardrailVerdict::Translated;
  }
  return GuardrailVerdict::None;
}

GuardrailVerdict language_verdict(std::string_view before, std::string_view after,
                                  const LanguageProfile& profile) {
  const ScriptCounts b = ScriptCounts::of(before);
  const ScriptCounts a = ScriptCounts::of(after);
  const std::uint64_t a_total = known(a);
  const std::uint64_t b_total = known(b);
  if (a_total == 0) return GuardrailVerdict::None;

  const auto scripts = profile.scripts();
  const Script dominant = *a.dominant();  // a_total > 0, so there is one
  if (std::find(scripts.begin(), scripts.end(), dominant) == scripts.end()) {
    if (b_total == 0 || share(b, dominant, b_total) < 0.2) return GuardrailVerdict::Translated;
  }
  if (!profile.contains(Language::Hindi) && share(a, Script::Devanagari, a_total) > 0.05) {
    return GuardrailVerdict::Translated;
  }
  if (b_total == 0) return GuardrailVerdict::None;
  for (Script s : kNonLatin) {
    if (share(b, s, b_total) > 0.6 && share(a, s, a_total) < 0.05) return GuardrailVerdict::Translated;
  }
  return GuardrailVerdict::None;
}

GuardrailVerdict length_verdict(std::string_view before, std::string_view after) {
  const std::size_t before_chars = unicode::scalar_count(before);
  if (before_chars == 0) return GuardrailVerdict::None;
  const std::size_t w = unicode::split_white_space(before).size();
  // Short inputs may lose a lot to filler removal; long ones may not.
  double lower_bound = 0.4;
  if (w >= 40) {
    lower_bound = 0.7;
  } else if (w > 15) {
    lower_bound = 0.4 + static_cast<double>(w - 15) * 0.3 / 25.0;
  }
  const double ratio = static_cast<double>(unicode::scalar_count(after)) / static_cast<double>(before_chars);
  if (ratio < lower_bound) return GuardrailVerdict::Short;
  if (ratio > 1.3) return GuardrailVerdict::Long;
  return GuardrailVerdict::None;
}

GuardrailVerdict truncation_verdict(std::string_view before, std::string_view after) {
  const std::vector<std::string> b = owned_words(before);
  const auto a = unicode::split_white_space(after);
  if (a.empty() || a.size() >= b.size() || b.size() < 4) return GuardrailVerdict::None;
  const std::string first = detail::key(a.front());
  if (first.empty()) return GuardrailVerdict::None;

  for (std::size_t i = 1; i <= b.size() - a.size(); ++i) {
    if (detail::key(b[i]) != first) continue;
    std::string tail;
    for (std::size_t k = i; k < b.size(); ++k) {
      if (k > i) tail += ' ';
      tail += b[k];
    }
    const wer::WordErrorRate w = wer::word_error_rate(tail, after);
    if (w.reference_words >= 1 && w.rate <= 0.15) {
      return rules::head_drop_is_sanctioned(b, i) ? GuardrailVerdict::None : GuardrailVerdict::Truncated;
    }
  }
  return GuardrailVerdict::None;
}

GuardrailVerdict rewrite_verdict(std::string_view before, std::string_view after) {
  const wer::WordErrorRate w = wer::word_error_rate(before, after);
  if (w.reference_words == 0) return GuardrailVerdict::None;
  // Deletions are free: a repair may drop fillers and repeated words.
  const double changed =
      static_cast<double>(w.substitutions + w.insertions) / static_cast<double>(w.reference_words);
  return changed > 0.2 ? GuardrailVerdict::Rewritten : GuardrailVerdict::None;
}

GuardrailVerdict check(std::string_view before, std::string_view after, const LanguageProfile& profile) {
  // In order, stopping at the first failure: the later checks cost word alignments.
  GuardrailVerdict v = content_verdict(after);
  if (v == GuardrailVerdict::None) v = script_verdict(before, after);
  if (v == GuardrailVerdict::None) v = language_verdict(before, after, profile);
  if (v == GuardrailVerdict::None) v = length_verdict(before, after);
  if (v == GuardrailVerdict::None) v = truncation_verdict(before, after);
  if (v == GuardrailVerdict::None) v = rewrite_verdict(before, after);
  return v;
}

}  // namespace orvane_core::guardrails
