#pragma once
// In-process harness for the window shell: builds an App over the fixture
// pages, pumps the GTK main loop until a condition or a deadline, and drives
// pages from C++ through the web view's JavaScript calls.

#include <orvane/app/config.hpp>
#include <orvane/app/shell/app.hpp>
#include <orvane/app/shell/native.hpp>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvane_app_tests {

std::span<const orvane_app_lib::config::PageFile> fixture_page_files();

// The configuration with the fixture pages in place of app/ui.
orvane_app_lib::config::Context fixture_context();

// Sets the test-only environment (sandbox, software rendering) and opens the
// display once. False when there is no display to open.
bool display_ready();

#define ORVANE_REQUIRE_DISPLAY()                                                    \
  do {                                                                              \
    if (!::orvane_app_tests::display_ready())                                       \
      GTEST_SKIP() << "no display: run under xvfb-run -a (scripts/test does this)"; \
  } while (0)

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kDefaultWait{20000};

// Iterates the main loop until `done` is true; false when `limit` ran out.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kDefaultWait);
// Runs the main loop for pending work only (no waiting).
void pump_pending();

// Waits until the window finished `loads` page loads.
bool wait_loaded(orvane_app_lib::shell::App& app, std::string_view label, int loads = 1);

// Runs `body` as an async function in the window's page and gives its JSON result
// ("null" for undefined), or the JavaScript error text.
std::expected<nlohmann::json, std::string> js(orvane_app_lib::shell::App& app, std::string_view label,
                                              std::string_view body,
                                              std::chrono::milliseconds limit = kDefaultWait);

// Runs a program by absolute path with arguments while the main loop keeps
// going; its exit status, or -1 when it could not start or ran out of time.
int run_pumping(const std::vector<std::string>& argv, std::chrono::milliseconds limit = kDefaultWait);

}  // namespace orvane_app_tests
