/*
 * Checks the diagnostic log: each test makes a Diag under a temporary data folder, writes lines
 * through it and reads the files back byte for byte or by permission bits. The clock is a lambda
 * over the fixture's now_, and a stamp follows now_ when it moves after make(), so the log reads
 * the clock for each line rather than once. Rotation, the order of clear and the silent loss of a
 * line on an unusable folder each have a test of their own.
 */
#include <orvane/core/diag.hpp>
#include <orvane/core/files.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "support/temp_dir.hpp"

using namespace orvane_core;
using orvane_core::diag::Diag;
namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

class DiagLog : public ::testing::Test {
 protected:
  // Two levels below the temporary root, so the "logs" folder can only appear if creation makes
  // every missing parent.
  void SetUp() override { data_ = root_ / "deep" / "data"; }

  // A log on a clock the test sets.
  Diag make() {
    // The lambda captures this, so the time seen is whatever now_ holds at the moment the log
    // asks.
    return Diag::create(data_, [this] { return now_; });
  }
  // A missing file reads as "<missing>", which fails a comparison with any expected text instead
  // of throwing.
  static std::string bytes(const fs::path& p) { return files::read_bytes(p).value_or("<missing>"); }

  orvane_test::TempDir temp_{"orvane-diag"};
  const fs::path& root_ = temp_.path();
  fs::path data_;
  system_clock::time_point now_ = system_clock::time_point(std::chrono::seconds(1700000000));
};

}  // namespace

TEST_F(DiagLog, CreateMakesTheFolderAndLinesAppend) {
  const Diag d = make();
  EXPECT_EQ(d.path(), data_ / "logs" / "orvane.log");
  EXPECT_TRUE(fs::is_directory(data_ / "logs"));
  EXPECT_FALSE(fs::exists(d.path()));  // making the writer leaves the file alone

  d.line("audio: started");
  now_ += std::chrono::milliseconds(1900);  // whole seconds, not rounded
  d.line("stt: two\nlines");
  // Traced: 1700000000 s plus 1.9 s is stamped 1700000001, so the fraction is cut off; the
  // embedded newline goes out unchanged and one newline ends each call.
  EXPECT_EQ(bytes(d.path()), "[1700000000] audio: started\n[1700000001] stt: two\nlines\n");
  EXPECT_FALSE(fs::exists(data_ / "logs" / "orvane.log.old"));
}

TEST_F(DiagLog, TheLogAndItsFolderArePrivateAndAnOlderWiderOneIsNarrowed) {
  // lstat reports a symlink's own bits, not its target's, and the mask keeps only the nine
  // permission bits.
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  const fs::path logs = data_ / "logs";
  const fs::path old = logs / "orvane.log.old";
  make().line("first");
  EXPECT_EQ(mode(logs), 0700u);
  EXPECT_EQ(mode(logs / "orvane.log"), 0600u);

  // As an earlier build left them.
  ASSERT_TRUE(files::write_whole(old, "older"));
  const std::pair<fs::path, mode_t> wide[] = {{logs, 0755}, {logs / "orvane.log", 0644}, {old, 0640}};
  for (const auto& [path, bits] : wide) ASSERT_EQ(::chmod(path.c_str(), bits), 0);
  // A new writer and one more line bring all three back to owner-only, the rotated copy included.
  make().line("second");
  EXPECT_EQ(mode(logs), 0700u);
  EXPECT_EQ(mode(logs / "orvane.log"), 0600u);
  EXPECT_EQ(mode(old), 0600u);

  // A link in the log's place is not followed to change another file.
  const fs::path other = root_ / "other";
  ASSERT_TRUE(files::write_whole(other, "someone's"));
  ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
  fs::remove(logs / "orvane.log");
  fs::create_symlink(other, logs / "orvane.log");
  (void)make();
  // The target still has 0644, so creating the writer changed no file through the link.
  EXPECT_EQ(mode(other), 0644u);
}

TEST_F(DiagLog, ClockBeforeTheEpochWritesZero) {
  // One day before the epoch; the stamp is clamped to 0 rather than written negative.
  now_ = system_clock::time_point(std::chrono::seconds(-86400));
  const Diag d = make();
  d.line("x");
  EXPECT_EQ(bytes(d.path()), "[0] x\n");
}

TEST_F(DiagLog, RotatesOnlyAboveOneMillionBytes) {
  struct Case {
    std::size_t size;
    bool rotates;
  };
  // The boundary: a file of exactly 1,000,000 bytes is appended to, while one byte more is moved
  // to the .old name and the new line starts a fresh file.
  for (const Case c : {Case{1'000'000, false}, Case{1'000'001, true}}) {
    SCOPED_TRACE(c.size);
    // Each case starts from an empty data folder, so files from the previous case cannot decide
    // it.
    fs::remove_all(data_);
    const Diag d = make();
    const fs::path old = data_ / "logs" / "orvane.log.old";
    const std::string big(c.size, 'a');
    ASSERT_TRUE(files::write_whole(d.path(), big));
    ASSERT_TRUE(files::write_whole(old, "older generation"));

    d.line("pipeline: next");
    if (c.rotates) {
      EXPECT_EQ(bytes(d.path()), "[1700000000] pipeline: next\n");
      EXPECT_EQ(bytes(old), big);  // the older copy is replaced
    } else {
      EXPECT_EQ(bytes(d.path()), big + "[1700000000] pipeline: next\n");
      EXPECT_EQ(bytes(old), "older generation");
    }
  }
}

TEST_F(DiagLog, UnwritableFolderLosesTheLineQuietly) {
  // A plain file where the "logs" folder should be: nothing can be created below it.
  fs::create_directories(data_);
  ASSERT_TRUE(files::write_whole(data_ / "logs", "not a folder"));
  const Diag d = make();
  d.line("hotkey: lost");
  // The plain file is untouched and line() returned without throwing.
  EXPECT_EQ(bytes(data_ / "logs"), "not a folder");
}

TEST_F(DiagLog, ClearDeletesInOrderAndStopsAtTheFirstFailure) {
  const Diag d = make();
  const fs::path logs = data_ / "logs";
  // Files that are not there do not count as failures.
  EXPECT_TRUE(d.clear());  // nothing there yet

  for (const char* name : {"orvane.log", "orvane.log.old", "crash-note.txt"})
    ASSERT_TRUE(files::write_whole(logs / name, "x"));
  ASSERT_TRUE(d.clear());
  EXPECT_TRUE(fs::is_empty(logs));

  // A log that cannot be deleted as a file: the two after it stay.
  fs::create_directories(logs / "orvane.log" / "inside");
  ASSERT_TRUE(files::write_whole(logs / "orvane.log.old", "old"));
  ASSERT_TRUE(files::write_whole(logs / "crash-note.txt", "note"));
  // Deletion goes in order (the log, then the .old copy, then crash-note.txt), so the log failing
  // leaves both later files; the error carries a non-empty message.
  auto failed = d.clear();
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  EXPECT_EQ(bytes(logs / "orvane.log.old"), "old");
  EXPECT_EQ(bytes(logs / "crash-note.txt"), "note");

  // Once the log is out of the way the others go too.
  fs::remove_all(logs / "orvane.log");
  ASSERT_TRUE(d.clear());
  EXPECT_FALSE(fs::exists(logs / "orvane.log.old"));
  EXPECT_FALSE(fs::exists(logs / "crash-note.txt"));
}
