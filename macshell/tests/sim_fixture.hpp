#pragma once
// A fresh simulated platform per test, and a fresh temporary folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "orvane/macshell/sim/platform.hpp"

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { sim = orvane_macshell::sim::install_fresh(); }
  void TearDown() override {
    orvane_macshell::platform::Platform::install(nullptr);
    if (!temp_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(temp_, ec);
    }
  }
  // A new empty folder under the system's temporary directory, removed after the test.
  const std::filesystem::path& temp() {
    if (temp_.empty()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-macshell-XXXXXX").string();
      if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
      temp_ = tmpl;
    }
    return temp_;
  }

  std::shared_ptr<orvane_macshell::sim::SimPlatform> sim;

 private:
  std::filesystem::path temp_;
};
