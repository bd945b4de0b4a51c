// The keyring's own questions (a password for a first keyring, unlocking a locked one), on a
// private bus that starts the keyring and its prompter on demand, the prompter's windows on a
// display of the test's own, answered by keys as a user would. At most one question per
// action; a declined one answers once, clearly, and nothing is stored.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

#include "linux/keychain.hpp"
#include "linux/services.hpp"
#include "orvane/macshell/credentials.hpp"
#include "orvane/macshell/sim/platform.hpp"

namespace {

namespace creds = orvane_macshell::credentials;
using orvane_macshell::linux_desktop::kErrSecUserCanceled;
using orvane_macshell::linux_desktop::SecretServiceKeychain;
using orvane_macshell::platform::Platform;

// The prompter's window, once it shows.
std::string question_window() {
  orvane_test::Service search(
      {"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--class", "gcr-prompter"});
  return search.read_line(std::chrono::seconds(20));
}

// Keys reach the prompter through the X server, to its focused window, as a user's do.
void focus_question() {
  const std::string window = question_window();
  ASSERT_EQ(orvane_test::run({"/usr/bin/xdotool", "windowfocus", "--sync", window}), 0);
}

// Until the prompter has taken its window down, so the next question's is the one found.
void question_gone() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (orvane_test::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "gcr-prompter"}) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the question stayed on screen";
      return;
    }
    ::usleep(50'000);
  }
}

void decline() {
  focus_question();
  EXPECT_EQ(orvane_test::run({"/usr/bin/xdotool", "key", "Escape"}), 0);
  question_gone();
}

bool declined_clearly(Platform& p, std::int32_t status) {
  const auto why = creds::last_failure(p);
  return status == kErrSecUserCanceled && why &&
         why->starts_with("the keyring stayed locked: its question was declined");
}

class KeyringQuestions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* program : {"/usr/bin/xdotool", "/usr/bin/dbus-monitor", "/usr/libexec/gcr-prompter"})
      if (::access(program, X_OK) != 0) GTEST_FAIL() << program << " is not installed (scripts/setup)";
    display_ = new orvane_test::Display;
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    // The keyring and the prompter the bus starts get this home and runtime folder, so
    // they never meet a keyring of the machine's.
    ::setenv("HOME", home_.path.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_.path / "data").c_str(), 1);
    std::filesystem::create_directories(home_.path / "run");
    std::filesystem::permissions(home_.path / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (home_.path / "run").c_str(), 1);
    bus_ = std::make_unique<orvane_test::ActivatingBus>(home_.path);
  }
  void TearDown() override {
    keyring_.reset();
    bus_.reset();
  }
  static void lock_keyring() {
    ASSERT_EQ(orvane_test::run({"/usr/bin/dbus-send", "--session", "--print-reply",
                                "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                                "org.freedesktop.Secret.Service.Lock",
                                "array:objpath:/org/freedesktop/secrets/collection/login"}),
              0);
  }

  static inline orvane_test::Display* display_ = nullptr;
  orvane_test::TempDir home_;
  std::unique_ptr<orvane_test::ActivatingBus> bus_;
  std::unique_ptr<orvane_test::Keyring> keyring_;
};

const creds::StoredEndpoint kFirst{"https://api.example.test/v1", "small", std::string("sk-1")};
const creds::StoredEndpoint kSecond{"https://other.example.test", "big", std::string("sk-2")};

TEST_F(KeyringQuestions, AKeyringStartedOnDemandAsksOnceForItsPasswordAndADeclineStoresNothing) {
  ASSERT_FALSE(orvane_test::Keyring::has_owner("org.freedesktop.secrets")) << "the keyring runs already";
  orvane_test::Questions questions;
  EXPECT_EQ(orvane_test::in_keyring_process(
                [](Platform& p) {
                  const auto saved = creds::save(p, creds::kCleanupAccount, kFirst);
                  return !saved && declined_clearly(p, saved.error());
                },
                decline),
            0);
  EXPECT_EQ(questions.count(), 1);
  // Nothing was stored, and finding that out asks nothing.
  EXPECT_EQ(orvane_test::in_keyring_process(
                [](Platform& p) { return !creds::read(p, creds::kCleanupAccount)->has_value(); }, [] {}),
            0);
  EXPECT_EQ(questions.count(), 0);
}

TEST_F(KeyringQuestions, ALockedKeyringAsksOnceForReadsQueuedTogetherAndADeclineAnswersEachClearly) {
  keyring_ = std::make_unique<orvane_test::Keyring>(home_.path, "pw");
  ASSERT_EQ(orvane_test::in_keyring_process(
                [](Platform& p) {
                  return creds::save(p, creds::kCleanupAccount, kFirst).has_value() &&
                         creds::save(p, creds::kSttAccount, kSecond).has_value();
                },
                [] {}),
            0);
  lock_keyring();
  orvane_test::Questions questions;

  // Both endpoints read at once, as the page does when it opens: one question answers both.
  EXPECT_EQ(orvane_test::in_keyring_process(
                [](Platform& p) {
                  std::int32_t other = 0;
                  std::thread stt([&] {
                    other = p.keychain().copy_matching(creds::kService, creds::kSttAccount).status;
                  });
                  const auto status =
                      p.keychain().copy_matching(creds::kService, creds::kCleanupAccount).status;
                  const bool first_clear = declined_clearly(p, status);
                  stt.join();
                  return first_clear && other == kErrSecUserCanceled;
                },
                decline),
            0);
  EXPECT_EQ(questions.count(), 1);
}

}  // namespace
