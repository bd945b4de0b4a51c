/*
 * ShellTest builds a real shell App with scripted commands and run-event hooks, and records each
 * call's name and window and every run event. A test calls build_loaded(), or build(options()),
 * before open_window, which needs app_. TearDown joins the worker threads started by "later"
 * before destroying the app, then pumps what is still pending. script() prefixes a page script
 * with settle, so a rejected promise comes back as data. directives_of and has pick directive
 * names out of a violation list and test whether one is among them.
 */
#pragma once
// The shell-test fixture: the real web view under a (virtual) display, with page helpers.

#include <orvane/app/shell/app.hpp>
#include <orvane/app/shell/builtins.hpp>
#include <orvane/app/shell/pages.hpp>
#include <orvane/app/shell/native.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "local_server.hpp"
#include "support/shell_harness.hpp"

namespace shell = orvane_app_lib::shell;
namespace config = orvane_app_lib::config;
using nlohmann::json;
using orvane_app_tests::js;
using orvane_app_tests::pump_until;
using orvane_app_tests::wait_loaded;

namespace {

// Wraps a promise so a rejection comes back as {err} instead of failing the call.
constexpr std::string_view kSettle =
    "const settle = async (p) => { try { return {ok: await p}; } catch (e) { return {err: e}; } };\n";

inline std::string script(std::string_view body) { return std::string(kSettle) + std::string(body); }

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { ORVANE_REQUIRE_DISPLAY(); }

  void TearDown() override {
    // Each "later" thread holds a copy of a call's reply that it resolves into the app, so the
    // threads must finish before app_ is reset.
    for (std::thread& t : threads_) t.join();
    app_.reset();
    orvane_app_tests::pump_pending();
  }

  // Commands of the test: "echo" answers its arguments, "fail" refuses, "later"
  // answers from another thread, "twice" answers two times, "drop" never answers.
  shell::Options options() {
    shell::Options o;
    // Returns false for unknown names. "drop" returns true while leaving its reply unsettled.
    o.commands = [this](shell::App&, shell::Call& call) {
      {
        std::lock_guard<std::mutex> g(lock_);
        calls_.push_back({call.name, call.window});
      }
      if (call.name == "echo") {
        call.reply.resolve(orvane_core::json::to_dom(call.args));
      } else if (call.name == "fail") {
        call.reply.reject("it failed: \"quoted\" and unicode \u00e9");
      } else if (call.name == "later") {
        threads_.emplace_back([reply = call.reply] { reply.resolve(json{{"from", "worker"}}); });
      } else if (call.name == "twice") {
        // first_settled_ records whether the first resolve took. second_settled_ is true if a
        // second resolve, or a reject after it, reported success, so a reply that settles only
        // once gives true then false. It starts true, so a test where "twice" never ran cannot
        // pass by accident.
        first_settled_ = call.reply.resolve(1);
        second_settled_ = call.reply.resolve(2) || call.reply.reject("no");
      } else if (call.name == "drop") {
      } else {
        return false;
      }
      return true;
    };
    o.run_events = [this](shell::App&, shell::RunEvent& e) {
      events_.push_back(e);
      if (e.kind == shell::RunEvent::Kind::CloseRequested && hold_close_) e.prevent();
      // hold_exit_ starts true, so exit requests without an exit code are held unless a test
      // clears the flag; CloseRequested is held only when hold_close_ is set.
      if (e.kind == shell::RunEvent::Kind::ExitRequested && !e.exit_code && hold_exit_) e.prevent();
    };
    return o;
  }

  shell::App& build(shell::Options o) {
    auto built = shell::App::build(orvane_app_tests::fixture_context(), std::move(o));
    if (!built) ADD_FAILURE() << built.error();
    app_ = std::move(*built);
    return *app_;
  }

  shell::App& build_loaded() {
    shell::App& app = build(options());
    EXPECT_TRUE(wait_loaded(app, "main"));
    return app;
  }

  void open_window(std::string label, std::string page) {
    shell::WindowDescription d;
    d.label = label;
    d.page = page;
    d.title = label;
    // Windows open hidden. A failed ASSERT returns from open_window only, and the caller
    // continues.
    d.visible = false;
    ASSERT_TRUE(app_->create_window(d));
    ASSERT_TRUE(wait_loaded(*app_, label));
  }

  std::vector<std::pair<std::string, std::string>> calls() {
    // Copies under lock_ because commands append under the same lock.
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
  }

  std::unique_ptr<shell::App> app_;
  std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> calls_;  // name, window
  std::vector<shell::RunEvent> events_;
  std::vector<std::thread> threads_;
  bool hold_close_ = false, hold_exit_ = true;
  bool first_settled_ = false, second_settled_ = true;
};

inline std::vector<std::string> directives_of(const json& violations) {
  std::vector<std::string> out;
  // Each violation must carry a string "directive"; get<std::string> throws on anything else.
  for (const json& v : violations) out.push_back(v["directive"].get<std::string>());
  return out;
}

inline bool has(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace
