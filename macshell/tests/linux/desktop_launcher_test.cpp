// Opening folders, pages and panes through the desktop's opener, with a stand-in opener
// that records the argument vector and the descriptors it was given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "linux/process_launcher.hpp"
#include "linux/services.hpp"
#include "orvane/core/files.hpp"
#include "orvane/macshell/permissions.hpp"

namespace {

namespace fs = std::filesystem;
using orvane_macshell::linux_desktop::DesktopLauncher;

class DesktopLauncherTest : public ::testing::Test {
 protected:
  // A program in the fake bin folder that writes its arguments and open descriptors.
  void tool(const std::string& name) {
    const fs::path p = dir.path / "bin" / name;
    fs::create_directories(p.parent_path());
    const std::string script = "#!/bin/sh\necho \"$0 $*\" > " + (dir.path / "record").string() +
                               "\nexec ls /proc/self/fd >> " + (dir.path / "record").string() + "\n";
    ASSERT_TRUE(orvane_core::files::write_whole(p, script).has_value());
    ::chmod(p.c_str(), 0755);
  }
  // The record of the finished child.
  std::string run(DesktopLauncher& launcher, std::vector<std::string> args) {
    auto pid = launcher.spawn("/usr/bin/open", args);
    if (!pid) return "error: " + pid.error().message();
    auto status = launcher.wait(*pid);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    return orvane_core::files::read_text(dir.path / "record").value_or("");
  }
  orvane_test::TempDir dir;
};

TEST_F(DesktopLauncherTest, OpenRequestsBecomeTheOpenerWithOnlyTheStandardDescriptors) {
  tool("xdg-open");
  DesktopLauncher launcher(dir.path / "bin");
  const std::string bin = (dir.path / "bin").string();
  // ls lists 0, 1, 2 and its own directory descriptor 3: nothing of ours leaks.
  EXPECT_EQ(run(launcher, {"https://orvane.test/rate"}),
            bin + "/xdg-open https://orvane.test/rate\n0\n1\n2\n3\n");
  // Reveal: the containing folder.
  EXPECT_EQ(run(launcher, {"-R", "/var/log/orvane/orvane.log"}).substr(0, bin.size() + 27),
            bin + "/xdg-open /var/log/orvane\n0");
}

TEST_F(DesktopLauncherTest, GioStandsInForAMissingXdgOpen) {
  tool("gio");
  DesktopLauncher launcher(dir.path / "bin");
  EXPECT_EQ(run(launcher, {"/tmp"}).substr(0, (dir.path / "bin").string().size() + 14),
            (dir.path / "bin").string() + "/gio open /tmp");
}

TEST_F(DesktopLauncherTest, PanesOpenOnlyWhatThisDesktopHasAndSaySoOtherwise) {
  DesktopLauncher bare(dir.path / "bin");
  const std::string mic = "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
  EXPECT_EQ(run(bare, {mic}), "error: this desktop has no sound settings installed");
  EXPECT_EQ(run(bare, {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"}),
            "error: this desktop has no settings page for this permission");
  EXPECT_EQ(run(bare, {"/tmp"}), "error: neither xdg-open nor gio is installed");
  EXPECT_EQ(run(bare, {"-n", "/Applications/Orvane.app"}), "error: this desktop has no application bundles");
  tool("pavucontrol");
  EXPECT_EQ(run(bare, {mic}).substr(0, (dir.path / "bin").string().size() + 13),
            (dir.path / "bin").string() + "/pavucontrol ");
}

TEST_F(DesktopLauncherTest, PermissionPaneErrorsReachThePageAsSentences) {
  auto sim = orvane_macshell::sim::make(false);
  auto s = orvane_test::services_of(*sim);
  s.process_launcher = std::make_shared<DesktopLauncher>(dir.path / "bin");
  const auto platform = std::make_shared<orvane_macshell::platform::Platform>(s);
  const auto r = orvane_macshell::permissions::open_pane(*platform, "microphone");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "could not open this desktop's settings: this desktop has no sound settings installed");
}

TEST_F(DesktopLauncherTest, AProgramThatCannotStartIsAnErrorNotAChild) {
  DesktopLauncher launcher(dir.path / "bin");
  auto pid = launcher.spawn(dir.path / "missing", {});
  ASSERT_FALSE(pid.has_value());
  EXPECT_EQ(pid.error(), std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(launcher.spawn("relative/prog", {}).has_value());
}

}  // namespace
