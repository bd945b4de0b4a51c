#include "orvane/macshell/appdata.hpp"

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::appdata {

std::filesystem::path data_dir() {
  auto p = platform::Platform::current();
  auto& sys = p->system_info();
  if (auto home = sys.env("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / "Library" / "Application Support" / "Orvane";
  return sys.temp_dir() / "Orvane";
}

}  // namespace orvane_macshell::appdata
