#include "orvane/macshell/appdata.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::appdata {

std::expected<std::filesystem::path, std::string> locate() {
  auto p = platform::Platform::current();
  auto& sys = p->system_info();
  if (auto home = sys.env("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / "Library" / "Application Support" / "Orvane";
  return std::unexpected(std::string(NO_HOME));
}

std::filesystem::path data_dir() { return locate().value_or(std::filesystem::path()); }

std::expected<std::filesystem::path, std::string> prepare() {
  auto dir = locate();
  if (!dir) return dir;
  std::error_code ec;
  std::filesystem::create_directories(dir->parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("create {}: {}", dir->parent_path().string(), ec.message()));
  if (::mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("create {}: {}", dir->string(), std::strerror(errno)));
  struct stat st {};
  if (::stat(dir->c_str(), &st) != 0)
    return std::unexpected(fmt::format("read {}: {}", dir->string(), std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{} is not a folder", dir->string()));
  if (st.st_uid != ::geteuid())
    return std::unexpected(fmt::format("{} belongs to another user", dir->string()));
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir->c_str(), 0700) != 0)
    return std::unexpected(fmt::format("protect {}: {}", dir->string(), std::strerror(errno)));
  return dir;
}

}  // namespace orvane_macshell::appdata
