/*
 * Exercises the dictionary: loading and saving its JSON file in a data folder, parsing both its
 * object and array forms with positioned error texts, rewriting heard variants into canonical
 * words, building the speech-to-text prompt, and the word helpers core_word and word_key. The
 * DictionaryFile fixture points at a folder two levels under a temporary root, which load_or_init
 * creates on first use; the other tests work on in-memory dictionaries only. load_or_init returns
 * the dictionary paired with a flag that is true when that call wrote the seed file.
 */
#include <orvane/core/dictionary.hpp>
#include <orvane/core/files.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/word_key.hpp"
#include "support/temp_dir.hpp"

using namespace orvane_core;
using dictionary::Dictionary;
using dictionary::Entry;

namespace {

// The exact bytes a first load writes: two-space indentation, one value per line and no newline
// after the closing brace.
constexpr std::string_view kSeedFile =
    "{\n"
    "  \"entries\": [\n"
    "    {\n"
    "      \"canonical\": \"Orvane\",\n"
    "      \"heard\": [\n"
    "        \"orvane\",\n"
    "        \"orvain\",\n"
    "        \"or vane\",\n"
    "        \"orvayne\",\n"
    "        \"orvanne\"\n"
    "      ]\n"
    "    }\n"
    "  ]\n"
    "}";

class DictionaryFile : public ::testing::Test {
 protected:
  void SetUp() override { data_ = root_ / "data" / "dir"; }

  void write(std::string_view text) {
    std::filesystem::create_directories(data_);
    // Binary mode, so the bytes land exactly as given, which the malformed-input cases rely on.
    std::ofstream(Dictionary::path(data_), std::ios::binary) << text;
  }
  // value() throws when the file cannot be read, which ends the test at that point.
  std::string read() { return files::read_text(Dictionary::path(data_)).value(); }

  orvane_test::TempDir temp_{"orvane-dict"};
  const std::filesystem::path& root_ = temp_.path();
  std::filesystem::path data_;
};

}  // namespace

TEST_F(DictionaryFile, FirstLoadCreatesFolderAndSeed) {
  auto loaded = Dictionary::load_or_init(data_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  EXPECT_TRUE(loaded->second);
  EXPECT_EQ(loaded->first, Dictionary::seed());
  EXPECT_EQ(read(), kSeedFile);

  // The second load finds the file already there, so the flag is false.
  auto again = Dictionary::load_or_init(data_);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->second);
  EXPECT_EQ(again->first, Dictionary::seed());
}

TEST_F(DictionaryFile, EmptyObjectIsAnEmptyDictionaryAndStaysAsWritten) {
  write("{}");
  auto loaded = Dictionary::load_or_init(data_);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->second);
  EXPECT_TRUE(loaded->first.entries.empty());
  // Loading did not rewrite the file into the full pretty form.
  EXPECT_EQ(read(), "{}");
}

TEST_F(DictionaryFile, SaveRoundTripsAndWritesEmptyArrays) {
  // An entry with no heard words, and a non-ASCII canonical that must come out as raw UTF-8 rather
  // than escaped.
  Dictionary d{{Entry{"Zoë", {}}, Entry{"K8s", {"kates", "k eights"}}}};
  ASSERT_TRUE(d.save(data_).has_value());
  EXPECT_EQ(read(),
            "{\n  \"entries\": [\n    {\n      \"canonical\": \"Zoë\",\n      \"heard\": []\n    },\n"
            "    {\n      \"canonical\": \"K8s\",\n      \"heard\": [\n        \"kates\",\n"
            "        \"k eights\"\n      ]\n    }\n  ]\n}");
  auto loaded = Dictionary::load_or_init(data_);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->first, d);
  // Nothing is left behind beside the file.
  std::size_t files_in_dir = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(data_)) ++files_in_dir;
  EXPECT_EQ(files_in_dir, 1u);
}

TEST_F(DictionaryFile, LoadErrorsNameTheFile) {
  const std::string file = Dictionary::path(data_).string();
  write(R"({"entries":[{"heard":["x"]}]})");
  auto missing = Dictionary::load_or_init(data_);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), CoreError::Kind::Settings);
  // A missing field is reported at the object that lacks it: in this text, column 13 is the "{"
  // that opens the entry.
  EXPECT_EQ(missing.error().message(), "parse " + file + ": missing field `canonical` at line 1 column 13");
  EXPECT_EQ(missing.error().display(), "settings: " + missing.error().message());

  // A lone 0xFF byte is not valid UTF-8, so the failure is reported as a read error rather than a
  // parse error.
  write("\xFF");
  auto bad_utf8 = Dictionary::load_or_init(data_);
  ASSERT_FALSE(bad_utf8.has_value());
  // rfind with start 0 is a starts-with test; only the prefix of the message is fixed.
  EXPECT_EQ(bad_utf8.error().message().rfind("read " + file + ": ", 0), 0u) << bad_utf8.error().message();

  // A folder in the file's place can be stat'ed but not read.
  std::filesystem::remove(Dictionary::path(data_));
  std::filesystem::create_directory(Dictionary::path(data_));
  auto dir = Dictionary::load_or_init(data_);
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().message().rfind("read " + file + ": ", 0), 0u) << dir.error().message();
}

TEST_F(DictionaryFile, SeedThatCannotBeWrittenIsAnError) {
  // A plain file where the data folder should be.
  std::filesystem::create_directories(root_ / "data");
  // A plain file sits at the data folder's own path, so making the folder for the seed fails, and
  // the error names the folder, not the file.
  std::ofstream(root_ / "data" / "dir") << "x";
  auto loaded = Dictionary::load_or_init(data_);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message().rfind("create " + data_.string() + ": ", 0), 0u)
      << loaded.error().message();
}

TEST(DictionaryRead, Table) {
  struct Case {
    const char* label;
    const char* json;
    const char* error;  // nullptr when the read succeeds
    std::size_t entries;
  };
  // "*" accepts any message, but every failure must still carry a " at line " position. Duplicate
  // keys are reported at the second key's value: in the repeated-heard text, column 49 is the "["
  // after the second "heard":.
  const Case cases[] = {
      {"no entries key", R"({"other": 1})", nullptr, 0},
      {"entry without heard", R"({"entries":[{"canonical":"Kube"}]})", nullptr, 1},
      {"unknown keys everywhere", R"({"x":{},"entries":[{"canonical":"a","heard":[],"y":[1]}]})", nullptr, 1},
      {"array forms", R"([[["Kube",["cube"]],["Helm"]]])", nullptr, 2},
      {"empty top array", "[]", nullptr, 0},
      {"repeated entries", R"({"entries":[],"entries":[]})", "duplicate field `entries` at line 1 column 25",
       0},
      {"repeated heard", R"({"entries":[{"canonical":"a","heard":[],"heard":[]}]})",
       "duplicate field `heard` at line 1 column 49", 0},
      {"missing canonical", "{\"entries\":[\n  {\"heard\":[]}]}",
       "missing field `canonical` at line 2 column 3", 0},
      {"number for canonical", R"({"entries":[{"canonical":5}]})", "*", 0},
      {"object for heard", R"({"entries":[{"canonical":"a","heard":{}}]})", "*", 0},
      {"number in heard", R"({"entries":[{"canonical":"a","heard":[1]}]})", "*", 0},
      {"entry array without canonical", R"({"entries":[[]]})", "*", 0},
      {"string at top", R"("entries")", "*", 0},
      {"syntax error", R"({"entries":[)", "*", 0},
  };
  for (const auto& c : cases) {
    auto d = Dictionary::parse(c.json);
    if (!c.error) {
      ASSERT_TRUE(d.has_value()) << c.label << ": " << d.error();
      EXPECT_EQ(d->entries.size(), c.entries) << c.label;
    } else {
      ASSERT_FALSE(d.has_value()) << c.label;
      if (std::string_view(c.error) != "*") {
        EXPECT_EQ(d.error(), c.error) << c.label;
      }
      EXPECT_NE(d.error().find(" at line "), std::string::npos) << c.label << ": " << d.error();
    }
  }
  // In the array form, fields come by position: the top array holds the entries list, and each
  // entry is [canonical, heard], with heard allowed to be left out.
  auto forms = Dictionary::parse(R"([[["Kube",["cube", "q b"]],["Helm"]]])").value();
  EXPECT_EQ(forms, (Dictionary{{Entry{"Kube", {"cube", "q b"}}, Entry{"Helm", {}}}}));
}

TEST(DictionaryRead, CompactCommandForm) {
  Dictionary d{{Entry{"A", {"b c"}}, Entry{"Ø", {}}}};
  // The compact form has no spaces or newlines and keeps an empty heard as [].
  EXPECT_EQ(json::compact(d.to_json()),
            R"({"entries":[{"canonical":"A","heard":["b c"]},{"canonical":"Ø","heard":[]}]})");
}

TEST(DictionaryApply, SeedTable) {
  const Dictionary seed = Dictionary::seed();
  // Matching is whole-word and case-insensitive, a multi-word variant may span several words, and
  // the canonical replaces the whole span; what follows the last word's letters stays, while what
  // comes before the first word's letters goes, as the parenthesized case shows.
  const std::pair<const char*, const char*> cases[] = {
      {"Hello orvain, world", "Hello Orvane, world"},
      {"ORVAIN", "Orvane"},
      {"or vane.", "Orvane."},
      {"(orvain)", "Orvane)"},
      {"orvainish", "orvainish"},
      {"a  b", "a  b"},
      {"say or", "say or"},            // two-word variant with one word left
      {"or  vane", "or  vane"},        // the empty word between breaks the span
      {"x or\tvane y", "x Orvane y"},  // a tab stays inside the word, and core_word drops it
      {"or, vane!?", "Orvane!?"},      // punctuation inside the span goes
      {" orvane ", " Orvane "},        // empty words at the ends are kept
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(seed.apply(in), want) << in;
}

TEST(DictionaryApply, OrderAndVariantRules) {
  Dictionary d{{Entry{"First", {"zed"}}, Entry{"Second", {"zed", "zee"}}, Entry{"Third", {"zee"}},
                Entry{"Ünïcode", {"ÜBER X"}}, Entry{"Never", {"a.b", "q,"}}, Entry{"Bare", {}}}};
  // A variant listed under several entries goes to the earliest entry: zed becomes First, and zee
  // becomes Second rather than Third.
  EXPECT_EQ(d.apply("zed zee"), "First Second");
  // Variants are matched after case folding that covers non-ASCII letters too.
  EXPECT_EQ(d.apply("über x"), "Ünïcode");
  EXPECT_EQ(d.apply("a.b q,"), "a.b q,");  // a variant with punctuation cannot match
  EXPECT_EQ(Dictionary{}.apply("zed"), "zed");
}

TEST(DictionaryPrompt, Table) {
  struct Case {
    const char* label;
    std::vector<std::string> canonicals;
    std::optional<std::string> prompt;
  };
  // The prompt may hold at most 180 scalars, counting separators and the final period: 100 + 2 +
  // 77 + 1 = 180 fits, while 100 + 2 + 78 + 1 = 181 ends the list after the first word, and the
  // short "x" after it is not taken either.
  const std::string w100(100, 'a'), w78(78, 'b'), w77(77, 'c');
  const std::string arabic90 = [] {  // 90 scalars, 180 bytes
    std::string s;
    for (int i = 0; i < 90; ++i) s += "ب";
    return s;
  }();
  // Canonicals with no letter, or with a tab inside, are left out; blanks and no-break spaces at
  // either end are trimmed; a list left empty gives no prompt at all.
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"seed", {"Orvane"}, "Orvane."},
      {"two words", {"Orvane", "Kube"}, "Orvane, Kube."},
      {"181 stops", {w100, w78, "x"}, w100 + "."},
      {"exactly 180", {w100, w77}, w100 + ", " + w77 + "."},
      {"scalars not bytes", {arabic90, std::string(87, 'd')}, arabic90 + ", " + std::string(87, 'd') + "."},
      {"no letter skipped", {"—", "Kube"}, "Kube."},
      {"inner tab skipped", {"a\tb", "Kube"}, "Kube."},
      {"ends trimmed", {"\tKube ", " Helm\u00A0"}, "Kube, Helm."},
      {"only blanks", {"", "  "}, std::nullopt},
      {"later short word is cut too", {w100, w78, "x"}, w100 + "."},
  };
  for (const auto& c : cases) {
    Dictionary d;
    for (const auto& w : c.canonicals) d.entries.push_back(Entry{w, {}});
    EXPECT_EQ(d.stt_prompt(), c.prompt) << c.label;
  }
}

TEST(DictionaryHints, UserEntriesAndHints) {
  // The seed's own word does not count as a user entry, even padded, upper-cased and given a heard
  // list, and the flag turns true only once " Kube" is there. hints() lists every canonical in
  // entry order, exactly as written, duplicates and spaces kept.
  Dictionary d = Dictionary::seed();
  EXPECT_FALSE(d.has_user_entries());
  d.entries.push_back(Entry{" ORVANE ", {"kube"}});
  EXPECT_FALSE(d.has_user_entries());
  EXPECT_FALSE(Dictionary{}.has_user_entries());
  d.entries.push_back(Entry{"Orvane", {}});
  d.entries.push_back(Entry{" Kube", {}});
  EXPECT_TRUE(d.has_user_entries());
  EXPECT_EQ(d.hints(), (std::vector<std::string>{"Orvane", " ORVANE ", "Orvane", " Kube"}));
}

TEST(DictionaryCoreWord, Table) {
  // core_word keeps the letters and digits of any script, ½ included, and drops punctuation and
  // the apostrophe, so "—" leaves an empty word.
  const std::pair<const char*, const char*> cases[] = {
      {"don't,", "dont"},  {"١٢٣", "١٢٣"},   {"—", ""},
      {"Ärger!", "Ärger"}, {"नमस्ते", "नमसते"},  // vowel signs are Alphabetic; the virama is not
      {"½x", "½x"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(dictionary::core_word(in), want) << in;
}

// A word that is its own key is used as its key without one being made: it must be exactly
// its key, and the key appended to other text must leave that text alone.
TEST(DictionaryWordKey, OwnKeysAndAppendedKeys) {
  struct Case {
    const char* word;
    const char* key;
    bool own;
  };
  // "İS" lowers to i plus a combining dot above, so a key can be longer than its word; any word
  // whose key differs from it is not its own key.
  const Case cases[] = {
      {"kube", "kube", true},    {"", "", true},
      {"5th", "5th", true},      {"١٢٣", "١٢٣", true},  // Arabic-Indic digits have no case
      {"پانچ", "پانچ", true},    {"Kube,", "kube", false},
      {"پانچ،", "پانچ", false},  {"नमस्ते", "नमसते", false},  // the virama is dropped
      {"ÄRGER", "ärger", false}, {"İS", "i\u0307s", false},
      {"e\u0301", "e", false},  // a combining accent is no letter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dictionary::word_key(c.word), c.key) << c.word;
    EXPECT_EQ(dictionary::is_own_key(c.word), c.own) << c.word;
    std::string out = "X";
    dictionary::append_word_key(out, c.word);
    EXPECT_EQ(out, std::string("X") + c.key) << c.word;
  }
}
