// The endpoint store against a real keyring on a private bus. Every use of the keyring runs
// in a forked child, so each child is a fresh start of the program: what one child saved,
// the next reads back from the keyring, never from memory.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "linux/keychain.hpp"
#include "linux/services.hpp"
#include "orvane/macshell/credentials.hpp"
#include "orvane/macshell/sim/platform.hpp"

namespace {

namespace creds = orvane_macshell::credentials;
using orvane_macshell::linux_desktop::SecretServiceKeychain;
using orvane_macshell::platform::Platform;

class KeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new orvane_test::TempDir;
    bus_ = new orvane_test::SessionBus;
    keyring_ = new orvane_test::Keyring(home_->path);
  }
  static void TearDownTestSuite() {
    delete keyring_;
    delete bus_;
    delete home_;
  }
  static inline orvane_test::TempDir* home_ = nullptr;
  static inline orvane_test::SessionBus* bus_ = nullptr;
  static inline orvane_test::Keyring* keyring_ = nullptr;
};

TEST_F(KeyringTest, SavedEndpointSurvivesARestartAndIsReplacedNotDuplicated) {
  const creds::StoredEndpoint first{"https://api.example.test/v1", "small", std::string("sk-1")};
  const creds::StoredEndpoint second{"http://127.0.0.1:8080", "local", std::nullopt};
  ASSERT_EQ(orvane_test::in_keyring_process(
                [&](Platform& p) { return creds::save(p, creds::kCleanupAccount, first).has_value(); }),
            0);
  ASSERT_EQ(orvane_test::in_keyring_process(
                [&](Platform& p) { return creds::load(p, creds::kCleanupAccount) == first; }),
            0);
  // The other account is a separate item.
  ASSERT_EQ(orvane_test::in_keyring_process(
                [&](Platform& p) { return !creds::load(p, creds::kSttAccount).has_value(); }),
            0);
  ASSERT_EQ(orvane_test::in_keyring_process(
                [&](Platform& p) { return creds::save(p, creds::kCleanupAccount, second).has_value(); }),
            0);
  // The stored bytes are the compact record, found by the service and account attributes.
  orvane_test::Service lookup(
      {"/usr/bin/secret-tool", "lookup", "service", "Orvane", "account", "Orvane/byo-cleanup"});
  EXPECT_EQ(lookup.read_line(std::chrono::seconds(5)), creds::encode(second));
  EXPECT_EQ(orvane_test::in_keyring_process(
                [&](Platform& p) { return creds::load(p, creds::kCleanupAccount) == second; }),
            0);
  // Add on an existing item is a duplicate, as the save path expects.
  EXPECT_EQ(orvane_test::in_keyring_process([&](Platform& p) {
              const std::vector<std::uint8_t> b{'{', '}'};
              return creds::add(p, creds::kCleanupAccount, b) ==
                     orvane_macshell::platform::kErrSecDuplicateItem;
            }),
            0);
  EXPECT_EQ(orvane_test::in_keyring_process(
                [&](Platform& p) { return creds::clear(p, creds::kCleanupAccount).has_value(); }),
            0);
  EXPECT_EQ(orvane_test::in_keyring_process([&](Platform& p) {
              return creds::clear(p, creds::kCleanupAccount).has_value() &&
                     !creds::load(p, creds::kCleanupAccount);
            }),
            0);
}

TEST_F(KeyringTest, NoReachableKeyringIsAClearErrorAndNothingIsSaved) {
  const std::string saved_address = bus_->address;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-no-bus", 1);
  const int rc = orvane_test::in_keyring_process([](Platform& p) {
    auto r = creds::save(p, creds::kSttAccount, {"https://x.test", "m", std::nullopt});
    const auto why = creds::last_failure(p);
    return !r && r.error() == orvane_macshell::linux_desktop::kErrSecNotAvailable && why &&
           why->starts_with("no keyring available: ") && !creds::load(p, creds::kSttAccount);
  });
  ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address.c_str(), 1);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(orvane_test::in_keyring_process(
                [](Platform& p) { return !creds::load(p, creds::kSttAccount).has_value(); }),
            0);
}

}  // namespace
