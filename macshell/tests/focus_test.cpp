/*
 * Checks the focus helpers against the simulated platform from the SimTest fixture. capture turns
 * the workspace's frontmost application into a ForegroundInfo, and flags_directional_marks matches
 * whole editor identifiers. ax_trusted reads the accessibility service and secure_field_state
 * reads the secure-input service. Each case sets simulator state first and then calls the
 * function, so results depend on the order of set and call.
 */
#include "orvane/macshell/focus.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

#include "support/sim_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using orvane_macshell::focus::ForegroundInfo;
namespace focus = orvane_macshell::focus;
namespace platform = orvane_macshell::platform;

TEST_F(SimTest, CaptureReadsTheFrontmostApplication) {
  struct Case {
    std::optional<platform::FrontApp> front;
    ForegroundInfo expected;
  };
  // The cases follow capture's fallbacks. It uses the bundle id when there is one, else the name,
  // else an empty string. No frontmost app gives {"", 0}, and a negative pid such as -5 comes back
  // as 0 while its id is kept.
  const std::vector<Case> cases{
      {std::nullopt, {"", 0}},
      {platform::FrontApp{77, "com.apple.TextEdit", "TextEdit"}, {"com.apple.TextEdit", 77}},
      {platform::FrontApp{78, std::nullopt, "Terminal"}, {"Terminal", 78}},
      {platform::FrontApp{79, std::nullopt, std::nullopt}, {"", 79}},
      {platform::FrontApp{-5, "com.example", std::nullopt}, {"com.example", 0}},
  };
  for (const auto& c : cases) {
    sim->workspace->set_frontmost(c.front);
    EXPECT_EQ(focus::capture(platform()), c.expected);
  }
  // With no frontmost app is_self is false; only a pid equal to this process's own getpid() makes
  // it true.
  sim->workspace->set_frontmost(std::nullopt);
  EXPECT_FALSE(focus::capture(platform()).is_self(platform()));
  sim->workspace->set_frontmost(platform::FrontApp{::getpid(), "org.orvane", std::nullopt});
  EXPECT_TRUE(focus::capture(platform()).is_self(platform()));
}

TEST(ForegroundInfoTest, DirectionalMarkEditorsMatchWholeIdsIgnoringAsciiCase) {
  struct Case {
    const char* id;
    bool marks;
  };
  // An id must match a listed one in full, ignoring ASCII case only. A trailing ".helper", a
  // one-letter truncation or an empty id never matches.
  const std::vector<Case> cases{
      {"com.microsoft.vscode", true},          {"COM.MICROSOFT.VSCODE", true},
      {"com.microsoft.VSCodeInsiders", true},  {"com.vscodium", true},
      {"com.todesktop.230313mzl4w4u92", true}, {"com.microsoft.vscode.helper", false},
      {"com.microsoft.vscod", false},          {"", false},
      {"com.apple.TextEdit", false},
  };
  for (const auto& c : cases) EXPECT_EQ((ForegroundInfo{c.id, 1}.flags_directional_marks()), c.marks) << c.id;
}

TEST_F(SimTest, TrustAndSecureInputComeFromTheServices) {
  // The fixture starts trusted. Passing false never prompts, so the count stays 0. Passing true
  // prompts once, and with trust_on_prompt set the answer flips to true.
  EXPECT_TRUE(focus::ax_trusted(platform(), false));
  sim->accessibility->set_trusted(false);
  sim->accessibility->set_trust_on_prompt(true);
  EXPECT_FALSE(focus::ax_trusted(platform(), false));
  EXPECT_EQ(sim->accessibility->prompt_count(), 0u);
  EXPECT_TRUE(focus::ax_trusted(platform(), true));
  EXPECT_EQ(sim->accessibility->prompt_count(), 1u);
  EXPECT_FALSE(focus::secure_field_state(platform(), 250ms));
  sim->secure_input->set_enabled(true);
  EXPECT_TRUE(focus::secure_field_state(platform(), 250ms));
}

}  // namespace
