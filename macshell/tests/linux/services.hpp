#pragma once
// The real desktop services of desktop_services.hpp, with a scratch folder for the tests of
// this directory.

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "linux/desktop_services.hpp"

namespace orvane_test {

// A fresh folder under the temporary directory, removed with the object.
struct TempDir {
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "orvane-desktop-XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path = t;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

}  // namespace orvane_test
