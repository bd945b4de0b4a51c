/*
 * Checks the permission helpers against simulated platform services. It covers the microphone
 * status words and that requests return without waiting, leaving the answer to a later status
 * read. It also checks that status reads never prompt, and how settings pane names are accepted
 * and failures worded.
 */
#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "orvane/macshell/permissions.hpp"
#include "orvane/macshell/sim/platform.hpp"
#include "support/sim_fixture.hpp"

namespace {

using namespace orvane_macshell;

class PermissionsTest : public SimTest {};

TEST_F(PermissionsTest, MicrophoneStatusWords) {
  // Status 0 maps to "not-asked" and 3 to "granted"; every other code, including an unknown 7 and
  // no status at all, maps to "denied".
  const std::pair<std::optional<int>, const char*> rows[] = {
      {0, "not-asked"}, {1, "denied"}, {2, "denied"}, {3, "granted"}, {7, "denied"}, {std::nullopt, "denied"},
  };
  for (const auto& [status, word] : rows) {
    SCOPED_TRACE(status.value_or(-1));
    sim->media_auth->set_status(status);
    EXPECT_EQ(permissions::microphone(platform()), word);
  }
}

TEST_F(PermissionsTest, RequestMicrophoneReturnsAtOnceAndTheAnswerIsReadLater) {
  sim->media_auth->set_status(0);
  // The simulated service answers a request with status 3, so the next status read gives
  // "granted".
  sim->media_auth->set_answer_on_request(3);
  permissions::request_microphone(platform());
  EXPECT_EQ(sim->media_auth->request_count(), 1u);
  EXPECT_EQ(permissions::microphone(platform()), "granted");
  sim->media_auth->set_status(std::nullopt);
  permissions::request_microphone(platform());  // the capture class is missing: nothing happens
  // With no status available the request is not made, so the count stays at one.
  EXPECT_EQ(sim->media_auth->request_count(), 1u);
}

TEST_F(PermissionsTest, AccessibilityPromptsOnlyWhenAsked) {
  sim->accessibility->set_trusted(false);
  // Reading the status never prompts; only request_accessibility does.
  EXPECT_FALSE(permissions::accessibility(platform()));
  EXPECT_EQ(sim->accessibility->prompt_count(), 0u);
  sim->accessibility->set_trust_on_prompt(true);
  EXPECT_TRUE(permissions::request_accessibility(platform()));
  EXPECT_EQ(sim->accessibility->prompt_count(), 1u);
  EXPECT_TRUE(permissions::accessibility(platform()));
}

TEST_F(PermissionsTest, InputMonitoringPreflightAndRequest) {
  sim->keyboard->set_listen_access(false);
  EXPECT_FALSE(permissions::input_monitoring(platform()));
  EXPECT_EQ(sim->keyboard->request_count(), 0u);
  sim->keyboard->set_grant_on_request(true);
  // The request reports the granted access, and a later preflight check agrees.
  EXPECT_TRUE(permissions::request_input_monitoring(platform()));
  EXPECT_EQ(sim->keyboard->request_count(), 1u);
  EXPECT_TRUE(permissions::input_monitoring(platform()));
}

TEST_F(PermissionsTest, OpenPaneArguments) {
  struct Row {
    const char* name;
    std::optional<std::string> pane;  // absent: refused with the error below
    std::string error;
  };
  // Names are matched exactly: a capital letter, extra characters or an empty name is refused with
  // the name quoted in the error.
  const Row rows[] = {
      {"microphone", "microphone", ""},
      {"accessibility", "accessibility", ""},
      {"input_monitoring", "input_monitoring", ""},
      {"camera", std::nullopt, "unknown permission: camera"},
      {"Microphone", std::nullopt, "unknown permission: Microphone"},
      {"microphone;rm -rf", std::nullopt, "unknown permission: microphone;rm -rf"},
      {"", std::nullopt, "unknown permission: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto before = sim->workspace->opens().size();
    const auto result = permissions::open_pane(platform(), row.name);
    const auto launches = sim->workspace->opens();
    if (row.pane) {
      EXPECT_TRUE(result);
      ASSERT_EQ(launches.size(), before + 1);
      EXPECT_EQ(launches.back().what, "settings");
      EXPECT_EQ(launches.back().target, *row.pane);
    } else {
      EXPECT_EQ(result, std::unexpected(row.error));
      EXPECT_EQ(launches.size(), before) << "nothing is started for an unknown name";
    }
  }
}

TEST_F(PermissionsTest, OpenPaneThatFailsSaysWhy) {
  // A program that cannot start is worded as "could not open the sound settings: " followed by the
  // program, "could not start:" and the system reason.
  sim->workspace->set_open_answer(std::unexpected(platform::OpenFailure{
      platform::OpenFailure::Kind::CannotStart, "pavucontrol", "No such file or directory"}));
  EXPECT_EQ(permissions::open_pane(platform(), "microphone"),
            std::unexpected(std::string("could not open the sound settings: pavucontrol could not start: No "
                                        "such file or directory")));
  // A desktop without a matching page gets a message that names no program.
  sim->workspace->set_open_answer(
      std::unexpected(platform::OpenFailure{platform::OpenFailure::Kind::NoSuchPane, "", ""}));
  EXPECT_EQ(
      permissions::open_pane(platform(), "accessibility"),
      std::unexpected(std::string("could not open this desktop's settings: this desktop has no settings "
                                  "page for this permission")));
}

}  // namespace
