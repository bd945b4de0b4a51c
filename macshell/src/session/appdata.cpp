#include "orvane/macshell/appdata.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::appdata {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> mac_layout(platform::SystemInfo& sys) {
  if (auto home = sys.env("HOME"); home && !home->empty())
    return fs::path(*home) / "Library" / "Application Support" / "Orvane";
  return std::nullopt;
}

// Moves each entry of `from` that `to` lacks; a rename first, a copy across file systems.
// The number moved, or the first failure's text.
std::expected<int, std::string> move_entries(const fs::path& from, const fs::path& to) {
  int moved = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    const fs::path target = to / entry.path().filename();
    if (fs::exists(target, ec)) continue;
    fs::rename(entry.path(), target, ec);
    if (ec) {
      ec.clear();
      fs::copy(entry.path(), target, fs::copy_options::recursive, ec);
      if (!ec) fs::remove_all(entry.path(), ec);
    }
    if (ec) return std::unexpected(fmt::format("{}: {}", entry.path().string(), ec.message()));
    ++moved;
  }
  if (ec) return std::unexpected(fmt::format("{}: {}", from.string(), ec.message()));
  return moved;
}

}  // namespace

std::expected<std::filesystem::path, std::string> locate(platform::Platform& platform) {
  auto& sys = platform.system_info();
  if (auto own = sys.data_dir()) return *own;
  if (auto mac = mac_layout(sys)) return *mac;
  return std::unexpected(std::string(NO_HOME));
}

std::filesystem::path data_dir(platform::Platform& platform) {
  return locate(platform).value_or(std::filesystem::path());
}

std::expected<std::filesystem::path, std::string> prepare(platform::Platform& platform) {
  auto dir = locate(platform);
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

std::vector<std::string> move_earlier_folder(platform::Platform& platform) {
  auto& sys = platform.system_info();
  const auto dir = sys.data_dir();
  const auto earlier = mac_layout(sys);
  std::error_code ec;
  if (!dir || !earlier || *earlier == *dir || !fs::is_directory(*earlier, ec)) return {};
  auto moved = move_entries(*earlier, *dir);
  if (!moved)
    return {
        fmt::format("appdata: files of an earlier build left in {}: {}", earlier->string(), moved.error())};
  // What is left there duplicates a file already here; the folder then stays for the user.
  fs::remove(*earlier, ec);
  return {
      ec ? fmt::format("appdata: moved {} entries from {} to {}; the rest stays there", *moved,
                       earlier->string(), dir->string())
         : fmt::format("appdata: moved {} entries from {} to {}", *moved, earlier->string(), dir->string())};
}

}  // namespace orvane_macshell::appdata
