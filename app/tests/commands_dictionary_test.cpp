// The personal dictionary commands: normalisation, storage, the seed and the signal.

#include "support/commands_support.hpp"

#include <orvane/app/dictionary_cmd.hpp>
#include <orvane/core/files.hpp>

#include <gmock/gmock.h>

namespace {

using namespace commands_test;
using orvane_app_lib::dispatch::Dispatcher;
using orvane_core::dictionary::Dictionary;
using orvane_core::dictionary::Entry;

// Tests the personal dictionary commands. normalise_dictionary trims canonical words, trims and
// lower-cases heard forms, and drops whatever ends up empty. get_dictionary answers the seed and
// writes it when no file exists, and save_dictionary stores the normalised form and signals once.
// Storage and parse failures come back as errors starting "settings: ", with no signal and the
// unreadable file left unchanged. The page command takes its argument under "dict".
TEST(DictionaryNormalise, TrimsLowerCasesAndDropsOnlyWhatIsEmpty) {
  // The first canonical is spaces around a no-break space; it trims to empty and the whole entry
  // goes, heard forms included. Canonicals keep their case, while heard forms are lower-cased, É
  // to é included. Duplicate canonicals and duplicate heard forms both stay, as does an entry with
  // no heard forms.
  const Dictionary sent{{
      {" \u00a0 ", {"dropped with its entry"}},
      {"  Kubernetes ", {"  Cooper Netties ", "", "KUBER NETIS", " \t"}},
      {"Orvane", {}},
      {"Orvane", {"orvane", "orvane"}},
      {"\u00c9cole", {"\u00c9COLE  "}},
  }};
  const Dictionary want{{
      {"Kubernetes", {"cooper netties", "kuber netis"}},
      {"Orvane", {}},
      {"Orvane", {"orvane", "orvane"}},
      {"\u00c9cole", {"\u00e9cole"}},
  }};
  EXPECT_EQ(orvane_app_lib::normalise_dictionary(sent), want);
  EXPECT_EQ(orvane_app_lib::normalise_dictionary(Dictionary{}), Dictionary{});
}

class DictionaryTest : public CommandsTest {};

TEST_F(DictionaryTest, GetWithoutAFileAnswersTheSeedAndWritesIt) {
  const auto got = orvane_app_lib::get_dictionary(platform());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, Dictionary::seed());
  EXPECT_TRUE(std::filesystem::exists(Dictionary::path(data)));
}

TEST_F(DictionaryTest, SaveStoresTheNormalisedFormAndSignals) {
  // The blank canonical removes its entry, "x" included; the other entry's heard form becomes "or
  // vane".
  const Dictionary sent{{{" Orvane ", {" OR VANE "}}, {"  ", {"x"}}}};
  ASSERT_TRUE(orvane_app_lib::save_dictionary(platform(), sent, links).has_value());
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(orvane_app_lib::get_dictionary(platform()).value(), (Dictionary{{{"Orvane", {"or vane"}}}}));

  ASSERT_TRUE(orvane_app_lib::save_dictionary(platform(), Dictionary{}, links).has_value());
  EXPECT_EQ(orvane_app_lib::get_dictionary(platform()).value(), Dictionary{})
      << "an emptied dictionary stays empty";
}

TEST_F(DictionaryTest, StorageErrorsAreAnsweredAndNothingIsSignalled) {
  // A regular file sits where the data folder belongs, so the save cannot write.
  std::filesystem::create_directories(data.parent_path());
  std::ofstream(data) << "a file where the folder belongs";
  const auto saved = orvane_app_lib::save_dictionary(platform(), Dictionary::seed(), links);
  ASSERT_FALSE(saved.has_value());
  EXPECT_THAT(saved.error(), testing::StartsWith("settings: "));
  EXPECT_EQ(signals, 0);

  std::filesystem::remove(data);
  std::filesystem::create_directories(data);
  // An entry with no canonical word fails to parse.
  std::ofstream(Dictionary::path(data)) << R"({"entries":[{"heard":[]}]})";
  const auto got = orvane_app_lib::get_dictionary(platform());
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error(), testing::StartsWith("settings: parse "));
  EXPECT_EQ(orvane_core::files::read_text(Dictionary::path(data)).value(), R"({"entries":[{"heard":[]}]})")
      << "an unreadable file is left as it was";
}

TEST_F(DictionaryTest, ThePageCommandTakesTheDictionaryUnderDict) {
  Dispatcher d(sim->platform, orvane_app_lib::dispatch::table(), links);
  const Settled s =
      call(d, "save_dictionary", R"({"dict":{"entries":[{"canonical":" Zed ","heard":["ZEDD"]}]}})");
  EXPECT_EQ(s.ok, Dom(nullptr));
  const Settled got = call(d, "get_dictionary");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(orvane_core::json::compact(*got.ok), R"({"entries":[{"canonical":"Zed","heard":["zedd"]}]})");
}

}  // namespace
