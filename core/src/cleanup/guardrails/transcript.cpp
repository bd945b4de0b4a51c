// Checks of the raw transcript, before any cleanup.
#include <orvane/core/guardrails.hpp>

#include <orvane/core/unicode.hpp>

#include "cleanup/guardrails/shares.hpp"

#include <algorithm>

namespace orvane_core::guardrails {

using detail::count_of;
using detail::known;

GuardrailVerdict stt_plausibility_verdict(std::string_view transcript, const LanguageProfile& profile) {
  const ScriptCounts c = ScriptCounts::of(transcript);
  const std::uint64_t all = known(c) + c.other;
  if (all == 0) return GuardrailVerdict::None;
  if (static_cast<double>(c.other) / static_cast<double>(all) > 0.15) return GuardrailVerdict::Implausible;
  const auto scripts = profile.scripts();
  const bool fits = std::any_of(scripts.begin(), scripts.end(), [&](Script s) { return count_of(c, s) > 0; });
  return fits ? GuardrailVerdict::None : GuardrailVerdict::Implausible;
}

bool vocabulary_flipped_script(std::string_view transcript, Language language) {
  const ScriptCounts c = ScriptCounts::of(transcript);
  if (known(c) + c.other == 0) return false;
  if (count_of(c, language::script(language)) > 0) return false;
  const std::uint64_t t = known(c);
  if (t == 0) return false;
  auto above = [t](std::uint64_t n) { return static_cast<double>(n) / static_cast<double>(t) > 0.05; };
  if (language != Language::Arabic && language != Language::Urdu && above(c.arabic)) return true;
  if (language == Language::Hindi) return above(c.bengali);
  return above(c.devanagari) || (language != Language::Bengali && above(c.bengali));
}

std::string comparable(std::string_view text) {
  std::string out;
  for (std::string_view word : unicode::split_white_space(text)) {
    const std::string k = detail::key(word);
    if (k.empty()) continue;
    if (!out.empty()) out += ' ';
    out += k;
  }
  return out;
}

bool is_vocabulary_echo(std::string_view transcript, std::string_view prompt) {
  const std::string t = comparable(transcript);
  if (unicode::split_space(t).size() < 3) return false;
  const std::string p = comparable(prompt);
  if (p.empty()) return false;
  return p.find(t) != std::string::npos;
}

}  // namespace orvane_core::guardrails
