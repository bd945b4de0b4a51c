// Launch at sign-in through the real autostart folder, read back the way the settings page
// reads it.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "linux/login_items.hpp"
#include "linux/services.hpp"
#include "orvane/core/files.hpp"
#include "orvane/macshell/autostart.hpp"

namespace {

namespace fs = std::filesystem;
namespace autostart = orvane_macshell::autostart;
using orvane_macshell::linux_desktop::AutostartEntry;

class AutostartEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = orvane_macshell::sim::make(false);
    sim->system_info->set_env("XDG_CONFIG_HOME", (dir.path / "config").string());
    sim->system_info->set_executable_path(fs::path("/opt/Or vane/bin/orvane_app"));
    auto s = orvane_test::services_of(*sim);
    entry = std::make_shared<AutostartEntry>(sim->system_info);
    s.login_items = entry;
    platform = std::make_shared<orvane_macshell::platform::Platform>(s);
  }
  fs::path file() const { return dir.path / "config" / "autostart" / "orvane.desktop"; }

  orvane_test::TempDir dir;
  std::shared_ptr<orvane_macshell::sim::SimPlatform> sim;
  std::shared_ptr<AutostartEntry> entry;
  std::shared_ptr<orvane_macshell::platform::Platform> platform;
};

TEST_F(AutostartEntryTest, SeededEntryStartsUsAtSignInAndFollowsTheUsersSwitch) {
  EXPECT_EQ(autostart::word(autostart::state(*platform)), "off");
  EXPECT_TRUE(autostart::seed_once(*platform, dir.path / "data"));
  EXPECT_EQ(autostart::word(autostart::state(*platform)), "on");
  const auto text = orvane_core::files::read_text(file());
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("\nExec=\"/opt/Or vane/bin/orvane_app\" --autostart\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("[Desktop Entry]\nType=Application\n"), std::string::npos);

  // Switched off by the user in the desktop's startup settings, either way they write it.
  for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    std::string edited = *text;
    edited.replace(edited.find("X-GNOME-Autostart-enabled=true"), 30, off);
    ASSERT_TRUE(orvane_core::files::write_whole(file(), edited).has_value());
    EXPECT_EQ(autostart::word(autostart::state(*platform)), "off-task-manager") << off;
  }
  // The marker keeps a second launch from switching it back on; asking happens once.
  EXPECT_FALSE(autostart::seed_once(*platform, dir.path / "data"));
  EXPECT_EQ(autostart::word(autostart::state(*platform)), "off-task-manager");
  EXPECT_TRUE(autostart::ask_on_first_close(*platform, dir.path / "data"));
  EXPECT_FALSE(autostart::ask_on_first_close(*platform, dir.path / "data"));
  // The page's switch: on rewrites the entry enabled, off removes it.
  EXPECT_EQ(autostart::word(autostart::set(*platform, true)), "on");
  EXPECT_EQ(autostart::word(autostart::set(*platform, false)), "off");
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(AutostartEntryTest, AFolderThatCannotHoldTheEntryIsUnavailable) {
  // A file where the config folder should be: nothing can be written below it, even by root.
  ASSERT_TRUE(orvane_core::files::write_whole(dir.path / "config", "").has_value());
  EXPECT_EQ(autostart::word(autostart::state(*platform)), "unavailable");
  EXPECT_FALSE(autostart::seed_once(*platform, dir.path / "data"));
  EXPECT_EQ(autostart::word(autostart::set(*platform, true)), "unavailable");
}

TEST_F(AutostartEntryTest, TheEntrysArgumentMarksALaunchAtSignIn) {
  sim->system_info->set_arguments({"/opt/orvane_app"});
  EXPECT_FALSE(autostart::launched_at_sign_in(*platform));
  sim->system_info->set_arguments({"/opt/orvane_app", "--autostart"});
  EXPECT_TRUE(autostart::launched_at_sign_in(*platform));
}

TEST(AutostartExecLine, QuotesWhatTheDesktopEntryFormatReserves) {
  using orvane_macshell::linux_desktop::exec_line;
  EXPECT_EQ(exec_line("/usr/bin/orvane_app"), "\"/usr/bin/orvane_app\" --autostart");
  EXPECT_EQ(exec_line("/a$b/c\"d/100%"), "\"/a\\\\$b/c\\\\\"d/100%%\" --autostart");
  EXPECT_EQ(exec_line("/a\\b"), "\"/a\\\\\\\\b\" --autostart") << "one backslash in the path is four";
}

// The entry's command as a desktop starts it: GLib's key-file reader, its split into words and
// the %% of the field codes. Absent when another field code is left. (GLib's desktop-app loader
// is not used: it looks the program up before expanding %%, so it drops any path with a %.)
std::optional<std::vector<std::string>> launched_argv(const fs::path& entry) {
  GKeyFile* keys = g_key_file_new();
  std::optional<std::vector<std::string>> argv;
  char* exec = nullptr;
  if (g_key_file_load_from_file(keys, entry.c_str(), G_KEY_FILE_NONE, nullptr))
    exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
  int argc = 0;
  char** words = nullptr;
  if (exec && g_shell_parse_argv(exec, &argc, &words, nullptr)) {
    argv.emplace();
    for (int i = 0; i < argc && argv; ++i) {
      std::string word;
      for (const char* c = words[i]; *c; ++c) {
        if (*c == '%' && *++c != '%') {
          argv.reset();
          break;
        }
        word += *c;
      }
      if (argv) argv->push_back(word);
    }
    g_strfreev(words);
  }
  g_free(exec);
  g_key_file_unref(keys);
  return argv;
}

TEST_F(AutostartEntryTest, TheWrittenEntryIsValidAndStartsTheVeryPath) {
  const fs::path validator = "/usr/bin/desktop-file-validate";
  ASSERT_EQ(::access(validator.c_str(), X_OK), 0) << "desktop-file-validate is not installed (scripts/setup)";
  // Each program is made, in a folder so named, as the desktop would find it.
  const char* const folders[] = {
      "Or vane",     "it's \"quoted\"", "$HOME ${x}",       "`id`",
      "100% %f %%u", "back\\slash\\\\", "line\nbreak\ttab", "all \\\"$`%'",
  };
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    const fs::path program = dir.path / folder / "orvane_app";
    fs::create_directories(program.parent_path());
    ASSERT_TRUE(orvane_core::files::write_whole(program, "#!/bin/sh\n").has_value());
    fs::permissions(program, fs::perms::owner_all);
    const std::string path = program.string();
    sim->system_info->set_executable_path(program);
    ASSERT_TRUE(entry->register_main_app());
    const auto checked = orvane_test::run_to_end({validator.string(), file().string()}, {"LANG=C.UTF-8"});
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(checked.output, "");
    EXPECT_EQ(launched_argv(file()), (std::vector<std::string>{path, "--autostart"}));
  }
}

}  // namespace
