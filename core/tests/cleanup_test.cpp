/*
 * Runs pipeline::run over short transcripts with a scripted TextRepair, checking when the repairer
 * is asked, what text it receives, which answers are kept, and the stage label each outcome
 * yields. The fixture gives every run an empty dictionary and an English profile. The other tests
 * cover stage labels, the mapping from LlmError kinds to FailureKind, and how cleanup settings
 * become CleanupOptions.
 */
#include <orvane/core/cleanup.hpp>

#include <gtest/gtest.h>

using namespace orvane_core;
using byo::LlmError;
using pipeline::CleanupOptions;
using pipeline::FailureKind;
using pipeline::Stage;

namespace {

// Answers every repair with one scripted result and keeps what it was sent.
class FakeRepair final : public pipeline::TextRepair {
 public:
  // The same answer is returned on every call, whether it holds text or an LlmError.
  explicit FakeRepair(byo::RepairResult answer) : answer_(std::move(answer)) {}
  // repair is const in the interface, so the record of sent text is mutable; each call appends one
  // entry.
  byo::RepairResult repair(std::string_view text) const override {
    sent.emplace_back(text);
    return answer_;
  }
  mutable std::vector<std::string> sent;

 private:
  byo::RepairResult answer_;
};

// Options that ask for repair with default rule switches; only the dash-stripping flag varies.
CleanupOptions wanting_repair(bool strip_dashes = true) { return {true, {}, strip_dashes}; }

class CleanupStage : public ::testing::Test {
 protected:
  pipeline::Cleaned run(std::string_view transcript, const CleanupOptions& options,
                        const FakeRepair* repairer) {
    // Every test shares the empty dictionary and English profile, so outcomes differ only by
    // transcript, options and repairer.
    return pipeline::run(transcript, dictionary, options, repairer, profile);
  }
  dictionary::Dictionary dictionary;
  LanguageProfile profile = LanguageProfile::create({Language::English});
};

}  // namespace

TEST_F(CleanupStage, RulesLevelNeverAsks) {
  FakeRepair repairer(std::string("Something else entirely."));
  // Default options leave repair off, so even a present repairer with an unrelated answer is never
  // called; the rules drop the filler and capitalise.
  const auto out = run("um send it to the team", CleanupOptions{}, &repairer);
  EXPECT_EQ(out.text, "Send it to the team");
  EXPECT_EQ(out.stage.label(), "rules");
  EXPECT_TRUE(repairer.sent.empty());

  // The switches reach the rules.
  const auto kept = run("um send it", CleanupOptions{false, {false, true, true}, true}, nullptr);
  EXPECT_EQ(kept.text, "Um send it");
}

TEST_F(CleanupStage, NoRepairerOrNothingToSend) {
  // Repair is wanted but no repairer exists: the rule text is kept and the stage says unavailable.
  auto out = run("um send it to the team", wanting_repair(), nullptr);
  EXPECT_EQ(out.text, "Send it to the team");
  EXPECT_EQ(out.stage, Stage::unavailable());

  FakeRepair repairer(std::string("Hello."));
  // Filler alone cleans to empty text, which is never sent, so the stage stays rules.
  out = run("um uh", wanting_repair(), &repairer);
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(out.stage, Stage::rules());
  EXPECT_TRUE(repairer.sent.empty());
}

TEST_F(CleanupStage, AcceptedAndRejectedAnswers) {
  FakeRepair good(std::string("Send it to the team."));
  auto out = run("um send it to the team", wanting_repair(), &good);
  ASSERT_EQ(good.sent, std::vector<std::string>{"Send it to the team"});  // the rule-cleaned text is sent
  EXPECT_EQ(out.text, "Send it to the team.");
  EXPECT_EQ(out.stage.label(), "enhanced");

  FakeRepair apologetic(std::string("I'm sorry, but I can't help with that."));
  // The apology is caught by the content guardrail; the rule text is kept and the label names the
  // verdict.
  out = run("um send it to the team", wanting_repair(), &apologetic);
  EXPECT_EQ(out.text, "Send it to the team");
  EXPECT_EQ(out.stage.label(), "rejected:content");

  const auto direct =
      pipeline::finish_optional_stage("Send it to the team.", "Send it to the team, please.", profile);
  EXPECT_EQ(direct.text, "Send it to the team.");
  EXPECT_EQ(direct.stage, Stage::rejected(GuardrailVerdict::Long));
}

TEST_F(CleanupStage, RepairErrorsKeepTheRuleText) {
  const std::pair<LlmError, std::string> rows[] = {
      {LlmError::rate_limited(20), "failed:rate-limited"},
      {LlmError::auth_rejected(401), "failed:auth-rejected"},
      {LlmError::http_status(500), "failed:protocol"},
      {LlmError::unreachable("connection refused"), "failed:unreachable"},
      {LlmError::protocol("not JSON"), "failed:protocol"},
      {LlmError::empty(), "failed:empty"},
      {LlmError::reasoning_only(), "failed:reasoning-only"},
      {LlmError::too_long(), "skipped:too-long"},
  };
  // Each error keeps the rule text, with the spoken comma already turned into punctuation, after
  // exactly one call. too_long is labelled skipped rather than failed, and an HTTP 500 counts as
  // protocol.
  for (const auto& [error, label] : rows) {
    FakeRepair repairer{std::unexpected(error)};
    const auto out = run("hello comma world", wanting_repair(), &repairer);
    EXPECT_EQ(out.text, "Hello, world") << label;
    EXPECT_EQ(out.stage.label(), label);
    EXPECT_EQ(repairer.sent.size(), 1u);
  }
}

TEST_F(CleanupStage, DashesOnRequestForeignPunctuationAlways) {
  FakeRepair dashes(std::string("We met \u2014 briefly \u2014 today."));
  // With stripping off the answer's em dashes pass through; with it on each spaced dash becomes a
  // comma.
  auto out = run("we met \u2014 briefly \u2014 today", wanting_repair(false), &dashes);
  EXPECT_EQ(out.stage, Stage::enhanced());
  EXPECT_EQ(out.text, "We met \u2014 briefly \u2014 today.");
  out = run("we met \u2014 briefly \u2014 today", wanting_repair(true), &dashes);
  EXPECT_EQ(out.stage, Stage::enhanced());
  EXPECT_EQ(out.text, "We met, briefly, today.");

  // The full-width question mark becomes ASCII whatever the dash setting, and also when no repair
  // runs.
  FakeRepair full_width(std::string("Is it ready\uff1f"));
  out = run("is it ready", wanting_repair(false), &full_width);
  EXPECT_EQ(out.stage, Stage::enhanced());
  EXPECT_EQ(out.text, "Is it ready?");
  out = run("is it ready\uff1f", CleanupOptions{false, {}, false}, nullptr);  // the rules path too
  EXPECT_EQ(out.text, "Is it ready?");
}

TEST(CleanupLabels, EveryStageAndFailure) {
  const std::pair<Stage, std::string> stages[] = {
      {Stage::rules(), "rules"},
      {Stage::enhanced(), "enhanced"},
      {Stage::rejected(GuardrailVerdict::None), "rejected:none"},
      {Stage::rejected(GuardrailVerdict::Truncated), "rejected:truncated"},
      {Stage::unavailable(), "unavailable"},
      {Stage::skipped_too_long(), "skipped:too-long"},
      {Stage::failed(FailureKind::Unreachable), "failed:unreachable"},
      {Stage::failed(FailureKind::ReasoningOnly), "failed:reasoning-only"},
  };
  for (const auto& [stage, label] : stages) EXPECT_EQ(stage.label(), label);

  using K = LlmError::Kind;
  // failure_kind maps TooLong to Protocol, yet run labels that error skipped:too-long, so run
  // settles it before this mapping is consulted.
  const std::pair<K, FailureKind> kinds[] = {
      {K::Unreachable, FailureKind::Unreachable},
      {K::Protocol, FailureKind::Protocol},
      {K::Empty, FailureKind::Empty},
      {K::TooLong, FailureKind::Protocol},
      {K::ReasoningOnly, FailureKind::ReasoningOnly},
      {K::RateLimited, FailureKind::RateLimited},
      {K::AuthRejected, FailureKind::AuthRejected},
      {K::HttpStatus, FailureKind::Protocol},
  };
  for (const auto& [kind, want] : kinds) {
    LlmError e;
    e.kind = kind;
    EXPECT_EQ(pipeline::failure_kind(e), want) << e.debug();
  }
}

TEST(CleanupLabels, SettingsDecideWhetherToRepair) {
  settings::CleanupSetting s;
  s.remove_fillers = false;
  s.strip_typographic_dashes = false;
  for (const auto level :
       {settings::CleanupLevel::Rules, settings::CleanupLevel::LocalLlm, settings::CleanupLevel::Byo}) {
    s.level = level;
    // Only Rules turns repair off, and both model levels want it; the filler and dash switches are
    // copied while spoken punctuation stays on.
    const CleanupOptions o = pipeline::options_of(s);
    EXPECT_EQ(o.repair_wanted, level != settings::CleanupLevel::Rules);
    EXPECT_FALSE(o.switches.remove_fillers);
    EXPECT_TRUE(o.switches.spoken_punctuation);
    EXPECT_FALSE(o.strip_typographic_dashes);
  }
}
