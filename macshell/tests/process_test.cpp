// Data directory, single-instance lock, relaunch and process age.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orvane/macshell/appdata.hpp"
#include "orvane/macshell/instance.hpp"
#include "orvane/macshell/job.hpp"
#include "orvane/macshell/startup.hpp"
#include "support/sim_fixture.hpp"
#include "platform/process_readings.hpp"

namespace {

using namespace std::chrono_literals;
namespace appdata = orvane_macshell::appdata;
namespace instance = orvane_macshell::instance;
namespace job = orvane_macshell::job;
namespace fs = std::filesystem;

// With HOME set, the data folder is HOME/Library/Application Support/Orvane, and the temp dir
// plays no part. An empty HOME and an unset HOME are both treated as no home.
TEST_F(SimTest, DataDirFollowsHomeAndWithoutOneIsAnErrorNeverTheSharedTemp) {
  sim->system_info->set_temp_dir("/var/tmp-x");
  sim->system_info->set_env("HOME", "/home/ada");
  EXPECT_EQ(appdata::locate(platform()), fs::path("/home/ada/Library/Application Support/Orvane"));
  EXPECT_EQ(appdata::data_dir(platform()), fs::path("/home/ada/Library/Application Support/Orvane"));
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    sim->system_info->set_env("HOME", home);
    EXPECT_EQ(appdata::locate(platform()), std::unexpected(std::string(appdata::kNoHome)));
    EXPECT_EQ(appdata::prepare(platform()), std::unexpected(std::string(appdata::kNoHome)));
    // data_dir gives an empty path instead of an error, while locate, prepare and claim report
    // kNoHome.
    EXPECT_EQ(appdata::data_dir(platform()), fs::path());
    const auto claim = instance::claim(platform());
    ASSERT_FALSE(claim.has_value()) << "no folder for the lock is no lock, never a run without one";
    EXPECT_EQ(claim.error().kind, instance::ClaimError::Kind::Unusable);
    EXPECT_EQ(claim.error().reason, appdata::kNoHome);
  }
}

TEST_F(SimTest, PrepareMakesTheDataFolderPrivateAndNarrowsAnOpenOne) {
  sim->system_info->set_env("HOME", temp().string());
  const fs::path dir = temp() / "Library/Application Support/Orvane";
  // Only the permission bits of the folder are compared.
  const auto mode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(dir.c_str(), &st), 0);
    return st.st_mode & 0777;
  };
  // prepare creates the folder with mode 0700.
  ASSERT_EQ(appdata::prepare(platform()), dir);
  EXPECT_EQ(mode(), 0700u);
  // A folder widened to 0755 is narrowed back to 0700 by the next prepare.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(appdata::prepare(platform()), dir);
  EXPECT_EQ(mode(), 0700u);
  fs::remove(dir);
  // A plain file at the folder's path makes prepare fail.
  std::ofstream(dir) << "a file in its place";
  EXPECT_FALSE(appdata::prepare(platform()).has_value());
}

// The earlier folder is HOME/Library/Application Support/Orvane, while the data folder is set
// elsewhere. Each entry moves across unless the data folder already holds one of that name.
TEST_F(SimTest, TheEarlierFolderMovesInOnceAndWhatStaysIsNamedOnce) {
  sim->system_info->set_env("HOME", temp().string());
  const fs::path earlier = temp() / "Library/Application Support/Orvane";
  const fs::path dir = temp() / "share/Orvane";
  sim->system_info->set_data_dir(dir);
  fs::create_directories(earlier / "models");
  fs::create_directories(dir);
  std::ofstream(earlier / "history.json") << "earlier";
  std::ofstream(earlier / "settings.json") << "earlier";
  std::ofstream(dir / "settings.json") << "already here";
  ASSERT_EQ(appdata::prepare(platform()), dir);

  // The first call moves history.json and the models folder, which is 2 entries. It leaves
  // settings.json because the data folder has its own, and reports both facts.
  const auto first = appdata::move_earlier_folder(platform());
  ASSERT_EQ(first.size(), 2u) << ::testing::PrintToString(first);
  EXPECT_EQ(first[0], fmt::format("appdata: moved 2 entries from {} to {}", earlier.string(), dir.string()));
  EXPECT_EQ(first[1], fmt::format("appdata: left in {} because {} already holds them: settings.json",
                                  earlier.string(), dir.string()));
  EXPECT_TRUE(fs::exists(dir / "history.json"));
  EXPECT_TRUE(fs::is_directory(dir / "models"));
  // Later starts say nothing about what was already said...
  EXPECT_EQ(appdata::move_earlier_folder(platform()), std::vector<std::string>{});
  EXPECT_EQ(appdata::move_earlier_folder(platform()), std::vector<std::string>{});
  // ...and name only what is new.
  std::ofstream(earlier / "dictionary.json") << "earlier";
  std::ofstream(dir / "dictionary.json") << "already here";
  EXPECT_EQ(appdata::move_earlier_folder(platform()),
            std::vector<std::string>{
                fmt::format("appdata: left in {} because {} already holds them: dictionary.json",
                            earlier.string(), dir.string())});
  EXPECT_EQ(appdata::move_earlier_folder(platform()), std::vector<std::string>{});
  // Once the user empties it, the folder and the record go, quietly.
  fs::remove(earlier / "settings.json");
  fs::remove(earlier / "dictionary.json");
  EXPECT_EQ(appdata::move_earlier_folder(platform()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_FALSE(fs::exists(dir / appdata::kLeftBehindRecord));
}

class InstanceTest : public SimTest {
 protected:
  // The nested folders do not exist yet, so claim_at must create the lock's parents.
  fs::path lock_path() { return temp() / "nested" / "dir" / "instance.lock"; }
  // Another open file description on the same file: flock treats it as another holder.
  int hold_elsewhere() {
    // flock locks belong to the open file description, so a second open in the same process
    // conflicts with the claim's lock.
    const int fd = ::open(lock_path().c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  }
};

TEST_F(InstanceTest, ClaimCreatesThePrivateLockFileAndHoldsIt) {
  // The 2000 is the wait in milliseconds, as the 40 sleeps of 50 ms in the next test show.
  auto claim = instance::claim_at(platform(), lock_path(), 2000);
  ASSERT_TRUE(claim.has_value());
  EXPECT_TRUE(claim->holds_lock());
  struct stat st {};
  ASSERT_EQ(::stat(lock_path().c_str(), &st), 0);
  // The lock file is created empty with mode 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  const int other = ::open(lock_path().c_str(), O_RDWR | O_CLOEXEC);
  // While the claim holds the lock, another description cannot take it.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  claim->release();
  claim->release();  // harmless
  EXPECT_FALSE(claim->holds_lock());
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  EXPECT_TRUE(fs::exists(lock_path()));  // left in place
}

TEST_F(InstanceTest, BusyLockForTheWholeWaitIsAlreadyRunningAfterAttemptsEvery50ms) {
  ASSERT_TRUE(instance::claim_at(platform(), lock_path(), 0).has_value());  // creates the file, then drops
  const int holder = hold_elsewhere();
  // A lock busy for the whole 2000 ms wait at one attempt per 50 ms gives 2000 / 50 = 40 sleeps on
  // the simulated clock, then AlreadyRunning.
  const auto result = instance::claim_at(platform(), lock_path(), 2000);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, instance::ClaimError::Kind::AlreadyRunning);
  const auto sleeps = sim->clock->sleeps();
  EXPECT_EQ(sleeps.size(), 40u);
  EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](auto d) { return d == 50ms; }));
  ::close(holder);
}

TEST_F(InstanceTest, ReleaseWithinTheWaitLetsTheSecondClaimSucceed) {
  ASSERT_TRUE(instance::claim_at(platform(), lock_path(), 0).has_value());
  int holder = hold_elsewhere();
  // The holder is closed during the fifth sleep, so the attempt after it succeeds and no sixth
  // sleep happens.
  sim->clock->on_sleep([&](auto) {
    if (sim->clock->sleeps().size() == 5 && holder >= 0) {
      ::close(holder);
      holder = -1;
    }
  });
  const auto result = instance::claim_at(platform(), lock_path(), 2000);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->holds_lock());
  EXPECT_EQ(sim->clock->sleeps().size(), 5u);
}

TEST_F(InstanceTest, LockHeldByAnotherProcessBlocksUntilItEnds) {
  ASSERT_TRUE(instance::claim_at(platform(), lock_path(), 0).has_value());
  // The pipes keep both sides in step: the child reports after locking, then blocks until the
  // parent writes.
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
  const std::string path = lock_path().string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Only async-signal-safe calls here.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
    (void)!::write(from_child[1], &ok, 1);
    char go;
    (void)!::read(to_child[0], &go, 1);
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(from_child[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  // The child's lock is held for the whole wait, so this claim fails.
  EXPECT_FALSE(instance::claim_at(platform(), lock_path(), 2000).has_value());
  const char go = 'g';
  ASSERT_EQ(::write(to_child[1], &go, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The kernel dropped the lock with the process.
  EXPECT_TRUE(instance::claim_at(platform(), lock_path(), 0).has_value());
  // Closing every end releases the pipes; the child is already reaped.
  for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
}

TEST_F(InstanceTest, AnUnusableLockPathIsRefusedAtOnceAndALinkIsNotFollowed) {
  // Each made in a way that holds for root as well: no permission bits involved.
  fs::create_directories(lock_path().parent_path());
  // The link points at a path that does not exist, and claim_at must neither follow it nor create
  // the target.
  const fs::path target = temp() / "elsewhere";
  const fs::path link = lock_path().parent_path() / "linked.lock";
  fs::create_symlink(target, link);
  const fs::path folder = lock_path().parent_path() / "dir.lock";
  fs::create_directory(folder);
  // A path with an embedded NUL cannot be passed to the system calls, so it is refused by its own
  // reason.
  const std::string with_nul = (temp() / "in").string() + std::string(1, '\0') + "stance.lock";
  struct Row {
    fs::path path;
    std::string reason;
  };
  const Row rows[] = {
      {link, link.string() + " is a symbolic link"},
      {folder, folder.string() + " is a folder"},
      {with_nul, "the lock path contains a NUL byte"},
      {temp() / "a-file" / "instance.lock",
       "cannot open " + (temp() / "a-file/instance.lock").string() + ": Not a directory"},
  };
  // The file is written after the rows are built and before any claim, making the fourth path's
  // parent a file and the open fail with "Not a directory".
  std::ofstream(temp() / "a-file") << "a file where the folder should be";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    const auto claim = instance::claim_at(platform(), row.path, 2000);
    ASSERT_FALSE(claim.has_value());
    EXPECT_EQ(claim.error().kind, instance::ClaimError::Kind::Unusable);
    EXPECT_EQ(claim.error().reason, row.reason);
  }
  // Unusable paths fail on the first attempt, without the retry sleeps.
  EXPECT_TRUE(sim->clock->sleeps().empty()) << "nothing to wait for";
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(InstanceTest, ClaimUsesTheDataDirectoryAndMovesOwnership) {
  sim->system_info->set_env("HOME", temp().string());
  // claim() places instance.lock inside the data folder under HOME.
  auto first = instance::claim(platform());
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(fs::exists(temp() / "Library/Application Support/Orvane/instance.lock"));
  instance::Claim moved = std::move(*first);
  // Moving a Claim moves the lock: the source no longer holds it and the new one does.
  EXPECT_FALSE(first->holds_lock());
  EXPECT_TRUE(moved.holds_lock());
  // While the moved claim holds the lock, a fresh claim is refused until release.
  EXPECT_FALSE(instance::claim(platform()).has_value());
  moved.release();
  EXPECT_TRUE(instance::claim(platform()).has_value());
}

TEST(JobTest, GuardLine) {
  // The guard reports the missing kill-on-close support as this exact log line.
  EXPECT_EQ(job::Guard(job::Guard::Unsupported).log_line(),
            "job: macOS has no job object, so no kill-on-close guard; a hard kill can strand llama-server");
}

// A bundle is found only when the executable sits in MacOS, inside Contents, inside a folder
// ending in ".app"; the result is that .app path.
TEST(JobTest, AppBundleOfNeedsMacOSInContentsInAnApp) {
  struct Case {
    const char* exe;
    std::optional<fs::path> bundle;
  };
  const std::vector<Case> cases{
      {"some/App.app/Contents/MacOS/app", fs::path("some/App.app")},
      {"/Applications/Orvane.app/Contents/MacOS/orvane_app", fs::path("/Applications/Orvane.app")},
      {"some/App.app/Contents/Resources/app", std::nullopt},
      {"some/App/Contents/MacOS/app", std::nullopt},
      {"some/App.app/Stuff/MacOS/app", std::nullopt},
      {"/usr/bin/app", std::nullopt},
      {"app", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(job::app_bundle_of(c.exe), c.bundle) << c.exe;
}

TEST_F(SimTest, RelaunchInsideABundleGoesThroughOpen) {
  // Inside a bundle the relaunch runs /usr/bin/open -n on the bundle and waits for it, so the
  // result carries open's exit status 0.
  auto plain = job::spawn_outside_job(platform(), "some/App.app/Contents/MacOS/app", {});
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(plain->status, 0);
  ASSERT_TRUE(job::spawn_outside_job(platform(), "some/App.app/Contents/MacOS/app", {"--autostart", "x y"})
                  .has_value());
  const auto launches = sim->process_launcher->launches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].program, "/usr/bin/open");
  EXPECT_EQ(launches[0].args, (std::vector<std::string>{"-n", "some/App.app"}));
  // Extra arguments follow "--args", each kept whole, so "x y" stays one argument.
  EXPECT_EQ(launches[1].args,
            (std::vector<std::string>{"-n", "some/App.app", "--args", "--autostart", "x y"}));

  sim->process_launcher->set_open_exit_code(1);
  auto failed = job::spawn_outside_job(platform(), "some/App.app/Contents/MacOS/app", {});
  ASSERT_FALSE(failed.has_value());
  // A nonzero exit from open is reported with the command and exit_status_text's wording.
  EXPECT_EQ(failed.error(), "open -n some/App.app exited exit status: 1");

  sim->process_launcher->fail_spawn(ENOENT);
  failed = job::spawn_outside_job(platform(), "some/App.app/Contents/MacOS/app", {});
  ASSERT_FALSE(failed.has_value());
  // A failed spawn reports the system message for its error code.
  EXPECT_EQ(failed.error(), std::error_code(ENOENT, std::generic_category()).message());
}

TEST_F(SimTest, RelaunchOutsideABundleStartsTheExecutableWithoutWaiting) {
  const fs::path marker = temp() / "ran";
  // Outside a bundle the executable is started directly; sh takes the argument after the script as
  // $0, so the marker path is where "started" is written.
  auto child =
      job::spawn_outside_job(platform(), "/bin/sh", {"-c", "echo started > \"$0\"", marker.string()});
  ASSERT_TRUE(child.has_value()) << child.error();
  EXPECT_GT(child->pid, 0);
  // No status is set because the relaunch does not wait for the child.
  EXPECT_FALSE(child->status.has_value());
  auto status = sim->process_launcher->wait(child->pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(job::exit_status_text(*status), "exit status: 0");
  EXPECT_TRUE(fs::exists(marker));

  auto missing = job::spawn_outside_job(platform(), temp() / "no-such-program", {});
  ASSERT_FALSE(missing.has_value());
  // A missing program fails at spawn time with the ENOENT message, not later at wait.
  EXPECT_EQ(missing.error(), std::error_code(ENOENT, std::generic_category()).message());
}

TEST_F(SimTest, SinceProcessStartIsWallTimeSinceTheStart) {
  const auto start = std::chrono::system_clock::time_point{} + std::chrono::seconds(1'700'000'000);
  sim->system_info->set_process_start_time(start);
  // The start is 1,700,000,000 seconds after the epoch and now is 5 s later, so the age is 5 s in
  // nanoseconds.
  sim->clock->set_system_now(start + 5s);
  EXPECT_EQ(orvane_macshell::startup::since_process_start(platform()), std::chrono::nanoseconds(5s));
  sim->clock->set_system_now(start - 1s);  // clock behind the start
  // A clock behind the start gives no age, not a negative one.
  EXPECT_FALSE(orvane_macshell::startup::since_process_start(platform()).has_value());
  sim->clock->set_system_now(std::chrono::system_clock::time_point{} - 1s);  // before the epoch
  EXPECT_FALSE(orvane_macshell::startup::since_process_start(platform()).has_value());
  sim->system_info->set_process_start_time(std::nullopt);
  // Without a recorded start time there is no age.
  EXPECT_FALSE(orvane_macshell::startup::since_process_start(platform()).has_value());
}

// Reads the real start time of this test process, so it must fall in the last 24 hours.
TEST(StartupTest, RealProcessStartTimeIsRecentAndInThePast) {
  const auto start = orvane_macshell::process_readings::start_time();
  ASSERT_TRUE(start.has_value());
  const auto now = std::chrono::system_clock::now();
  // Tick resolution and boot-time rounding allow a second of slack.
  EXPECT_LE(*start, now + 1s);
  EXPECT_GT(*start, now - std::chrono::hours(24));
}

}  // namespace
