// Opening pages, folders and settings through the desktop's own tools, with stand-in tools
// that record the argument vector and the descriptors they were given and end as told.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "linux/desktop_opener.hpp"
#include "linux/process_launcher.hpp"
#include "linux/services.hpp"
#include "linux/x11_workspace.hpp"
#include "orvane/core/files.hpp"
#include "orvane/macshell/permissions.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = orvane_macshell::platform;
using namespace std::chrono_literals;
using orvane_macshell::linux_desktop::DesktopLauncher;
using orvane_macshell::linux_desktop::DesktopOpener;
using Kind = platform::OpenFailure::Kind;
using platform::SettingsPane;

class DesktopOpenerTest : public ::testing::Test {
 protected:
  // A program in the fake bin folder that writes its arguments and open descriptors, then
  // runs `then` (an exit status, or a pause that outlasts the opener's bound).
  void tool(const std::string& name, const std::string& then = "exit 0") {
    const fs::path p = dir.path / "bin" / name;
    fs::create_directories(p.parent_path());
    const std::string record = (dir.path / "record").string();
    const std::string script =
        "#!/bin/sh\necho \"$0 $*\" > " + record + "\nls /proc/self/fd >> " + record + "\n" + then + "\n";
    ASSERT_TRUE(orvane_core::files::write_whole(p, script).has_value());
    ::chmod(p.c_str(), 0755);
  }
  std::string record() const { return orvane_core::files::read_text(dir.path / "record").value_or(""); }
  std::string bin() const { return (dir.path / "bin").string(); }
  DesktopOpener opener(DesktopOpener::Bounds bounds = {}) {
    return DesktopOpener(std::make_shared<DesktopLauncher>(), dir.path / "bin", bounds);
  }
  static void expect_failure(const platform::OpenAnswer& a, Kind kind, const std::string& program,
                             const std::string& detail) {
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().kind, kind);
    EXPECT_EQ(a.error().program, program);
    EXPECT_EQ(a.error().detail, detail);
  }
  orvane_test::TempDir dir;
};

TEST_F(DesktopOpenerTest, TheOpenerGetsTheTargetAndOnlyTheStandardDescriptors) {
  tool("xdg-open");
  auto o = opener();
  ASSERT_TRUE(o.open_url("https://orvane.test/rate").has_value());
  // ls lists 0, 1, 2 and its own directory descriptor 3: nothing of ours leaks.
  EXPECT_EQ(record(), bin() + "/xdg-open https://orvane.test/rate\n0\n1\n2\n3\n");
  ASSERT_TRUE(o.open_folder("/var/log/orvane").has_value());
  EXPECT_EQ(record(), bin() + "/xdg-open /var/log/orvane\n0\n1\n2\n3\n");
}

TEST_F(DesktopOpenerTest, TheOpenersExitStatusIsTheAnswer) {
  tool("xdg-open", "exit 3");  // xdg-open's "the action failed"
  auto o = opener();
  expect_failure(o.open_url("https://orvane.test/rate"), Kind::Failed, "xdg-open", "exit status 3");
  expect_failure(o.open_folder("/tmp"), Kind::Failed, "xdg-open", "exit status 3");
  tool("xdg-open", "kill -9 $$");
  expect_failure(o.open_folder("/tmp"), Kind::Failed, "xdg-open", "killed by signal 9");
}

TEST_F(DesktopOpenerTest, AnOpenerThatKeepsRunningPastTheBoundIsNoAnswer) {
  tool("xdg-open", "exec sleep 3");
  auto o = opener({200ms, 200ms});
  const auto started = std::chrono::steady_clock::now();
  expect_failure(o.open_url("https://orvane.test/rate"), Kind::NoAnswer, "xdg-open", "0.2 s");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(DesktopOpenerTest, GioStandsInForAMissingXdgOpen) {
  tool("gio");
  ASSERT_TRUE(opener().open_folder("/tmp").has_value());
  EXPECT_EQ(record().substr(0, bin().size() + 14), bin() + "/gio open /tmp");
  expect_failure(DesktopOpener(std::make_shared<DesktopLauncher>(), dir.path / "none").open_url("x"),
                 Kind::NoOpener, "xdg-open", "");
}

TEST_F(DesktopOpenerTest, SettingsOpenOnlyWhatThisDesktopHasAndSaySoOtherwise) {
  auto o = opener({200ms, 200ms});
  expect_failure(o.open_settings(SettingsPane::Microphone), Kind::NoTool, "gnome-control-center", "");
  expect_failure(o.open_settings(SettingsPane::LoginItems), Kind::NoTool, "gnome-session-properties", "");
  for (auto pane : {SettingsPane::Accessibility, SettingsPane::InputMonitoring})
    expect_failure(o.open_settings(pane), Kind::NoSuchPane, "", "");

  // A settings tool is the window itself: running on is success, an early failure is not.
  tool("pavucontrol", "exec sleep 3");
  ASSERT_TRUE(o.open_settings(SettingsPane::Microphone).has_value());
  EXPECT_EQ(record().substr(0, bin().size() + 13), bin() + "/pavucontrol ");
  // A bound a loaded machine cannot outrun, so the early exit is seen.
  tool("xfce4-session-settings", "exit 1");
  expect_failure(opener({5s, 5s}).open_settings(SettingsPane::LoginItems), Kind::Failed,
                 "xfce4-session-settings", "exit status 1");
}

TEST_F(DesktopOpenerTest, PaneErrorsReachThePageAsSentences) {
  auto sim = orvane_macshell::sim::make(false);
  auto s = orvane_test::services_of(*sim);
  s.workspace = std::make_shared<orvane_macshell::linux_desktop::X11Workspace>(
      std::make_shared<DesktopOpener>(opener()));
  const auto p = std::make_shared<platform::Platform>(s);
  EXPECT_EQ(orvane_macshell::permissions::open_pane(*p, "microphone").error(),
            "could not open the sound settings: no tool for them is installed");
  EXPECT_EQ(orvane_macshell::permissions::open_pane(*p, "accessibility").error(),
            "could not open this desktop's settings: this desktop has no settings page for this permission");
}

TEST(DesktopLauncher, AProgramThatCannotStartIsAnErrorNotAChild) {
  DesktopLauncher launcher;
  auto pid = launcher.spawn("/nonexistent/orvane/missing", {});
  ASSERT_FALSE(pid.has_value());
  EXPECT_EQ(pid.error(), std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(launcher.spawn("relative/prog", {}).has_value());
  // Whatever /usr/bin/open is here, it is not the Mac's.
  const auto bundle = launcher.spawn("/usr/bin/open", {"-n", "/Applications/Orvane.app"});
  ASSERT_FALSE(bundle.has_value());
  EXPECT_EQ(bundle.error().message(), "this desktop has no application bundles");
}

}  // namespace
