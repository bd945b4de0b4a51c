#pragma once
// GTK on an Xvfb display of the test's own, started once per test process and stopped at exit.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "linux/services.hpp"

namespace orvane_test {

// Starts the display and GTK on it; false (with the reason printed) when either cannot start.
inline bool ensure_gtk() {
  static bool ok = [] {
    try {
      static Display display;
      return gtk_init_check(nullptr, nullptr) == TRUE;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "no display for the GTK tests: %s\n", e.what());
      return false;
    }
  }();
  return ok;
}

// Runs GTK's loop until `done` holds or `limit` passes; whether it held.
inline bool spin_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(2000);
  }
  return true;
}

}  // namespace orvane_test
