#include <orvane/app/crashnote.hpp>
#include <orvane/app/version.hpp>
#include <orvane/core/files.hpp>
#include <orvane/macshell/thread_name.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "temp_dir.hpp"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
namespace crashnote = orvane_app_lib::crashnote;

class CrashNoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps this test's folder
  }
  void TearDown() override {
    // A test may have taken the folder's rights away; the removal needs them back.
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  }
  std::filesystem::path note_file() const { return dir / "data" / "logs" / "crash-note.txt"; }
  std::string note_text() const { return orvane_core::files::read_text(note_file()).value_or(""); }
  static std::size_t records(const std::string& text) {
    std::size_t n = 0;
    // The header names this build's version and this system.
    const std::string header = "---- Orvane " + std::string(orvane_app_lib::kVersion) + " on linux, ";
    for (auto at = text.find(header); at != std::string::npos; at = text.find(header, at + 1)) ++n;
    return n;
  }

  orvane_test::TempDir temp{"orvane-crash"};
  const std::filesystem::path& dir = temp.path();
};

// How the handler before ours ends a SIGSEGV: the default action kills the
// process; under AddressSanitizer its own report exits instead, or aborts
// when ASAN_OPTIONS asks for abort_on_error.
// SIGSEGV's disposition as the process started, before a library loaded by an earlier test
// (WebKit's script engine) put a handler of its own in front of it.
const struct sigaction kStartSegv = [] {
  struct sigaction a {};
  ::sigaction(SIGSEGV, nullptr, &a);
  return a;
}();

bool previous_handler_ended_it(int status) {
#if defined(__SANITIZE_ADDRESS__)
  return (WIFEXITED(status) && WEXITSTATUS(status) != 0) ||
         (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
#else
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
#endif
}

void throws() { throw std::runtime_error("boom in the pipeline"); }
void calls_noexcept() noexcept { throws(); }

TEST_F(CrashNoteTest, AnUncaughtExceptionOnMainWritesOneRecordAndReachesThePreviousHandler) {
  const auto data = dir / "data";
  // The usual report of the previous handler still reaches standard error.
  EXPECT_DEATH(
      {
        crashnote::install(data);
        calls_noexcept();
      },
      "terminate called after throwing an instance of 'std::runtime_error'");
  const std::string text = note_text();
  EXPECT_EQ(records(text), 1u);
  EXPECT_THAT(text,
              ContainsRegex("^---- Orvane 0\\.5\\.2 on linux, [0-9]+ seconds after 1970-01-01 UTC\n"
                            "panic on thread 'main': uncaught exception of type [^:]*runtime_error[^:]*: "
                            "boom in the pipeline\n"));
  EXPECT_THAT(text, HasSubstr("  0: "));  // the backtrace
  EXPECT_TRUE(text.ends_with("\n\n"));
  EXPECT_THAT(text, Not(ContainsRegex("macos|macOS|Mac |Darwin|Apple")));
}

TEST_F(CrashNoteTest, ThreadsAreNamedByTheirLogicalNameOrUnnamed) {
  const auto data = dir / "data";
  EXPECT_DEATH(
      {
        crashnote::install(data);
        std::thread([] {
          orvane_macshell::threads::set_current_name("orvane-hotkey-tap");
          throws();
        }).join();
      },
      "");
  EXPECT_THAT(note_text(), HasSubstr("panic on thread 'orvane-hotkey-tap': "));
  EXPECT_DEATH(
      {
        crashnote::install(data);
        std::thread([] { throws(); }).join();
      },
      "");
  EXPECT_THAT(note_text(), HasSubstr("panic on thread 'unnamed': "));
  EXPECT_EQ(records(note_text()), 2u);
}

TEST_F(CrashNoteTest, AFatalSignalIsNotedThenEndsTheProcessAsBefore) {
  const auto data = dir / "data";
  EXPECT_EXIT(
      {
        ::sigaction(SIGSEGV, &kStartSegv, nullptr);
        crashnote::install(data);
        std::raise(SIGSEGV);
      },
      previous_handler_ended_it, "");
  const std::string text = note_text();
  EXPECT_EQ(records(text), 1u);
  EXPECT_THAT(text, HasSubstr("panic on thread 'main': fatal signal 11 (SIGSEGV)\n  0: 0x"));
}

TEST_F(CrashNoteTest, AbortAfterATerminateNoteWritesNoSecondRecord) {
  const auto data = dir / "data";
  EXPECT_EXIT(
      {
        crashnote::install(data);
        calls_noexcept();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(records(note_text()), 1u);
}

TEST_F(CrashNoteTest, TheFileIsAppendedUpToItsLimitThenReplaced) {
  crashnote::install(dir / "data");
  const std::pair<std::size_t, std::size_t> rows[] = {{65536, 65536}, {65537, 0}};
  for (auto [size, kept] : rows) {
    std::filesystem::create_directories(note_file().parent_path());
    ASSERT_TRUE(orvane_core::files::write_whole(note_file(), std::string(size, 'x')).has_value());
    crashnote::note("a test record");
    const std::string text = note_text();
    EXPECT_EQ(text.find_first_not_of('x'), kept) << size;
    EXPECT_EQ(records(text), 1u) << size;
    EXPECT_THAT(text, HasSubstr("panic on thread 'main': a test record\n"));
  }
}

TEST_F(CrashNoteTest, AFirstNoteMakesTheLogsFolder) {
  crashnote::install(dir / "data" / "deeper");
  crashnote::note("first");
  const auto text = orvane_core::files::read_text(dir / "data" / "deeper" / "logs" / "crash-note.txt");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(records(*text), 1u);
}

TEST_F(CrashNoteTest, AnUnusableDataDirectoryWritesNothingAndStillDies) {
  // A file where a folder should be: no folder can be made below it, not even by root.
  ASSERT_TRUE(orvane_core::files::write_whole(dir / "plain-file", "x").has_value());
  const auto data = dir / "plain-file" / "data";
  crashnote::install(data);
  crashnote::note("lost");
  EXPECT_FALSE(std::filesystem::exists(data));
  EXPECT_DEATH(
      {
        crashnote::install(data);
        calls_noexcept();
      },
      "terminate called after throwing");
}

}  // namespace
