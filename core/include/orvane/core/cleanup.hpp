#pragma once
// The cleanup stage of a dictation: the fixed rules, then an optional
// language-model repair that the guardrails must accept, then the dash and
// punctuation repairs. Never fails: every problem is folded into the Stage.
// Runs on the engine's thread; only the repairer's request blocks.

#include <cstdint>
#include <string>
#include <string_view>

#include <orvane/core/byo.hpp>
#include <orvane/core/dictionary.hpp>
#include <orvane/core/guardrails.hpp>
#include <orvane/core/language.hpp>
#include <orvane/core/rules.hpp>
#include <orvane/core/settings.hpp>

namespace orvane_core::pipeline {

// Why a repair request failed.
enum class FailureKind : std::uint8_t {
  Unreachable,
  RateLimited,
  AuthRejected,
  Protocol,
  Empty,
  ReasoningOnly
};
// "unreachable", "rate-limited", "auth-rejected", "protocol", "empty", "reasoning-only".
std::string_view label(FailureKind kind);
// The class of a repair error; TooLong and HttpStatus count as Protocol.
FailureKind failure_kind(const byo::LlmError& error);

// What happened to the text in the stage.
struct Stage {
  enum class Kind : std::uint8_t { Rules, Enhanced, Rejected, Unavailable, SkippedTooLong, Failed };
  Kind kind = Kind::Rules;
  GuardrailVerdict verdict = GuardrailVerdict::None;  // Rejected
  FailureKind failure = FailureKind::Unreachable;     // Failed

  static Stage rules() { return {Kind::Rules}; }
  static Stage enhanced() { return {Kind::Enhanced}; }
  static Stage rejected(GuardrailVerdict v) { return {Kind::Rejected, v}; }
  static Stage unavailable() { return {Kind::Unavailable}; }
  static Stage skipped_too_long() { return {Kind::SkippedTooLong}; }
  static Stage failed(FailureKind f) { return {Kind::Failed, GuardrailVerdict::None, f}; }

  // "rules", "enhanced", "rejected:{verdict}", "unavailable", "skipped:too-long", "failed:{kind}".
  std::string label() const;
  bool operator==(const Stage&) const = default;
};

// The text to insert and how it came about.
struct Cleaned {
  std::string text;
  Stage stage;
};

// The parts of the cleanup setting the stage reads.
struct CleanupOptions {
  bool repair_wanted = false;  // the level asks for a language model
  rules::RuleSwitches switches;
  bool strip_typographic_dashes = true;
};

// Rules, then (when wanted, a repairer is given and the text is not blank) one
// repair checked by the guardrails, then the dash and punctuation repairs.
Cleaned run(std::string_view transcript, const dictionary::Dictionary& dictionary,
            const CleanupOptions& options, const TextRepair* repairer, const LanguageProfile& profile);

// The answer with Enhanced when the guardrails find nothing wrong with it,
// else `base` with Rejected and the verdict.
Cleaned finish_optional_stage(std::string base, std::string_view answer, const LanguageProfile& profile);

// What the stage reads of the user's cleanup setting.
inline CleanupOptions options_of(const settings::CleanupSetting& s) {
  return {s.level != settings::CleanupLevel::Rules,
          {s.remove_fillers, s.spoken_punctuation, s.format_times},
          s.strip_typographic_dashes};
}
// `run` with the user's cleanup setting.
inline Cleaned run(std::string_view transcript, const dictionary::Dictionary& dictionary,
                   const settings::CleanupSetting& setting, const TextRepair* repairer,
                   const LanguageProfile& profile) {
  return run(transcript, dictionary, options_of(setting), repairer, profile);
}

}  // namespace orvane_core::pipeline
