#include <orvane/core/cleanup.hpp>

#include <fmt/format.h>

#include <orvane/core/unicode.hpp>

namespace orvane_core::pipeline {

std::string_view label(FailureKind kind) {
  switch (kind) {
    case FailureKind::Unreachable: return "unreachable";
    case FailureKind::RateLimited: return "rate-limited";
    case FailureKind::AuthRejected: return "auth-rejected";
    case FailureKind::Protocol: return "protocol";
    case FailureKind::Empty: return "empty";
    case FailureKind::ReasoningOnly: return "reasoning-only";
  }
  return "protocol";
}

FailureKind failure_kind(const byo::LlmError& error) {
  using K = byo::LlmError::Kind;
  switch (error.kind) {
    case K::Unreachable: return FailureKind::Unreachable;
    case K::Empty: return FailureKind::Empty;
    case K::ReasoningOnly: return FailureKind::ReasoningOnly;
    case K::RateLimited: return FailureKind::RateLimited;
    case K::AuthRejected: return FailureKind::AuthRejected;
    case K::Protocol:
    case K::TooLong:
    case K::HttpStatus: return FailureKind::Protocol;
  }
  return FailureKind::Protocol;
}

std::string Stage::label() const {
  switch (kind) {
    case Kind::Rules: return "rules";
    case Kind::Enhanced: return "enhanced";
    case Kind::Rejected: return fmt::format("rejected:{}", guardrails::label(verdict));
    case Kind::Unavailable: return "unavailable";
    case Kind::SkippedTooLong: return "skipped:too-long";
    case Kind::Failed: return fmt::format("failed:{}", pipeline::label(failure));
  }
  return "rules";
}

Cleaned finish_optional_stage(std::string base, std::string_view answer, const LanguageProfile& profile) {
  const GuardrailVerdict verdict = guardrails::check(base, answer, profile);
  if (verdict != GuardrailVerdict::None) return {std::move(base), Stage::rejected(verdict)};
  return {std::string(answer), Stage::enhanced()};
}

namespace {

Cleaned choose(std::string base, const CleanupOptions& options, const TextRepair* repairer,
               const LanguageProfile& profile) {
  if (!options.repair_wanted) return {std::move(base), Stage::rules()};
  if (!repairer) return {std::move(base), Stage::unavailable()};
  if (unicode::trim(base).empty()) return {std::move(base), Stage::rules()};  // nothing worth sending
  auto answer = repairer->repair(base);
  if (answer) return finish_optional_stage(std::move(base), *answer, profile);
  if (answer.error().kind == byo::LlmError::Kind::TooLong)
    return {std::move(base), Stage::skipped_too_long()};
  return {std::move(base), Stage::failed(failure_kind(answer.error()))};
}

}  // namespace

Cleaned run(std::string_view transcript, const dictionary::Dictionary& dictionary,
            const CleanupOptions& options, const TextRepair* repairer, const LanguageProfile& profile) {
  Cleaned out = choose(rules::apply(transcript, dictionary, options.switches), options, repairer, profile);
  if (options.strip_typographic_dashes) out.text = rules::replace_typographic_dashes(out.text);
  out.text = rules::repair_foreign_punctuation(out.text);
  return out;
}

}  // namespace orvane_core::pipeline
