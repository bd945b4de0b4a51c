#pragma once
// A fresh simulated platform per test, and a fresh temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "orvane/macshell/sim/platform.hpp"
#include "temp_dir.hpp"

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { sim = orvane_macshell::sim::make(); }
  // The platform the code under test is handed.
  orvane_macshell::platform::Platform& platform() const { return *sim->platform; }
  // A new empty folder under the system's temporary directory, removed after the test.
  const std::filesystem::path& temp() {
    if (!temp_) temp_.emplace("orvane-macshell");
    return temp_->path();
  }

  std::shared_ptr<orvane_macshell::sim::SimPlatform> sim;

 private:
  std::optional<orvane_test::TempDir> temp_;
};
