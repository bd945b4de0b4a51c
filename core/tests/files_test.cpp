// The one write helper: modes, symbolic links and the temporaries a kill leaves behind.

#include <orvane/core/files.hpp>
#include <orvane/core/history.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = orvane_core::files;
using orvane_test::TempDir;

// lstat reports a link's own mode, not its target's; the mask keeps only permission bits, and
// EXPECT rather than ASSERT lets a failed stat be recorded while still returning a value.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Writes raw bytes with the process's default mode, bypassing write_whole so the tests can set up
// files it did not create.
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A temporary as a writer with `pid` names it.
std::string temp_of(const std::string& base, long pid) {
  // temp_of("history.json", 42) gives "history.json.tmp-42-77", matching the pattern
  // remove_temporaries recognises.
  return base + ".tmp-" + std::to_string(pid) + "-77";
}

TEST(WriteWhole, ANewFileIsPrivateAndAnExistingOneKeepsItsMode) {
  TempDir dir;
  const fs::path fresh = dir.path() / "fresh.json";
  ASSERT_TRUE(files::write_whole(fresh, "{}"));
  EXPECT_EQ(mode_of(fresh), 0600u);

  const fs::path shared = dir.path() / "shared.json";
  put(shared, "old");
  // Set explicitly so the expected 0640 does not depend on the umask.
  ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
  ASSERT_TRUE(files::write_whole(shared, "new"));
  EXPECT_EQ(mode_of(shared), 0640u);
  EXPECT_EQ(*files::read_text(shared), "new");
  // Only the two targets remain, so write_whole left no temporary behind.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"fresh.json", "shared.json"}));
}

TEST(WriteWhole, ASymbolicLinkIsRefusedAndLeftAsItIs) {
  TempDir dir;
  const fs::path target = dir.path() / "elsewhere.json";
  put(target, "theirs");
  const fs::path link = dir.path() / "settings.json";
  fs::create_symlink(target, link);

  // Writing through the link fails with kSymlinkRefused, and neither the link nor its target
  // changes.
  const auto w = files::write_whole(link, "ours");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), files::kSymlinkRefused);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(*files::read_text(target), "theirs");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"elsewhere.json", "settings.json"}));
}

TEST(WriteWhole, TemporariesOfOtherProcessesAreStrandedOnesOfThisOneMayBeInFlight) {
  TempDir dir;
  const fs::path file = dir.path() / "history.json";
  const long dead = 999999999;  // above any pid the kernel hands out
  const std::string mine = temp_of("history.json", ::getpid());
  // Five files: a history temporary of a dead process, one of this process, one whose pid part is
  // not a number, a dead temporary of another file, and the file itself.
  for (const std::string& name : {temp_of("history.json", dead), mine, std::string("history.json.tmp-x-1"),
                                  temp_of("settings.json", dead), std::string("history.json")})
    put(dir.path() / name, "text");

  // Stranded removes only the dead process's history temporary: this process's own may still be
  // written, "x" is not a pid, and the settings temporary belongs to another file.
  EXPECT_EQ(files::remove_temporaries(file, files::Temporaries::Stranded), 1u);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{mine, "history.json.tmp-x-1",
                                                         temp_of("settings.json", dead), "history.json"}));
  // All also removes this process's temporary, still leaving the non-numeric one, so again one
  // file goes; a missing directory gives 0 rather than an error.
  EXPECT_EQ(files::remove_temporaries(file, files::Temporaries::All), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / mine));
  EXPECT_EQ(files::remove_temporaries(dir.path() / "missing" / "history.json", files::Temporaries::All), 0u);
}

TEST(HistoryFiles, PrivateFromTheFirstWriteAndNoCopySurvivesLoadOrWipe) {
  TempDir dir;
  const fs::path file = dir.path() / "history.json";
  const std::string stranded = temp_of("history.json", 999999999);
  put(dir.path() / stranded, R"([{"at_unix_secs": 1, "text": "secret"}])");

  // Loading clears the stranded copy that holds earlier text, and the first record creates the
  // history file as 0600.
  auto h = orvane_core::history::History::load(dir.path(), true);
  EXPECT_FALSE(fs::exists(dir.path() / stranded));
  ASSERT_TRUE(h.record("dictated words", 5));
  EXPECT_EQ(mode_of(file), 0600u);

  const std::string in_flight = temp_of("history.json", ::getpid());
  put(dir.path() / in_flight, "copy");
  // Wiping removes the history file and the temporary of this process too, leaving the directory
  // empty.
  ASSERT_TRUE(h.wipe());
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(Files, WholeWriteReplacesAndReadChecksUtf8) {
  TempDir dir;
  const auto p = dir.path() / "state.json";
  ASSERT_TRUE(files::write_whole(p, "first, longer content").has_value());
  ASSERT_TRUE(files::write_whole(p, "second").has_value());
  EXPECT_EQ(files::read_text(p).value(), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);  // no temporary left behind
  // Writing does not validate the bytes; only read_text rejects the invalid UTF-8.
  ASSERT_TRUE(files::write_whole(p, "bad \xFF").has_value());
  EXPECT_EQ(files::read_text(p).error(), "stream did not contain valid UTF-8");
  EXPECT_FALSE(files::read_text(dir.path() / "missing").has_value());
  // A missing parent directory makes the write fail rather than create it.
  EXPECT_FALSE(files::write_whole(dir.path() / "no" / "such", "x").has_value());
}

}  // namespace
