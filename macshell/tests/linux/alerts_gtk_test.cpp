// Questions shown as real GTK dialogs and answered by the test through the dialog's own
// buttons, the way a user's click arrives.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "linux/alerts.hpp"
#include "linux/gtk_display.hpp"
#include "linux/message_dialog.hpp"
#include "orvane/macshell/dialog.hpp"

namespace {

namespace dialog = orvane_macshell::dialog;

struct Seen {
  std::string title, body, default_label;
  std::vector<std::string> buttons;
};

// While the dialog runs: records what it shows, then clicks `answer` (a button label), or
// closes the window when `answer` is empty.
struct Answerer {
  std::string answer;
  Seen seen;
  bool acted = false;
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;

  static gboolean tick(gpointer self) {
    auto* a = static_cast<Answerer*>(self);
    GtkMessageDialog* d = orvane_test::showing_dialog();
    if (!d) {
      if (g_get_monotonic_time() < a->deadline) return G_SOURCE_CONTINUE;
      ADD_FAILURE() << "no dialog was shown";
      return G_SOURCE_REMOVE;
    }
    gchar *text = nullptr, *secondary = nullptr;
    g_object_get(d, "text", &text, "secondary-text", &secondary, nullptr);
    a->seen.title = text ? text : "";
    a->seen.body = secondary ? secondary : "";
    g_free(text);
    g_free(secondary);
    if (GtkWidget* def = gtk_window_get_default_widget(GTK_WINDOW(d)); def && GTK_IS_BUTTON(def))
      a->seen.default_label = gtk_button_get_label(GTK_BUTTON(def));
    GtkWidget* target = nullptr;
    for (int i = 0;; ++i) {
      GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), i);
      if (!b) break;
      a->seen.buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(b)));
      if (a->seen.buttons.back() == a->answer) target = b;
    }
    a->acted = true;
    if (target)
      gtk_button_clicked(GTK_BUTTON(target));
    else
      gtk_window_close(GTK_WINDOW(d));
    return G_SOURCE_REMOVE;
  }
};

class GtkAlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(orvane_test::ensure_gtk());
    sim = orvane_macshell::sim::make(false);
    auto s = orvane_test::services_of(*sim);
    s.alerts = std::make_shared<orvane_macshell::linux_desktop::GtkAlerts>();
    platform = std::make_shared<orvane_macshell::platform::Platform>(s);
  }

  // Asks the history question, answered by `answer`; the answer and what was on screen.
  std::pair<bool, Seen> ask(const std::string& answer) {
    Answerer a;
    a.answer = answer;
    g_timeout_add(20, &Answerer::tick, &a);
    const bool yes = dialog::ask_yes_no(*platform, "Orvane history",
                                        "Stop keeping recent dictations, and delete the ones already saved?");
    EXPECT_TRUE(a.acted);
    return {yes, a.seen};
  }
  std::shared_ptr<orvane_macshell::sim::SimPlatform> sim;
  std::shared_ptr<orvane_macshell::platform::Platform> platform;
};

TEST_F(GtkAlertsTest, AQuestionThatDeletesDataShowsItsTextsAndDefaultsToNo) {
  auto [yes, seen] = ask("No");
  EXPECT_FALSE(yes);
  EXPECT_EQ(seen.title, "Orvane history");
  EXPECT_EQ(seen.body, "Stop keeping recent dictations, and delete the ones already saved?");
  EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(seen.default_label, "No");
  EXPECT_TRUE(ask("Yes").first);
  // Closing the window is not a "Yes".
  EXPECT_FALSE(ask("").first);
}

TEST_F(GtkAlertsTest, AnInformationHasItsOneButton) {
  Answerer a;
  a.answer = "OK";
  g_timeout_add(20, &Answerer::tick, &a);
  dialog::inform(*platform, "Orvane", "Orvane is already running.");
  EXPECT_TRUE(a.acted);
  EXPECT_EQ(a.seen.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(a.seen.default_label, "OK");
}

}  // namespace
