/*
 * Tests autostart on the simulated platform. It covers how the login-item status and bundle
 * placement map to states, and that set reports the state read back afterwards. It checks that
 * seeding registers once behind a marker file and that the first-close question is asked once. It
 * also covers opening the login-items settings and detecting a launch at sign-in. The fixture
 * points the executable at a bundle path and puts a not-yet-created data folder inside a temp dir.
 */
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "orvane/macshell/autostart.hpp"
#include "orvane/macshell/sim/platform.hpp"
#include "support/sim_fixture.hpp"
#include "temp_dir.hpp"

namespace {

using namespace orvane_macshell;
using autostart::AutostartState;
namespace fs = std::filesystem;

// Matches the .app/Contents/MacOS layout; the plain path does not.
constexpr const char* kBundleExe = "/Applications/Orvane.app/Contents/MacOS/orvane_app";
constexpr const char* kPlainExe = "/home/u/build/app/orvane_app";

class AutostartTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // Left uncreated so that seed_once has to make the folder itself.
    data_ = root_ / "Library" / "Application Support" / "Orvane";  // not created yet
    sim->system_info->set_executable_path(fs::path(kBundleExe));
    sim->system_info->set_arguments({kBundleExe});
  }
  orvane_test::TempDir temp_{"orvane-autostart"};
  const fs::path& root_ = temp_.path();
  fs::path data_;
};

// Every state has a distinct word, and the two policy states compare unequal.
TEST(AutostartWords, EveryStateHasItsWord) {
  EXPECT_EQ(autostart::word(AutostartState::On), "on");
  EXPECT_EQ(autostart::word(AutostartState::Off), "off");
  EXPECT_EQ(autostart::word(AutostartState::OffTaskManager), "off-task-manager");
  EXPECT_EQ(autostart::word(AutostartState::Policy(true)), "policy-on");
  EXPECT_EQ(autostart::word(AutostartState::Policy(false)), "policy-off");
  EXPECT_EQ(autostart::word(AutostartState::Unavailable), "unavailable");
  EXPECT_NE(AutostartState::Policy(true), AutostartState::Policy(false));
}

TEST_F(AutostartTest, StatusTimesBundleTable) {
  struct Row {
    std::optional<int> status;  // absent: the service is missing
    bool bundle;
    AutostartState want;
  };
  // Status 3 reads as Off only inside a bundle; 4, -1 and a missing service read as Unavailable.
  const Row rows[] = {
      {0, true, AutostartState::Off},
      {0, false, AutostartState::Off},
      {1, true, AutostartState::On},
      {1, false, AutostartState::On},
      {2, true, AutostartState::OffTaskManager},
      {2, false, AutostartState::OffTaskManager},
      {3, true, AutostartState::Off},
      {3, false, AutostartState::Unavailable},
      {4, true, AutostartState::Unavailable},
      {-1, true, AutostartState::Unavailable},
      {std::nullopt, true, AutostartState::Unavailable},
  };
  for (const auto& row : rows) {
    // A missing status is traced as -99.
    SCOPED_TRACE(testing::Message() << row.status.value_or(-99) << (row.bundle ? " bundle" : " folder"));
    sim->login_items->set_status(row.status);
    sim->system_info->set_executable_path(fs::path(row.bundle ? kBundleExe : kPlainExe));
    EXPECT_EQ(autostart::in_app_bundle(platform()), row.bundle);
    EXPECT_EQ(autostart::state(platform()), row.want);
  }
  // No known executable path counts as not in a bundle.
  sim->system_info->set_executable_path(std::nullopt);
  EXPECT_FALSE(autostart::in_app_bundle(platform()));
}

TEST_F(AutostartTest, SetReportsWhatMacOSSaysAfterwards) {
  // set returns the status read after its request: register result 2 gives OffTaskManager, a
  // refused request leaves On, and a missing service gives Unavailable.
  sim->login_items->set_register_result(2);
  EXPECT_EQ(autostart::set(platform(), true), AutostartState::OffTaskManager);
  EXPECT_EQ(autostart::set(platform(), false), AutostartState::Off);
  sim->login_items->set_status(1);
  sim->login_items->fail_requests(true);
  EXPECT_EQ(autostart::set(platform(), false), AutostartState::On) << "a refused request is not an error";
  sim->login_items->set_status(std::nullopt);
  EXPECT_EQ(autostart::set(platform(), true), AutostartState::Unavailable);
}

TEST_F(AutostartTest, SeedOnceRegistersAtTheFirstLaunchOnly) {
  // The first seed registers once and writes an empty marker file; after the user turns autostart
  // off, later seeds return false and do not register again.
  EXPECT_TRUE(autostart::seed_once(platform(), data_));
  EXPECT_EQ(sim->login_items->register_count(), 1u);
  EXPECT_TRUE(fs::is_regular_file(data_ / "autostart-seeded"));
  EXPECT_EQ(fs::file_size(data_ / "autostart-seeded"), 0u);
  // The user turns it off; later launches leave that alone.
  EXPECT_EQ(autostart::set(platform(), false), AutostartState::Off);
  EXPECT_FALSE(autostart::seed_once(platform(), data_));
  EXPECT_FALSE(autostart::seed_once(platform(), data_));
  EXPECT_EQ(sim->login_items->register_count(), 1u);
  EXPECT_EQ(autostart::state(platform()), AutostartState::Off);
}

TEST_F(AutostartTest, SeedOnceSequences) {
  struct Row {
    const char* name;
    std::optional<int> status;
    bool bundle;
    bool seeded;  // the answer and the marker
    std::size_t registers;
  };
  // Enabled and awaiting-approval count as seeded without registering; status 3 outside a bundle,
  // unknown or missing service writes no marker, so a later launch tries again.
  const Row rows[] = {
      {"not registered", 0, true, true, 1},
      {"already enabled", 1, true, true, 0},
      {"awaiting approval", 2, true, true, 0},
      {"not found in a bundle", 3, true, true, 1},
      {"not found outside a bundle", 3, false, false, 0},
      {"unknown status", 9, true, false, 0},
      {"service missing", std::nullopt, true, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(data_);
    // Each row starts from a fresh simulation and no data folder, so register counts and markers
    // do not carry over.
    sim = sim::make();
    sim->login_items->set_status(row.status);
    sim->system_info->set_executable_path(fs::path(row.bundle ? kBundleExe : kPlainExe));
    EXPECT_EQ(autostart::seed_once(platform(), data_), row.seeded);
    EXPECT_EQ(fs::exists(data_ / "autostart-seeded"), row.seeded);
    EXPECT_EQ(sim->login_items->register_count(), row.registers);
  }
}

TEST_F(AutostartTest, SeedOnceThatCannotWriteItsMarkerTriesAgainNextLaunch) {
  fs::create_directories(data_.parent_path());
  // A file where the data folder should be: the marker cannot be written.
  std::FILE* f = std::fopen(data_.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(autostart::seed_once(platform(), data_));
  fs::remove(data_);
  EXPECT_TRUE(autostart::seed_once(platform(), data_));
}

TEST_F(AutostartTest, AskOnFirstCloseOnceWhileApprovalIsPending) {
  // Status 1 does not ask and writes no marker; status 2 asks once and then records
  // "autostart-asked", so later calls answer false.
  sim->login_items->set_status(1);
  EXPECT_FALSE(autostart::ask_on_first_close(platform(), data_));
  EXPECT_FALSE(fs::exists(data_ / "autostart-asked"));
  sim->login_items->set_status(2);
  EXPECT_TRUE(autostart::ask_on_first_close(platform(), data_));
  EXPECT_TRUE(fs::exists(data_ / "autostart-asked"));
  EXPECT_FALSE(autostart::ask_on_first_close(platform(), data_));
  EXPECT_FALSE(autostart::ask_on_first_close(platform(), data_));
}

TEST_F(AutostartTest, OpenLoginItemsAnswersAsTheSystemDid) {
  // The default open answer succeeds, a scripted NoTool failure is passed through unchanged, and
  // both requests target the login-items settings.
  EXPECT_TRUE(autostart::open_login_items(platform()).has_value());
  const platform::OpenFailure none{platform::OpenFailure::Kind::NoTool, "gnome-session-properties", ""};
  sim->workspace->set_open_answer(std::unexpected(none));
  const auto answer = autostart::open_login_items(platform());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind, platform::OpenFailure::Kind::NoTool);
  ASSERT_EQ(sim->workspace->opens().size(), 2u);
  EXPECT_EQ(sim->workspace->opens()[0].what, "settings");
  EXPECT_EQ(sim->workspace->opens()[0].target, "login_items");
}

TEST_F(AutostartTest, LaunchedAtSignIn) {
  // Only the exact "--autostart" argument counts, so "--autostart=1" and a bare "autostart" do
  // not. After that, the launch event property decides.
  EXPECT_FALSE(autostart::launched_at_sign_in(platform()));
  sim->system_info->set_arguments({kBundleExe, "--quiet", "--autostart"});
  EXPECT_TRUE(autostart::launched_at_sign_in(platform()));
  sim->system_info->set_arguments({kBundleExe, "--autostart=1", "autostart"});
  EXPECT_FALSE(autostart::launched_at_sign_in(platform()));
  sim->launch_event->set_launch_property(0x6F646F63);  // 'odoc', an ordinary open
  EXPECT_FALSE(autostart::launched_at_sign_in(platform()));
  sim->launch_event->set_launch_property(0x6C676974);  // 'lgit'
  EXPECT_TRUE(autostart::launched_at_sign_in(platform()));
}

}  // namespace
