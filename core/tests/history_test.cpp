/*
 * Tests the on-disk history store, which keeps entries in a JSON array in "history.json" inside a
 * given data folder. History::load reads that file, keeps the newest twenty entries and reports an
 * unreadable file through `note`; the file itself is left unchanged. record appends an entry,
 * trims to twenty and saves; wipe clears memory and deletes the file; remove_newest acts on the
 * file rather than on the loaded copy. Each test gets a fresh temporary root from mkdtemp, and the
 * data folder exists only once a test writes there, so a missing folder is the starting case.
 */
#include <orvane/core/files.hpp>
#include <orvane/core/history.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

using namespace orvane_core;
using namespace orvane_core::history;
namespace fs = std::filesystem;

namespace {

class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six trailing X characters in place, so it needs a writable buffer;
    // after the call, tmpl holds the path of the folder it created.
    std::string tmpl = (fs::temp_directory_path() / "orvane-history-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // The data folder is deliberately not created here: tests that expect no file depend on it
    // staying absent until write_file or record makes it.
    dir_ = root_ / "data";
    file_ = dir_ / "history.json";
  }
  // remove_all also clears whatever a test put in the file's place, such as the folder used to
  // make writes fail.
  void TearDown() override { fs::remove_all(root_); }

  void write_file(std::string_view bytes) {
    // SetUp leaves the folder missing, so it must be created before writing. A failed ASSERT here
    // returns only from this helper, not from the test.
    fs::create_directories(dir_);
    ASSERT_TRUE(files::write_whole(file_, bytes));
  }
  // The marker text makes a comparison with expected bytes fail visibly when the file is absent.
  std::string file_bytes() const { return files::read_bytes(file_).value_or("<missing>"); }

  // Builds object-form entries whose seconds run first..last, each with text "t<i>" and a ", "
  // before every entry but the first. For example, (1, 2) gives [{"at_unix_secs": 1, "text":
  // "t1"}, {"at_unix_secs": 2, "text": "t2"}]. The doubled braces are fmt's literal braces.
  static std::string entries_json(int first, int last) {
    std::string out = "[";
    for (int i = first; i <= last; ++i)
      out += fmt::format("{}{{\"at_unix_secs\": {}, \"text\": \"t{}\"}}", i == first ? "" : ", ", i, i);
    return out + "]";
  }
  // Takes the seconds in stored order, so the cases check order as well as content.
  static std::vector<std::uint64_t> times(const History& h) {
    std::vector<std::uint64_t> out;
    for (const Entry& e : h.items) out.push_back(e.at_unix_secs);
    return out;
  }

  fs::path root_;
  fs::path dir_;
  fs::path file_;
};

}  // namespace

// Even with no folder, load fills in the path. It must not create the folder or the file.
TEST_F(HistoryFile, MissingFileIsEmptyWithoutNote) {
  const History h = History::load(dir_, true);
  EXPECT_EQ(h.path, file_);
  EXPECT_TRUE(h.items.empty());
  EXPECT_FALSE(h.note);
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(HistoryFile, LoadKeepsTheNewestTwentyAndLeavesTheFile) {
  // Of 25 entries, the last 20 are kept: 25 - 20 + 1 = 6, so the front is t6. The test also checks
  // that load does not rewrite the file after trimming.
  const std::string text = entries_json(1, 25);
  write_file(text);
  const History h = History::load(dir_, true);
  ASSERT_EQ(h.items.size(), 20u);
  EXPECT_EQ(h.items.front(), (Entry{6, "t6"}));
  EXPECT_EQ(h.items.back(), (Entry{25, "t25"}));
  EXPECT_FALSE(h.note);
  EXPECT_EQ(file_bytes(), text);
}

// Both the [seconds, text] array form and the object form are accepted, and unknown keys are
// ignored. Any bad element empties the whole history, not just that entry, and the note carries
// the parser's message inside parentheses.
TEST_F(HistoryFile, ReaderRules) {
  struct Case {
    const char* label;
    const char* text;
    std::vector<std::uint64_t> times;  // of the loaded entries when the file is usable
    const char* note_part;             // empty when usable
  };
  const Case cases[] = {
      {"two-value array form and extra keys",
       R"([[1, "a"], {"text": "b", "at_unix_secs": 2, "lang": "en"}])",
       {1, 2},
       ""},
      {"empty array", "[]", {}, ""},
      {"object instead of array",
       "{}",
       {},
       "unreadable, starting empty (invalid type: map, expected a sequence"},
      {"negative seconds spoil the whole file",
       R"([[1, "a"], {"at_unix_secs": -2, "text": "b"}])",
       {},
       "unreadable, starting empty (invalid value: integer `-2`, expected u64"},
      {"missing text",
       R"([[1, "a"], {"at_unix_secs": 2}])",
       {},
       "unreadable, starting empty (missing field `text`"},
      {"short array element", R"([[1]])", {}, "missing field `text`"},
      {"repeated key",
       R"([{"at_unix_secs": 1, "at_unix_secs": 2, "text": "a"}])",
       {},
       "duplicate field `at_unix_secs`"},
      {"text of the wrong type", R"([{"at_unix_secs": 1, "text": 5}])", {}, "expected a string"},
      {"trailing characters", R"([] [])", {}, "trailing characters"},
      {"empty file", "", {}, "unreadable, starting empty (EOF while parsing a value"},
      {"bytes that are not UTF-8", "[\xff]", {}, "could not be read (stream did not contain valid UTF-8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(c.text);
    const History h = History::load(dir_, true);
    EXPECT_EQ(times(h), c.times);
    // An empty note_part marks a case whose file should load without a note.
    if (*c.note_part == '\0') {
      EXPECT_FALSE(h.note) << *h.note;
    } else {
      ASSERT_TRUE(h.note);
      EXPECT_NE(h.note->find(c.note_part), std::string::npos) << *h.note;
      EXPECT_TRUE(h.note->ends_with(")")) << *h.note;
    }
    // The file must stay byte for byte as written in every case, including bytes that are not
    // UTF-8.
    EXPECT_EQ(file_bytes(), c.text);
  }
}

TEST_F(HistoryFile, RecordCapsAtTwentyOldestFirst) {
  History h = History::load(dir_, true);
  // Recording t = 1..21 pushes out t1, so the front becomes t2.
  for (std::uint64_t t = 1; t <= 21; ++t) ASSERT_TRUE(h.record(fmt::format("t{}", t), t));
  ASSERT_EQ(h.items.size(), 20u);
  EXPECT_EQ(h.items.front().at_unix_secs, 2u);

  // A fresh load matching the in-memory list shows that each record was saved.
  const History back = History::load(dir_, true);
  EXPECT_EQ(back.items, h.items);
  // The saved form is indented by two spaces, with at_unix_secs written before text.
  EXPECT_TRUE(file_bytes().starts_with("[\n  {\n    \"at_unix_secs\": 2,\n    \"text\": \"t2\"\n  },\n"));
  EXPECT_TRUE(file_bytes().ends_with("\"text\": \"t21\"\n  }\n]"));
}

TEST_F(HistoryFile, BlankTextAndDisabledHistoryWriteNothing) {
  History h = History::load(dir_, true);
  // The no-break space and the ideographic space count as blank too. record reports success but
  // stores and writes nothing.
  for (const char* blank : {"", "   ", "\t\n ", "\u00a0\u3000"}) {
    SCOPED_TRACE(blank);
    ASSERT_TRUE(h.record(blank, 1));
  }
  EXPECT_TRUE(h.items.empty());
  EXPECT_FALSE(fs::exists(file_));

  // Recorded untrimmed.
  ASSERT_TRUE(h.record("  hello\n", 7));
  // The newline in the text is escaped as \n in the JSON.
  EXPECT_EQ(file_bytes(), "[\n  {\n    \"at_unix_secs\": 7,\n    \"text\": \"  hello\\n\"\n  }\n]");

  const std::string before = file_bytes();
  // A disabled load ignores the existing file. record still succeeds, but it neither keeps the
  // entry nor touches the bytes.
  History off = History::load(dir_, false);
  EXPECT_TRUE(off.items.empty());
  EXPECT_FALSE(off.enabled);
  ASSERT_TRUE(off.record("not kept", 8));
  EXPECT_TRUE(off.items.empty());
  EXPECT_EQ(file_bytes(), before);

  // Switched on again, the file comes back.
  EXPECT_EQ(History::load(dir_, true).items.size(), 1u);
}

TEST_F(HistoryFile, NewestFirstAndEntryJson) {
  History h = History::load(dir_, true);
  for (std::uint64_t t : {1, 2, 3}) ASSERT_TRUE(h.record(fmt::format("t{}", t), t));
  std::vector<std::uint64_t> order;
  // newest_first yields the entries in the reverse of their stored order.
  for (const Entry& e : h.newest_first()) order.push_back(e.at_unix_secs);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 2, 1}));
  // The compact form has no spaces and keeps the same key order as the saved file.
  EXPECT_EQ(json::compact(h.items.back().to_json()), R"({"at_unix_secs":3,"text":"t3"})");
  // Checks only that the clock reading lies above a fixed threshold.
  EXPECT_GT(now_unix_secs(), 1'600'000'000u);
}

TEST_F(HistoryFile, WipeAndSaveFailures) {
  History h = History::load(dir_, true);
  EXPECT_TRUE(h.wipe());  // no file yet

  ASSERT_TRUE(h.record("one", 1));
  // wipe deletes the file and clears the items, but leaves history enabled.
  ASSERT_TRUE(h.wipe());
  EXPECT_TRUE(h.items.empty());
  EXPECT_TRUE(h.enabled);
  EXPECT_FALSE(fs::exists(file_));

  // A folder in the file's place: the write fails, and so does the wipe.
  fs::create_directories(file_ / "inside");
  // The write fails with kind History and a message prefixed "write: ". The new entry still stays
  // in memory.
  auto w = h.record("two", 2);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind(), CoreError::Kind::History);
  EXPECT_TRUE(w.error().message().starts_with("write: ")) << w.error().message();
  EXPECT_EQ(h.items.size(), 1u);  // kept in memory
  // wipe fails too, but memory is cleared anyway, and display() puts "history: " in front of the
  // message.
  auto wipe = h.wipe();
  ASSERT_FALSE(wipe);
  EXPECT_TRUE(wipe.error().display().starts_with("history: wipe: ")) << wipe.error().display();
  EXPECT_TRUE(h.items.empty());

  // A data folder below a plain file cannot be made.
  ASSERT_TRUE(files::write_whole(root_ / "plain", "x"));
  // load does not fail on a path it cannot create. Only record, which makes the folder, reports
  // the "data dir: " error.
  History blocked = History::load(root_ / "plain" / "data", true);
  auto dir = blocked.record("three", 3);
  ASSERT_FALSE(dir);
  EXPECT_TRUE(dir.error().message().starts_with("data dir: ")) << dir.error().message();
}

namespace {

// The engine's copy and a page command's copy of the same file.
TEST_F(HistoryFile, AWipeByAnotherCopyIsNeverWrittenBack) {
  // Another copy wipes the file between engine's two records. engine's second record must not
  // write back its stale entry 1, so the file ends up holding only entry 2.
  History engine = History::load(dir_, true);
  ASSERT_TRUE(engine.record("before the wipe", 1));
  ASSERT_TRUE(History::load(dir_, true).wipe());
  ASSERT_TRUE(engine.record("queued before the wipe, run after it", 2));
  EXPECT_EQ(History::load(dir_, true).items,
            (std::deque<Entry>{{2, "queued before the wipe, run after it"}}));

  // Removal of a refused entry works on the file too, not on a stale copy.
  History page = History::load(dir_, true);
  ASSERT_TRUE(engine.record("refused", 3));
  // page still holds the stale copy, where "queued…" is newest. In the file, the newest entry is
  // now "refused", so only that text matches and is removed, leaving one entry.
  EXPECT_FALSE(page.remove_newest("queued before the wipe, run after it"));
  EXPECT_TRUE(page.remove_newest("refused"));
  EXPECT_EQ(History::load(dir_, true).items.size(), 1u);
}

}  // namespace
