#pragma once
// Modal alerts as GTK message dialogs on the main thread: the title as the primary text,
// the body as the secondary one, the buttons in order. Closing the dialog without a button
// answers the last button (the "No" or "OK" of every alert here).

#include "orvane/macshell/platform/alerts.hpp"

namespace orvane_macshell::linux_desktop {

class GtkAlerts final : public platform::Alerts {
 public:
  // The dialog presents itself above every window; nothing else to do.
  void activate_app() override {}
  // Shows the dialog and waits for the user. Without a display the alert is written to
  // standard error, and the answer is the safe one (the default button).
  long run_modal(const platform::AlertRequest& request) override;
};

}  // namespace orvane_macshell::linux_desktop
