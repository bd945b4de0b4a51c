/*
 * Tests the endpoint record and its Keychain storage on the simulated platform. encode writes
 * compact JSON with sorted keys and a null api_key when there is none. decode needs an object with
 * string base_url and model, and reads any unusable api_key as none. save leaves one item per
 * account through delete-then-add, load reads unreadable or foreign data as nothing, and the key
 * never appears on stderr or on disk.
 */
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "orvane/macshell/appdata.hpp"
#include "orvane/macshell/credentials.hpp"
#include "orvane/macshell/sim/platform.hpp"
#include "support/sim_fixture.hpp"
#include "temp_dir.hpp"

namespace {

using namespace orvane_macshell;
using credentials::StoredEndpoint;

TEST(EndpointRecord, EncodeIsCompactWithSortedKeys) {
  struct Row {
    const char* name;
    StoredEndpoint endpoint;
    const char* stored;
  };
  const Row rows[] = {
      {"no key is null and first",
       {"http://127.0.0.1:8080/v1", "qwen", std::nullopt},
       R"({"api_key":null,"base_url":"http://127.0.0.1:8080/v1","model":"qwen"})"},
      {"key",
       {"https://api.example.com/v1", "gpt-x", "sk-123"},
       R"({"api_key":"sk-123","base_url":"https://api.example.com/v1","model":"gpt-x"})"},
      {"escapes",
       {"u", "a\"b\\c\nd", std::nullopt},
       R"({"api_key":null,"base_url":"u","model":"a\"b\\c\nd"})"},
      {"non-ASCII as UTF-8",
       {"https://exemple.fr/é", "modèle-ü", "clé"},
       "{\"api_key\":\"clé\",\"base_url\":\"https://exemple.fr/é\",\"model\":\"modèle-ü\"}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(credentials::encode(row.endpoint), row.stored);
    EXPECT_EQ(credentials::decode(row.stored), row.endpoint);
  }
}

TEST(EndpointRecord, DecodeTable) {
  struct Row {
    const char* name;
    const char* text;
    std::optional<StoredEndpoint> want;
  };
  // An empty, numeric, object or missing api_key reads as none and extra keys are ignored. A
  // non-object, a missing, null or non-string base_url or model, truncated JSON or empty text
  // gives nullopt.
  const Row rows[] = {
      {"empty key reads as none", R"({"api_key":"","base_url":"b","model":"m"})",
       StoredEndpoint{"b", "m", {}}},
      {"number key", R"({"api_key":42,"base_url":"b","model":"m"})", StoredEndpoint{"b", "m", {}}},
      {"object key", R"({"api_key":{"k":"v"},"base_url":"b","model":"m"})", StoredEndpoint{"b", "m", {}}},
      {"missing key", R"({"model":"m","base_url":"b"})", StoredEndpoint{"b", "m", {}}},
      {"other keys ignored", R"({"base_url":"b","model":"m","api_key":"k","timeout":5})",
       StoredEndpoint{"b", "m", "k"}},
      {"escaped non-ASCII", R"({"base_url":"b","model":"mod\u00e8le"})", StoredEndpoint{"b", "modèle", {}}},
      {"empty strings are kept", R"({"base_url":"","model":""})", StoredEndpoint{"", "", {}}},
      {"array", R"(["k","b","m"])", std::nullopt},
      {"missing model", R"({"api_key":null,"base_url":"b"})", std::nullopt},
      {"model not a string", R"({"base_url":"b","model":7})", std::nullopt},
      {"missing base_url", R"({"model":"m"})", std::nullopt},
      {"base_url null", R"({"base_url":null,"model":"m"})", std::nullopt},
      {"a string", R"("b")", std::nullopt},
      {"not JSON", R"({"base_url":"b","model":"m")", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(credentials::decode(row.text), row.want);
  }
}

class KeychainTest : public SimTest {};

TEST_F(KeychainTest, SaveReplacesTheOneItemAndLoadReadsItBack) {
  const StoredEndpoint first{"http://localhost:11434/v1", "llama", std::nullopt};
  const StoredEndpoint second{"https://api.example.com/v1", "gpt-x", "sk-secret"};
  // Two saves leave a single item under service "Orvane" and account "Orvane/byo-cleanup", whose
  // bytes are exactly encode(second).
  ASSERT_TRUE(credentials::save(platform(), credentials::kCleanupAccount, first));
  ASSERT_TRUE(credentials::save(platform(), credentials::kCleanupAccount, second));
  EXPECT_EQ(sim->keychain->item_count(), 1u);
  const auto stored = sim->keychain->item("Orvane", "Orvane/byo-cleanup");
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::string(stored->begin(), stored->end()), credentials::encode(second));
  EXPECT_EQ(credentials::load(platform(), credentials::kCleanupAccount), second);
  EXPECT_EQ(credentials::load(platform(), credentials::kSttAccount), std::nullopt) << "accounts are separate";
}

TEST_F(KeychainTest, ClearSucceedsWithOrWithoutAnItem) {
  // Clearing an empty account succeeds; a forced remove status comes back as the error.
  EXPECT_TRUE(credentials::clear(platform(), credentials::kSttAccount));
  ASSERT_TRUE(credentials::save(platform(), credentials::kSttAccount, {"b", "m", "k"}));
  EXPECT_TRUE(credentials::clear(platform(), credentials::kSttAccount));
  EXPECT_EQ(credentials::load(platform(), credentials::kSttAccount), std::nullopt);
  sim->keychain->force_remove(-25293);  // errSecAuthFailed
  EXPECT_EQ(credentials::clear(platform(), credentials::kSttAccount), std::unexpected(-25293));
}

TEST_F(KeychainTest, AFailedAddReturnsItsStatusAndLeavesNoItem) {
  // The old item is deleted before the forced add fails, so the account ends empty and save
  // returns the add's status.
  ASSERT_TRUE(credentials::save(platform(), credentials::kCleanupAccount, {"b", "m", "old"}));
  sim->keychain->force_add(-25308);  // errSecInteractionNotAllowed
  EXPECT_EQ(credentials::save(platform(), credentials::kCleanupAccount, {"b", "m", "new"}),
            std::unexpected(-25308));
  EXPECT_EQ(sim->keychain->item_count(), 0u) << "delete-then-add leaves the account empty";
  EXPECT_EQ(credentials::load(platform(), credentials::kCleanupAccount), std::nullopt);
}

TEST_F(KeychainTest, UnreadableItemsReadAsNothingStored) {
  // Non-UTF-8 bytes and JSON with other keys both load as nothing; a forced copy status reaches
  // get but not load.
  ASSERT_EQ(credentials::add(platform(), credentials::kCleanupAccount, {0xFF, 0xFE, '{', '}'}), 0);
  EXPECT_EQ(credentials::load(platform(), credentials::kCleanupAccount), std::nullopt) << "not UTF-8";
  EXPECT_EQ(credentials::remove(platform(), credentials::kCleanupAccount), 0);

  const std::string foreign = R"({"url":"b","model":"m"})";
  ASSERT_EQ(credentials::add(platform(), credentials::kCleanupAccount, {foreign.begin(), foreign.end()}), 0);
  EXPECT_EQ(credentials::load(platform(), credentials::kCleanupAccount), std::nullopt) << "foreign data";

  ASSERT_TRUE(credentials::save(platform(), credentials::kSttAccount, {"b", "m", "k"}));
  sim->keychain->force_copy(-128);  // errSecUserCanceled
  EXPECT_EQ(credentials::load(platform(), credentials::kSttAccount), std::nullopt);
  EXPECT_EQ(credentials::get(platform(), credentials::kSttAccount), std::unexpected(-128));
  sim->keychain->force_copy(0);  // success without a data object
  // A successful copy without data makes get report -25300, and load still gives nothing.
  EXPECT_EQ(credentials::get(platform(), credentials::kSttAccount), std::unexpected(-25300));
  EXPECT_EQ(credentials::load(platform(), credentials::kSttAccount), std::nullopt);
}

TEST_F(KeychainTest, TheKeyNeverReachesDiskOrStandardError) {
  namespace fs = std::filesystem;
  // HOME and the temp dir point into an empty folder; after save, load, a failed save and clear,
  // stderr lacks the key, the data dir is not created and the folder stays empty.
  const orvane_test::TempDir temp("orvane-keychain");
  const fs::path& home = temp.path();
  sim->system_info->set_env("HOME", home.string());
  sim->system_info->set_temp_dir(home / "tmp");

  testing::internal::CaptureStderr();
  ASSERT_TRUE(credentials::save(platform(), credentials::kCleanupAccount, {"b", "m", "sk-never-on-disk"}));
  ASSERT_TRUE(credentials::load(platform(), credentials::kCleanupAccount));
  sim->keychain->force_add(-25308);
  (void)credentials::save(platform(), credentials::kCleanupAccount, {"b", "m", "sk-never-on-disk"});
  ASSERT_TRUE(credentials::clear(platform(), credentials::kCleanupAccount));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("sk-never"), std::string::npos);
  EXPECT_FALSE(fs::exists(appdata::data_dir(platform())));
  EXPECT_TRUE(fs::is_empty(home));
}

}  // namespace
