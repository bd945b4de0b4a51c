#include "orvane/macshell/appdata.hpp"

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <system_error>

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

fs::path data_dir() {
  auto p = platform::Platform::current();
  auto& sys = p->system_info();
  if (auto own = sys.data_dir()) return *own;
  if (auto mac = mac_layout(sys)) return *mac;
  return sys.temp_dir() / "Orvane";
}

std::vector<std::string> prepare() {
  auto p = platform::Platform::current();
  auto& sys = p->system_info();
  const auto dir = sys.data_dir();
  if (!dir) return {};
  std::vector<std::string> lines;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  fs::permissions(*dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) lines.push_back(fmt::format("appdata: could not make {} private: {}", dir->string(), ec.message()));
  const auto earlier = mac_layout(sys);
  if (!earlier || *earlier == *dir || !fs::is_directory(*earlier, ec)) return lines;
  auto moved = move_entries(*earlier, *dir);
  if (!moved) {
    lines.push_back(
        fmt::format("appdata: files of an earlier build left in {}: {}", earlier->string(), moved.error()));
    return lines;
  }
  // What is left there is a duplicate of a file already here; the folder stays for the user.
  fs::remove(*earlier, ec);
  lines.push_back(
      ec ? fmt::format("appdata: moved {} entries from {} to {}; the rest stays there", *moved,
                       earlier->string(), dir->string())
         : fmt::format("appdata: moved {} entries from {} to {}", *moved, earlier->string(), dir->string()));
  return lines;
}

}  // namespace orvane_macshell::appdata
