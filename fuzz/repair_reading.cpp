// A repair as the cleanup stage reads it: the endpoint's answer (a chat body, or its content
// alone) with the reasoning stripped, then the guardrails against the text that was sent.
// The first byte picks the answer's form and the languages; a NUL byte ends the text sent.
#include <orvane/core/byo.hpp>
#include <orvane/core/cleanup.hpp>
#include <orvane/core/guardrails.hpp>
#include <orvane/core/unicode.hpp>

#include "support.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace guardrails = orvane_core::guardrails;
using orvane_core::Language;
using orvane_core::LanguageProfile;
using V = orvane_core::GuardrailVerdict;

// The answer's text as the chat client hands it on, or nothing when it would fail first.
std::optional<std::string> answer_text(bool chat_body, std::string_view answer) {
  if (!chat_body) return orvane_core::byo::strip_reasoning(answer);
  auto parsed = orvane_core::byo::parse_chat_response(answer);
  if (!parsed || parsed->choices.empty() || !parsed->choices.front().message.content) return std::nullopt;
  return orvane_core::byo::strip_reasoning(*parsed->choices.front().message.content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::array<LanguageProfile, 4> profiles = {
      LanguageProfile::create({Language::English}),
      LanguageProfile::create({Language::English, Language::Urdu}),
      LanguageProfile::create({Language::Hindi, Language::Bengali}),
      LanguageProfile::create({Language::French, Language::Arabic}),
  };
  const LanguageProfile& profile = profiles[(data[0] >> 1) % profiles.size()];
  const std::string_view rest = orvane_fuzz::text(data + 1, size - 1);
  const std::size_t cut = rest.find('\0');
  const std::string_view before = rest.substr(0, cut);
  const std::string_view answer = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);

  const auto after = answer_text((data[0] & 1) != 0, answer);
  if (!after) return 0;
  if (orvane_core::unicode::trim(*after) != *after) __builtin_trap();  // handed on trimmed

  const V verdict = guardrails::check(before, *after, profile);
  if (verdict == V::Implausible) __builtin_trap();  // only the transcript check gives it
  // Content is checked first, so whatever it finds is the verdict.
  if (const V content = guardrails::content_verdict(*after); content != V::None && verdict != content)
    __builtin_trap();
  // The later steps on their own, since check stops at the first that fails.
  (void)guardrails::script_verdict(before, *after);
  (void)guardrails::language_verdict(before, *after, profile);
  (void)guardrails::length_verdict(before, *after);
  (void)guardrails::truncation_verdict(before, *after);
  (void)guardrails::rewrite_verdict(before, *after);

  const auto cleaned = orvane_core::pipeline::finish_optional_stage(std::string(before), *after, profile);
  if ((verdict == V::None) != (cleaned.text == *after && cleaned.stage.label() == "enhanced"))
    __builtin_trap();
  return 0;
}
