/*
 * Finds, creates and tidies the folder where the app keeps its data. locate prefers the system's
 * own data folder and falls back to Library/Application Support/Orvane under HOME. prepare creates
 * that folder owner-only and checks that this user owns it. When both locations exist and differ,
 * move_earlier_folder moves entries from the HOME layout into the data folder and leaves any whose
 * name is already taken. A record file of names already reported ensures each leftover is logged
 * once.
 */
#include "orvane/macshell/appdata.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <orvane/core/files.hpp>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::appdata {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> mac_layout(platform::SystemInfo& sys) {
  // An unset or empty HOME gives no fallback path.
  if (auto home = sys.env("HOME"); home && !home->empty())
    return fs::path(*home) / "Library" / "Application Support" / "Orvane";
  return std::nullopt;
}

// Moves each entry of `from` that `to` lacks; a rename first, a copy across file systems.
// The number moved, or the first failure's text; `kept` gets the names `to` already holds.
std::expected<int, std::string> move_entries(const fs::path& from, const fs::path& to,
                                             std::vector<std::string>& kept) {
  int moved = 0;
  std::error_code ec;
  // Opening from can fail; the iterator then yields nothing, and the check after the loop reports
  // it.
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    const fs::path target = to / entry.path().filename();
    // A name already present in to is never overwritten; it goes to kept instead.
    if (fs::exists(target, ec)) {
      kept.push_back(entry.path().filename().string());
      continue;
    }
    // rename fails across file systems, so a recursive copy followed by removal of the source is
    // tried next.
    fs::rename(entry.path(), target, ec);
    if (ec) {
      ec.clear();
      fs::copy(entry.path(), target, fs::copy_options::recursive, ec);
      if (!ec) fs::remove_all(entry.path(), ec);
    }
    // Stops at the first entry that could not be moved; entries moved before it stay moved.
    if (ec) return std::unexpected(fmt::format("{}: {}", entry.path().string(), ec.message()));
    ++moved;
  }
  if (ec) return std::unexpected(fmt::format("{}: {}", from.string(), ec.message()));
  return moved;
}

// The names of earlier entries already named in the log as left behind, one a line.
std::set<std::string> noted_names(const fs::path& record) {
  // A missing or unreadable record gives an empty set, and empty lines are skipped.
  std::set<std::string> names;
  const auto text = orvane_core::files::read_text(record);
  if (!text) return names;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    if (const auto name = rest.substr(0, end); !name.empty()) names.emplace(name);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return names;
}

}  // namespace

std::expected<std::filesystem::path, std::string> locate(platform::Platform& platform) {
  auto& sys = platform.system_info();
  // The system's own data folder wins; with neither it nor HOME, the error is the kNoHome text.
  if (auto own = sys.data_dir()) return *own;
  if (auto mac = mac_layout(sys)) return *mac;
  return std::unexpected(std::string(kNoHome));
}

std::filesystem::path data_dir(platform::Platform& platform) {
  // Callers that cannot handle an error get an empty path instead.
  return locate(platform).value_or(std::filesystem::path());
}

std::expected<std::filesystem::path, std::string> prepare(platform::Platform& platform) {
  auto dir = locate(platform);
  if (!dir) return dir;
  std::error_code ec;
  // Parents are created with default permissions; only the final folder is made 0700.
  std::filesystem::create_directories(dir->parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("create {}: {}", dir->parent_path().string(), ec.message()));
  // EEXIST is accepted because the checks below then vet whatever is already there.
  if (::mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("create {}: {}", dir->string(), std::strerror(errno)));
  struct stat st {};
  if (::stat(dir->c_str(), &st) != 0)
    return std::unexpected(fmt::format("read {}: {}", dir->string(), std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("{} is not a folder", dir->string()));
  // A folder owned by another user is refused rather than adopted.
  if (st.st_uid != ::geteuid())
    return std::unexpected(fmt::format("{} belongs to another user", dir->string()));
  // Permissions are changed only when they differ from 0700; for example, 0755 becomes 0700.
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir->c_str(), 0700) != 0)
    return std::unexpected(fmt::format("protect {}: {}", dir->string(), std::strerror(errno)));
  return dir;
}

std::vector<std::string> move_earlier_folder(platform::Platform& platform) {
  auto& sys = platform.system_info();
  const auto dir = sys.data_dir();
  const auto earlier = mac_layout(sys);
  std::error_code ec;
  // Nothing to do when either location is unknown, both are the same path, or the earlier folder
  // is missing.
  if (!dir || !earlier || *earlier == *dir || !fs::is_directory(*earlier, ec)) return {};
  std::vector<std::string> kept;
  auto moved = move_entries(*earlier, *dir, kept);
  // On failure the only line returned names the earlier folder and the first error, and the record
  // is left untouched.
  if (!moved)
    return {
        fmt::format("appdata: files of an earlier build left in {}: {}", earlier->string(), moved.error())};
  std::vector<std::string> lines;
  if (*moved > 0)
    lines.push_back(
        fmt::format("appdata: moved {} entries from {} to {}", *moved, earlier->string(), dir->string()));
  const fs::path record = *dir / std::string(kLeftBehindRecord);
  // Everything moved, so the earlier folder is removed along with the record; fs::remove fails on
  // a folder that is not empty.
  if (kept.empty()) {
    fs::remove(*earlier, ec);
    fs::remove(record, ec);
    return lines;
  }
  // What stays duplicates a file already here; it is named once, then only newcomers are.
  std::set<std::string> noted = noted_names(record);
  std::vector<std::string> fresh;
  // Only names absent from the record are reported this time.
  for (auto& name : kept)
    if (!noted.contains(name)) fresh.push_back(std::move(name));
  if (fresh.empty()) return lines;
  // Sorted so that the logged list keeps the same order from run to run.
  std::sort(fresh.begin(), fresh.end());
  lines.push_back(fmt::format("appdata: left in {} because {} already holds them: {}", earlier->string(),
                              dir->string(), fmt::join(fresh, ", ")));
  // The record is rewritten as the union of old and new names, one a line in set order.
  noted.insert(fresh.begin(), fresh.end());
  std::string text;
  for (const auto& name : noted) text += name + "\n";
  if (auto written = orvane_core::files::write_whole(record, text); !written)
    lines.push_back(
        fmt::format("appdata: could not note what stays in {}: {}", earlier->string(), written.error()));
  return lines;
}

}  // namespace orvane_macshell::appdata
