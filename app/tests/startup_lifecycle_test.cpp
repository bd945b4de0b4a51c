// Start-up without windows: the settings peek and the interface language, the
// single-instance claim and the second launch, quiet launch at login, the
// start-up timing line and the context thread.

#include <orvane/app/app.hpp>
#include <orvane/app/startup.hpp>
#include <orvane/app/windows.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/macshell/appdata.hpp>
#include <orvane/macshell/instance.hpp>
#include <orvane/macshell/platform/launch_event.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>

#include "support/startup_fixture.hpp"

namespace {

namespace app = orvane_app_lib;
using startup_test::StartupFixture;

// The English text of the already-running alert, compared byte for byte, so any change to that
// translation must be made here too.
constexpr std::string_view kEnglishAlreadyRunning =
    "Orvane is already running.\n\nIts icon is in the tray, the status area of your desktop's panel. Click it "
    "for settings, or press your hotkey to dictate.";

// Holds "instance.lock" through a descriptor of its own, as another process would.
class HeldLock {
 public:
  // Creates the parent folders so the lock can be held before the app has made its data folder,
  // then takes an exclusive non-blocking flock. Throws if either step fails, so a test never goes
  // on without the lock it depends on. flock belongs to the open file description, so this
  // descriptor conflicts with the app's own descriptor even inside one process.
  explicit HeldLock(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot hold the lock");
  }
  // Closing the descriptor is what gives up the flock.
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Frees the lock early so a later claim in the same test can succeed; -1 keeps the destructor
  // from closing the descriptor a second time.
  void let_go() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  // -1 means no descriptor is open.
  int fd_ = -1;
};

using StartupPeek = StartupFixture;

// The system list is "es-MX" then "en", and every fallback row expects "es", so the region part is
// dropped. Only a file that parses and has a non-empty ui_language overrides the system. A
// repeated key or a known key of the wrong type makes the whole file unparsable, so it falls back
// to the system like a missing file.
TEST_F(StartupPeek, TheInterfaceLanguageComesFromTheFileOrElseTheSystem) {
  sim->user_defaults->set_array("AppleLanguages", std::vector<std::string>{"es-MX", "en"});
  struct Row {
    const char* name;
    std::optional<std::string> file;
    const char* active;
  };
  const Row rows[] = {
      {"setting wins", R"({"ui_language": "fr"})", "fr"},
      {"empty follows the system", R"({"ui_language": ""})", "es"},
      {"no file follows the system", std::nullopt, "es"},
      {"unparsable follows the system", R"({"ui_language": "fr",)", "es"},
      {"repeated key does not parse", R"({"ui_language": "fr", "ui_language": "ar"})", "es"},
      {"wrong type does not parse", R"({"ui_language": "fr", "theme": 3})", "es"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from no file, so a file written by an earlier row cannot leak into this one.
    std::filesystem::remove(settings_file());
    if (row.file) write_settings(*row.file);
    (void)orvane_core::i18n::set_language("en", {});
    const auto peeked = app::peek_settings(data_dir());
    // A failed peek passes an empty view, the same as an empty setting, so both take the system
    // path.
    app::apply_ui_language(platform(), peeked ? std::string_view(peeked->ui_language) : std::string_view());
    EXPECT_EQ(orvane_core::i18n::active(), row.active);
    EXPECT_EQ(std::filesystem::exists(settings_file()), row.file.has_value()) << "the peek never writes";
  }
}

using SingleInstance = StartupFixture;

// The lock stays held for the whole wait, so the claim returns empty and exactly one alert is
// shown. The clock check proves that the wait advanced virtual time instead of sleeping for real.
TEST_F(SingleInstance, ALockHeldElsewhereForTheWholeWaitShowsTheAlertOnce) {
  HeldLock other(data_dir() / "instance.lock");
  EXPECT_FALSE(app::claim_single_instance(platform()).has_value());
  const auto shown = sim->alerts->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Orvane");
  EXPECT_EQ(shown[0].body, kEnglishAlreadyRunning);
  EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"});
  // The wait went through the platform clock: 2000 ms of virtual time.
  EXPECT_GE(sim->clock->now().time_since_epoch(), std::chrono::milliseconds(2000));

  // Once the other descriptor is closed, the same call succeeds without another alert.
  other.let_go();
  auto claim = app::claim_single_instance(platform());
  ASSERT_TRUE(claim.has_value());
  EXPECT_TRUE(claim->holds_lock());
  EXPECT_EQ(sim->alerts->shown().size(), 1u) << "a successful claim shows nothing";
  // While the returned claim is alive, an independent claim_at on the same file fails, so the lock
  // is really held and not just recorded.
  EXPECT_FALSE(orvane_macshell::instance::claim_at(platform(), data_dir() / "instance.lock", 0).has_value())
      << "the claim keeps the lock against another descriptor";
  // After release, a fresh claim_at succeeds, so release gives up the flock.
  claim->release();
  EXPECT_TRUE(orvane_macshell::instance::claim_at(platform(), data_dir() / "instance.lock", 0).has_value());
}

// With French saved and the lock held elsewhere, run must first call the crash hook with the data
// folder, then show the alert in French, and return 0. It must not set a current app, start the
// runtime, or rewrite the settings file.
TEST_F(SingleInstance, ASecondLaunchReturnsFromRunAfterTheAlertInTheInterfaceLanguage) {
  write_settings(R"({"ui_language": "fr", "first_run_done": true})");
  const std::string before = read_file(settings_file());
  HeldLock other(data_dir() / "instance.lock");
  std::vector<std::filesystem::path> hooked;
  bool ran_runtime = false;
  app::Parts parts;
  // The hook checks that no alert has been shown yet at the moment it runs, which pins it before
  // the instance check.
  parts.crash_hook = [&](const std::filesystem::path& dir) {
    hooked.push_back(dir);
    EXPECT_TRUE(sim->alerts->shown().empty()) << "the crash hook comes before everything else";
  };
  parts.runtime = [&](app::AppHandle&, std::stop_token) { ran_runtime = true; };

  // Returns: no shell, no icon, no runtime thread; the user was told, so no failure status.
  EXPECT_EQ(app::run(sim->platform, std::move(parts)), 0);

  EXPECT_EQ(hooked, std::vector<std::filesystem::path>{data_dir()});
  const auto shown = sim->alerts->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Orvane");
  EXPECT_EQ(
      shown[0].body,
      "Orvane est déjà ouvert.\n\nSon icône se trouve dans la zone de notification du tableau de bord de "
      "votre bureau. Cliquez dessus pour les réglages, ou appuyez sur votre raccourci pour dicter.");
  EXPECT_EQ(app::current_app(), nullptr);
  EXPECT_FALSE(ran_runtime);
  // A byte-for-byte comparison: the second launch only reads the settings and never writes them
  // back.
  EXPECT_EQ(read_file(settings_file()), before);
}

// With HOME unset, the data folder cannot be resolved. run returns kRefusedStatus and prints
// exactly "orvane_app: " followed by kNoHome and a newline. The crash hook, which needs a folder,
// never runs, and no alert or runtime starts.
TEST_F(SingleInstance, WithoutHomeRunEndsBeforeAnythingTouchesAFolder) {
  sim->system_info->set_env("HOME", std::nullopt);
  bool hooked = false;
  bool ran_runtime = false;
  app::Parts parts;
  parts.crash_hook = [&](const std::filesystem::path&) { hooked = true; };
  parts.runtime = [&](app::AppHandle&, std::stop_token) { ran_runtime = true; };

  // stderr is captured only around run, so the comparison covers that call's output alone,
  // trailing newline included.
  testing::internal::CaptureStderr();
  const int status = app::run(sim->platform, std::move(parts));
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, app::kRefusedStatus);
  EXPECT_EQ(said, std::string("orvane_app: ") + orvane_macshell::appdata::kNoHome + "\n");
  EXPECT_FALSE(hooked);
  EXPECT_FALSE(ran_runtime);
  EXPECT_EQ(app::current_app(), nullptr);
  EXPECT_TRUE(sim->alerts->shown().empty());
}

// A symbolic link or a folder where the lock file belongs makes the lock impossible to take. run
// then prints the path and the reason, returns kRefusedStatus, and shows no already-running alert.
TEST_F(SingleInstance, ALockThatCannotBeTakenStopsStartUpWithAFailureStatus) {
  // A link or a folder in the lock's place: refused for root as well, no permission bits involved.
  const std::filesystem::path lock = data_dir() / "instance.lock";
  const std::filesystem::path target = home / "elsewhere";
  struct Row {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  const Row rows[] = {
      {"a symbolic link", [&] { std::filesystem::create_symlink(target, lock); },
       lock.string() + " is a symbolic link"},
      {"a folder", [&] { std::filesystem::create_directory(lock); }, lock.string() + " is a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::create_directories(data_dir());
    // Clears the previous row's link; remove also deletes the empty folder left by the folder row.
    std::filesystem::remove(lock);
    row.make();
    bool ran_runtime = false;
    app::Parts parts;
    parts.runtime = [&](app::AppHandle&, std::stop_token) { ran_runtime = true; };

    testing::internal::CaptureStderr();
    const int status = app::run(sim->platform, std::move(parts));
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, app::kRefusedStatus);
    EXPECT_EQ(said, "orvane_app: the single-instance lock cannot be taken: " + row.reason +
                        "; Orvane does not start without it\n");
    EXPECT_TRUE(sim->alerts->shown().empty()) << "nothing else is running: no already-running alert";
    EXPECT_FALSE(ran_runtime);
    EXPECT_EQ(app::current_app(), nullptr);
    // The link's target must still not exist, so the app never followed the link to create or open
    // a file there.
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

using QuietLaunch = StartupFixture;

// A launch is quiet only when it comes from login, either through --autostart or through the
// login-item launch event, and the settings parse to a record whose first_run_done is not false. A
// missing key counts as done. A missing file, an unparsable one, or a bare value like 42 keeps the
// launch visible, as does any launch by hand.
TEST_F(QuietLaunch, OnlyALoginLaunchAfterTheFirstRunStaysQuiet) {
  struct Row {
    const char* name;
    bool autostart_argument;
    bool login_item_event;
    std::optional<std::string> file;
    bool quiet;
  };
  const Row rows[] = {
      {"login, guide done", true, false, R"({"first_run_done": true})", true},
      {"login event, guide done", false, true, R"({"first_run_done": true})", true},
      {"login, key absent reads as done", true, false, R"({"theme": "dark"})", true},
      {"login, guide not done", true, false, R"({"first_run_done": false})", false},
      {"login, no file", true, false, std::nullopt, false},
      {"login, unparsable file", true, false, "{\"first_run_done\": tru", false},
      {"login, not a record", true, false, "42", false},
      {"opened by hand, guide done", false, false, R"({"first_run_done": true})", false},
      {"opened by hand, no file", false, false, std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both login signals are set on every row, so a value from an earlier row never carries over.
    sim->system_info->set_arguments(row.autostart_argument
                                        ? std::vector<std::string>{"orvane_app", "--autostart"}
                                        : std::vector<std::string>{"orvane_app"});
    sim->launch_event->set_launch_property(
        row.login_item_event ? std::optional<std::uint32_t>(orvane_macshell::platform::kLaunchedAsLoginItem)
                             : std::nullopt);
    std::filesystem::remove(settings_file());
    if (row.file) write_settings(*row.file);
    EXPECT_EQ(app::quiet_launch(platform()), row.quiet);
    // Deciding quietness never creates the settings file.
    EXPECT_EQ(std::filesystem::exists(settings_file()), row.file.has_value());
  }
}

using StartupMark = StartupFixture;

// The process start is 3'004'999'999 ns before the fixed now, which gives 3004 ms: the fraction is
// cut off, not rounded up to 3005. An unknown start time and a start time later than now both
// print UNREADABLE instead of a number.
TEST_F(StartupMark, LinesCarryWholeMillisecondsSinceProcessCreationOrSayUnreadable) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  sim->clock->set_system_now(now);
  sim->system_info->set_process_start_time(now - std::chrono::nanoseconds(3'004'999'999));
  app::mark_startup(platform(), "tray up");
  sim->system_info->set_process_start_time(std::nullopt);
  app::mark_startup(platform(), "hotkey live");
  sim->system_info->set_process_start_time(now + std::chrono::seconds(1));  // clock before the start
  app::mark_startup(platform(), "late");
  // Each line: "[unix seconds] " and the text.
  std::vector<std::string> texts;
  std::istringstream lines(log_text());
  // Drops everything up to and including the first "] ", leaving only the text after the
  // timestamp.
  for (std::string line; std::getline(lines, line);) texts.push_back(line.substr(line.find("] ") + 2));
  EXPECT_EQ(texts, (std::vector<std::string>{"startup: tray up at 3004 ms (from process creation)",
                                             "startup: hotkey live, elapsed UNREADABLE",
                                             "startup: late, elapsed UNREADABLE"}));
}

// The context built on the big-stack thread must match a direct call to generate_context on this
// thread in product name, window count, page count and script hashes. Its first window must be
// labelled "main".
TEST(StartupContext, TheBigStackThreadGivesTheGeneratedContext) {
  const auto context = app::context_on_big_stack();
  const auto expected = orvane_app_lib::config::generate_context();
  EXPECT_EQ(context.identity.product_name, expected.identity.product_name);
  ASSERT_EQ(context.windows.size(), expected.windows.size());
  EXPECT_EQ(context.windows[0].label, "main");
  EXPECT_EQ(context.pages.size(), expected.pages.size());
  EXPECT_EQ(context.script_hashes, expected.script_hashes);
}

}  // namespace
