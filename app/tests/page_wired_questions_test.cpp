// The settings page's destructive questions in the real web view, asked by the
// application's own GTK question: Return, Escape and closing it keep the data;
// only its confirming button deletes it.

#include <orvane/macshell/credentials.hpp>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "linux/alerts.hpp"
#include "linux/desktop_services.hpp"
#include "linux/message_dialog.hpp"
#include "support/wired_page.hpp"

// Last: Xlib's macros would clash with the names above.
#include <gdk/gdkx.h>

namespace {

namespace creds = orvane_macshell::credentials;
namespace fs = std::filesystem;
using orvane_app_tests::pump_until;

// How the question is ended: pressing Return or Escape through xdotool, closing the dialog's
// window, or clicking the button labelled yes_label.
enum class Answer { Return, Escape, Close, Yes };

// What the dialog showed, read before it is answered.
struct Seen {
  std::string title, body, default_label;
  std::vector<std::string> buttons;
  // True when the dialog and the last button read are both right-to-left.
  bool right_to_left = false;
};

// Waits for the question from inside its own loop, notes what it shows and answers it:
// keys go to the focused dialog through the X server, as a user's would.
struct Answerer {
  Answer answer = Answer::Return;
  // The label searched for among the buttons; the Arabic test passes its own.
  std::string yes_label = "Yes";
  Seen seen;
  // Set once a shown dialog is found; the callers pump until it is true.
  bool acted = false;
  // The exit status of the xdotool calls, where 0 means the key was sent.
  int key_status = 0;
  // The timeout's id, cleared by tick when it removes itself.
  guint source = 0;

  // Polls every 20 ms from the GLib main loop; the page's question is answered from inside its own
  // loop.
  void arm() { source = g_timeout_add(20, &Answerer::tick, this); }
  ~Answerer() {
    // Removes the timeout only if it never acted, because once tick returns G_SOURCE_REMOVE the
    // source is already gone.
    if (!acted && source) g_source_remove(source);
  }

  static gboolean tick(gpointer self) {
    auto* a = static_cast<Answerer*>(self);
    GtkMessageDialog* d = orvane_test::showing_dialog();
    // Waits until the dialog exists and has a GdkWindow; the X id used below needs that window.
    if (!d || !gtk_widget_get_window(GTK_WIDGET(d))) return G_SOURCE_CONTINUE;
    a->acted = true;
    a->source = 0;
    gchar *text = nullptr, *secondary = nullptr;
    // g_object_get hands back copies of both strings, which are freed below.
    g_object_get(d, "text", &text, "secondary-text", &secondary, nullptr);
    a->seen.title = text ? text : "";
    a->seen.body = secondary ? secondary : "";
    g_free(text);
    g_free(secondary);
    GtkWidget* yes = nullptr;
    // Labels are collected by response id counting up from 0 and stop at the first id with no
    // widget, so buttons follows response-id order.
    for (int i = 0;; ++i) {
      GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), i);
      if (!b) break;
      a->seen.buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(b)));
      if (a->seen.buttons.back() == a->yes_label) yes = b;
      // Overwritten on each pass, so it reflects the last button found.
      a->seen.right_to_left = gtk_widget_get_direction(b) == GTK_TEXT_DIR_RTL &&
                              gtk_widget_get_direction(GTK_WIDGET(d)) == GTK_TEXT_DIR_RTL;
    }
    if (GtkWidget* def = gtk_window_get_default_widget(GTK_WINDOW(d)); def && GTK_IS_BUTTON(def))
      a->seen.default_label = gtk_button_get_label(GTK_BUTTON(def));
    switch (a->answer) {
      case Answer::Return:
      case Answer::Escape: {
        // Focuses the dialog's own X window with --sync before the key, so the key reaches the
        // dialog. The key is sent only if focusing exited with 0, and each call gets ten seconds.
        const auto xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(d))));
        a->key_status = orvane_app_tests::run_pumping({"/usr/bin/xdotool", "windowfocus", "--sync", xid},
                                                      std::chrono::seconds(10));
        if (a->key_status == 0)
          a->key_status = orvane_app_tests::run_pumping(
              {"/usr/bin/xdotool", "key", a->answer == Answer::Return ? "Return" : "Escape"},
              std::chrono::seconds(10));
        if (a->key_status != 0) gtk_window_close(GTK_WINDOW(d));  // the test fails; the page goes on
        break;
      }
      case Answer::Close: gtk_window_close(GTK_WINDOW(d)); break;
      case Answer::Yes:
        // Without a button carrying yes_label, the dialog is closed, which the page receives as
        // no.
        if (yes)
          gtk_button_clicked(GTK_BUTTON(yes));
        else
          gtk_window_close(GTK_WINDOW(d));
        break;
    }
    // One answer per arm: the timeout stops here.
    return G_SOURCE_REMOVE;
  }
};

class PageQuestions : public orvane_app_tests::WiredPage {
 protected:
  void SetUp() override {
    WiredPage::SetUp();
    if (IsSkipped()) return;
    // Fails rather than skips when xdotool is missing, so the key paths are never left untried.
    if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_FAIL() << "xdotool is not installed (scripts/setup)";
    // The simulated desktop, but the real question on the display.
    auto s = orvane_test::services_of(*sim);
    // Only alerts are swapped for the GTK ones; the other simulated services stay, and the
    // platform is rebuilt from them.
    s.alerts = std::make_shared<orvane_macshell::linux_desktop::GtkAlerts>();
    sim->platform = std::make_shared<orvane_macshell::platform::Platform>(s);
  }

  // Keeps each confirm() answer the page got, after the fact.
  void record_answers() {
    // Wraps window.confirm so each answer the page received can be read back after the dialog has
    // closed.
    page(
        "window.answers = []; const ask = window.confirm.bind(window);"
        "window.confirm = (m) => { const a = ask(m); window.answers.push(a); return a; };");
  }

  // Runs `action` in the page, answers the question it asks and waits until the page has
  // the answer; what the question showed.
  Seen ask(const std::string& action, Answer answer, std::string yes_label = "Yes") {
    // The count before, so the next answer can be picked out.
    const auto before = page("return window.answers.length;");
    Answerer a;
    a.answer = answer;
    a.yes_label = std::move(yes_label);
    a.arm();
    // setTimeout lets page() return before confirm blocks; the Answerer answers while it waits.
    page("setTimeout(() => { " + action + " }, 0);");
    EXPECT_TRUE(pump_until([&] { return a.acted; })) << "no question was shown";
    EXPECT_EQ(a.key_status, 0) << "xdotool could not press the key";
    // Waits for exactly one more answer.
    EXPECT_TRUE(until("window.answers.length === " + std::to_string(before.get<int>() + 1)))
        << "the page never got its answer";
    // Only Yes should reach the page as true.
    EXPECT_EQ(page("return window.answers[window.answers.length - 1];"), answer == Answer::Yes);
    return a.seen;
  }

  bool eventually(const std::function<bool()>& done) { return pump_until(done); }

  fs::path history() const { return data_dir() / "history.json"; }
  fs::path log() const { return data_dir() / "logs" / "orvane.log"; }
};

constexpr std::string_view kSettings = R"({"first_run_done": true, "history_enabled": true})";

// Each question is answered first with Return, checking its text, buttons, default and kept data;
// then Escape and close on one question; then Yes on each, which must delete.
TEST_F(PageQuestions, EveryDestructiveQuestionKeepsTheDataOnReturnAndDeletesItOnYes) {
  write_settings(kSettings);
  struct Case {
    std::string name, section, action, body;
    std::function<void()> arrange;
    std::function<bool()> kept;
  };
  // history_kept compares the file byte for byte with this exact string.
  const std::string entry = R"([{"at_unix_secs": 1700000000, "text": "keep me"}])";
  auto with_history = [&] { ASSERT_TRUE(orvane_core::files::write_whole(history(), entry)); };
  auto history_kept = [&] { return read_file(history()) == entry; };
  const std::vector<Case> cases = {
      {"history off", "history",
       "const b = document.getElementById('hist-box'); b.checked = false; b.dispatchEvent(new Event('change'));",
       "Stop keeping recent dictations, and delete the ones already saved?", with_history,
       [&] {
         // Refusing must leave the file, recheck the box and keep history_enabled true in the
         // settings file.
         return history_kept() && page("return document.getElementById('hist-box').checked;") == true &&
                read_file(settings_file()).find(R"("history_enabled": true)") != std::string::npos;
       }},
      {"delete all now", "history", "document.getElementById('hist-wipe').click();",
       "Delete all saved dictations? This cannot be undone.", with_history, history_kept},
      {"delete the log", "about", "document.getElementById('log-clear').click();",
       "Delete the diagnostic log? It cannot be recovered, and without it a problem you report is much "
       "harder to explain.",
       [&] {
         fs::create_directories(log().parent_path());
         ASSERT_TRUE(orvane_core::files::write_whole(log(), "a line\n"));
       },
       [&] { return fs::exists(log()); }},
      {"remove the endpoint", "cleanup", "document.getElementById('byo-remove').click();",
       "Remove the stored endpoint URL and key from ",
       [&] {
         // One stored cleanup credential, so "kept" means the keychain still holds exactly one
         // item.
         ASSERT_TRUE(
             creds::save(platform(), creds::kCleanupAccount, {"http://127.0.0.1:9", "m", std::nullopt}));
       },
       [&] { return sim->keychain->item_count() == 1; }},
  };
  // Arranged before open so the page loads with the data present.
  for (const Case& c : cases) c.arrange();
  open(kSettings);
  record_answers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    section(c.section);
    const Seen seen = ask(c.action, Answer::Return);
    EXPECT_EQ(seen.title, "Orvane");
    EXPECT_TRUE(seen.body.starts_with(c.body)) << seen.body;
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(seen.default_label, "No");
    EXPECT_TRUE(c.kept());
  }
  // Escape and closing the window are no "Yes" either.
  section("history");
  ask("document.getElementById('hist-wipe').click();", Answer::Escape);
  ask("document.getElementById('hist-wipe').click();", Answer::Close);
  EXPECT_TRUE(history_kept());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Arranged again, so each Yes starts from present data.
    c.arrange();
    section(c.section);
    ask(c.action, Answer::Yes);
    EXPECT_TRUE(eventually([&] { return !c.kept(); })) << "the confirmed question deleted nothing";
  }
}

TEST_F(PageQuestions, TheQuestionIsInTheInterfaceLanguageAndRightToLeftInArabic) {
  write_settings(kSettings);
  ASSERT_TRUE(orvane_core::files::write_whole(history(), R"([{"at_unix_secs": 1700000000, "text": "x"}])"));
  open(kSettings);
  record_answers();
  choose_ui_language("ar");
  ASSERT_TRUE(until("document.documentElement.dir === 'rtl'"));
  section("history");
  // The Arabic label is passed so the Answerer can find and record the yes button.
  const Seen seen = ask("document.getElementById('hist-wipe').click();", Answer::Return, "نعم");
  EXPECT_EQ(seen.buttons, (std::vector<std::string>{"نعم", "لا"}));
  EXPECT_EQ(seen.default_label, "لا");
  EXPECT_TRUE(seen.right_to_left);
  // The body must equal the hist.wipe_confirm string from ar.json exactly.
  const auto arabic = nlohmann::json::parse(read_file(fs::path(ORVANE_APP_UI) / "i18n" / "ar.json"));
  EXPECT_EQ(seen.body, arabic.at("hist.wipe_confirm").get<std::string>());
  EXPECT_TRUE(fs::exists(history()));
  ask("document.getElementById('hist-wipe').click();", Answer::Yes, "نعم");
  EXPECT_TRUE(eventually([&] { return !fs::exists(history()); }));
}

TEST_F(PageQuestions, TheLoginItemQuestionOpensLoginItemsOnlyOnYes) {
  for (const Answer answer : {Answer::Return, Answer::Yes}) {
    SCOPED_TRACE(answer == Answer::Yes ? "yes" : "return");
    // The count before, because opens accumulate across the two passes.
    const std::size_t opened = sim->workspace->opens().size();
    open(R"({"first_run_done": true})");
    // The event asks the login-item question while the main window's close is held.
    ASSERT_TRUE(app_->emit_to("main", "autostart-ask", nullptr));
    Answerer a;
    a.answer = answer;
    a.arm();
    EXPECT_TRUE(pump_until([&] { return a.acted; })) << "no question was shown";
    EXPECT_EQ(a.key_status, 0);
    // Either answer completes the close that the question held.
    EXPECT_TRUE(eventually([&] { return !app_->has_window("main"); }));
    // Only Yes adds one open.
    EXPECT_EQ(sim->workspace->opens().size(), opened + (answer == Answer::Yes ? 1 : 0));
    // Drops the app so the next pass opens a fresh one.
    drop_app();
  }
}

}  // namespace
