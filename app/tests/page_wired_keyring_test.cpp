// The endpoint card against the real keyring on a private bus that starts it on demand:
// while the keyring asks its own question the window and the other page commands go on,
// the page says what it waits for, and a declined question answers once, storing nothing.

#include <orvane/macshell/credentials.hpp>

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "linux/keychain.hpp"
#include "linux/desktop_services.hpp"
#include "temp_dir.hpp"
#include "support/wired_page.hpp"

namespace {

namespace creds = orvane_macshell::credentials;
using orvane_app_tests::run_pumping;

// Presses Escape on the prompter's window: focused first, the key through the X server.
int decline_question() {
  const int found = run_pumping({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--class",
                                 "gcr-prompter", "windowfocus", "--sync"},
                                std::chrono::seconds(20));
  return found != 0 ? found : run_pumping({"/usr/bin/xdotool", "key", "Escape"}, std::chrono::seconds(10));
}

// Should the main thread be held by the keyring, nothing in the test can answer it: this
// declines every question after a while, so such a fault fails instead of hanging.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          std::unique_lock lock(mutex_);
          if (done_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) return;
          while (!done_) {
            lock.unlock();
            if (orvane_test::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "gcr-prompter",
                                  "windowfocus", "--sync"}) == 0)
              (void)orvane_test::run({"/usr/bin/xdotool", "key", "Escape"});
            lock.lock();
            done_cv_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; });
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard g(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

class KeyringPage : public orvane_app_tests::WiredPage {
 protected:
  void SetUp() override {
    for (const char* program : {"/usr/bin/xdotool", "/usr/bin/dbus-monitor", "/usr/libexec/gcr-prompter"})
      if (::access(program, X_OK) != 0) GTEST_FAIL() << program << " is not installed (scripts/setup)";
    // The display first, for the prompter the bus starts; then the bus, before anything in
    // this process connects to one; the keyring it starts keeps its files here.
    if (!orvane_app_tests::display_ready()) GTEST_FAIL() << "no display for the page";
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
    std::filesystem::create_directories(home_.path() / "run");
    std::filesystem::permissions(home_.path() / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (home_.path() / "run").c_str(), 1);
    bus_ = std::make_unique<orvane_test::ActivatingBus>(home_.path());
    WiredPage::SetUp();
    if (IsSkipped()) return;
    auto s = orvane_test::services_of(*sim);
    s.keychain = std::make_shared<orvane_macshell::linux_desktop::SecretServiceKeychain>();
    sim->platform = std::make_shared<orvane_macshell::platform::Platform>(s);
  }
  void TearDown() override {
    WiredPage::TearDown();
    // The keyring's connection would end this process when its bus goes; the later tests
    // of a direct run still need it.
    if (GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(c, FALSE);
      g_object_unref(c);
    }
    bus_.reset();
  }

  std::string message() { return text_of("byo-msg"); }

  orvane_test::TempDir home_{"orvane-keyring"};
  std::unique_ptr<orvane_test::ActivatingBus> bus_;
};

TEST_F(KeyringPage, ASaveWaitsForTheKeyringsQuestionWithoutHoldingThePageAndADeclineAnswersOnce) {
  ASSERT_FALSE(orvane_test::Keyring::has_owner("org.freedesktop.secrets")) << "the keyring runs already";
  open(R"({"first_run_done": true})");
  section("cleanup");
  // Counted from here: the page's first read found nothing and asked nothing.
  orvane_test::Questions questions;
  {
    Watchdog watchdog;
    page(
        "document.getElementById('byo-url').value = 'https://api.example.test/v1';"
        "document.getElementById('byo-model').value = 'small';"
        "document.getElementById('byo-key').value = 'sk-1';"
        "setTimeout(() => document.getElementById('byo-save').click(), 0);");
    // The keyring asks for a first keyring's password; the page says it waits for it...
    EXPECT_TRUE(until("document.getElementById('byo-msg').textContent.startsWith('Waiting for ')"))
        << message();
    // ...and a command of the main thread still answers meanwhile.
    EXPECT_EQ(page("const s = await appShell.invoke('get_status'); return typeof s;"), "object");
    EXPECT_EQ(decline_question(), 0) << "no question of the keyring was shown";
    EXPECT_TRUE(until("document.getElementById('byo-msg').textContent.includes('declined')")) << message();
  }
  EXPECT_NE(message().find("nothing was stored"), std::string::npos) << message();
  EXPECT_EQ(page("return document.getElementById('byo-msg').classList.contains('warn');"), true);
  // The one question of this save, and nothing stored: reading asks nothing.
  EXPECT_EQ(questions.count(), 1);
  EXPECT_EQ(platform().keychain().copy_matching(creds::kService, creds::kCleanupAccount).status,
            orvane_macshell::platform::kErrSecItemNotFound);
  EXPECT_EQ(questions.count(), 0);
}

}  // namespace
