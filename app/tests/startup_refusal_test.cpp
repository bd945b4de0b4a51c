// The product executable refusing to start: each refusal is said on standard error and ends
// the process with a failure status, before any display or second copy comes up.

#include <orvane/app/app.hpp>
#include <orvane/macshell/appdata.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "linux/services.hpp"

namespace {

namespace fs = std::filesystem;

TEST(StartupRefusal, TheProductSaysWhyAndExitsWithAFailureStatus) {
  orvane_test::TempDir dir;
  const fs::path home = dir.path / "home";
  const fs::path data = dir.path / "data";
  const fs::path folder = data / "Orvane";
  const fs::path lock = folder / "instance.lock";
  struct Row {
    const char* name;
    bool with_home;
    // Makes the case; false when this machine cannot (a folder of another user needs root).
    std::function<bool()> make;
    std::string said;
  };
  const auto make_folder = [&] {
    fs::create_directories(folder);
    return true;
  };
  // Links and folders stand in for unreadable files: root reads through any permission bits.
  const Row rows[] = {
      {"no home", false, [] { return true; }, orvane_macshell::appdata::kNoHome},
      {"a file in place of the data folder", true,
       [&] {
         fs::create_directories(data);
         std::ofstream(folder) << "not a folder";
         return true;
       },
       folder.string() + " is not a folder"},
      {"a data folder of another user", true,
       [&] { return make_folder() && ::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) == 0; },
       folder.string() + " belongs to another user"},
      {"a symbolic link in place of the lock", true,
       [&] {
         make_folder();
         fs::create_symlink(dir.path / "elsewhere", lock);
         return true;
       },
       "the single-instance lock cannot be taken: " + lock.string() + " is a symbolic link"},
      {"a folder in place of the lock", true, [&] { return make_folder() && fs::create_directory(lock); },
       "the single-instance lock cannot be taken: " + lock.string() + " is a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(data);
    fs::create_directories(home);
    if (!row.make()) {
      std::printf("[ note ] %s: cannot be made by this user, not run\n", row.name);
      continue;
    }
    // No display and no session bus: a start-up that went on would fail later, and differently.
    std::vector<std::string> env{"LANG=C.UTF-8", "ASAN_OPTIONS=detect_leaks=0"};
    if (row.with_home) {
      env.push_back("HOME=" + home.string());
      env.push_back("XDG_DATA_HOME=" + data.string());
    }
    const auto done = orvane_test::run_to_end({ORVANE_APP_BINARY}, env);
    EXPECT_EQ(done.status, orvane_app_lib::kRefusedStatus) << done.output;
    EXPECT_NE(done.output.find("orvane_app: " + row.said), std::string::npos) << done.output;
    EXPECT_EQ(done.output.find("display"), std::string::npos)
        << "stopped before the display: " << done.output;
    EXPECT_FALSE(fs::exists(dir.path / "elsewhere"));
  }
}

}  // namespace
