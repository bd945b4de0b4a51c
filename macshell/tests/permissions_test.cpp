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
  sim->media_auth->set_answer_on_request(3);
  permissions::request_microphone(platform());
  EXPECT_EQ(sim->media_auth->request_count(), 1u);
  EXPECT_EQ(permissions::microphone(platform()), "granted");
  sim->media_auth->set_status(std::nullopt);
  permissions::request_microphone(platform());  // the capture class is missing: nothing happens
  EXPECT_EQ(sim->media_auth->request_count(), 1u);
}

TEST_F(PermissionsTest, AccessibilityPromptsOnlyWhenAsked) {
  sim->accessibility->set_trusted(false);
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
  EXPECT_TRUE(permissions::request_input_monitoring(platform()));
  EXPECT_EQ(sim->keyboard->request_count(), 1u);
  EXPECT_TRUE(permissions::input_monitoring(platform()));
}

TEST_F(PermissionsTest, OpenPaneArguments) {
  struct Row {
    const char* name;
    std::optional<std::string> url;  // absent: refused with the error below
    std::string error;
  };
  const Row rows[] = {
      {"microphone", "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", ""},
      {"accessibility", "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", ""},
      {"input_monitoring", "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent", ""},
      {"camera", std::nullopt, "unknown permission: camera"},
      {"Microphone", std::nullopt, "unknown permission: Microphone"},
      {"microphone;rm -rf", std::nullopt, "unknown permission: microphone;rm -rf"},
      {"", std::nullopt, "unknown permission: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto before = sim->process_launcher->launches().size();
    const auto result = permissions::open_pane(platform(), row.name);
    const auto launches = sim->process_launcher->launches();
    if (row.url) {
      EXPECT_TRUE(result);
      ASSERT_EQ(launches.size(), before + 1);
      EXPECT_EQ(launches.back().program, "/usr/bin/open");
      EXPECT_EQ(launches.back().args, std::vector<std::string>{*row.url});
    } else {
      EXPECT_EQ(result, std::unexpected(row.error));
      EXPECT_EQ(launches.size(), before) << "nothing is started for an unknown name";
    }
  }
}

TEST_F(PermissionsTest, OpenPaneThatCannotStartSaysWhy) {
  sim->process_launcher->fail_spawn(ENOENT);
  EXPECT_EQ(
      permissions::open_pane(platform(), "microphone"),
      std::unexpected(std::string("could not open this desktop's settings: No such file or directory")));
}

}  // namespace
