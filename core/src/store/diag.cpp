#include <orvane/core/diag.hpp>

#include <orvane/core/files.hpp>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane_core::diag {
namespace {

constexpr off_t kRotateAbove = 1'000'000;

std::filesystem::path rotated(const std::filesystem::path& log) {
  std::filesystem::path old = log;
  old.replace_extension("log.old");
  return old;
}

// Takes group and other bits off `path` when it is ours and of `type`; a link is left alone.
void narrow(const std::filesystem::path& path, mode_t type, mode_t mode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || (st.st_mode & S_IFMT) != type || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & 0777 & ~mode) != 0) (void)::chmod(path.c_str(), st.st_mode & mode);
}

std::int64_t unix_secs(std::chrono::system_clock::time_point t) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s < 0 ? 0 : s;
}

}  // namespace

Diag Diag::create(const std::filesystem::path& data_dir) {
  return create(data_dir, [] { return std::chrono::system_clock::now(); });
}

Diag Diag::create(const std::filesystem::path& data_dir, Clock clock) {
  const std::filesystem::path logs = data_dir / "logs";
  std::error_code ignored;
  std::filesystem::create_directories(data_dir, ignored);
  (void)::mkdir(logs.c_str(), 0700);
  std::filesystem::path log = logs / "orvane.log";
  // Lines carry dictated words and paths: an older build's wider folder and log are narrowed.
  narrow(logs, S_IFDIR, 0700);
  narrow(log, S_IFREG, 0600);
  narrow(rotated(log), S_IFREG, 0600);
  return Diag(std::move(log), std::move(clock));
}

void Diag::line(std::string_view text) const {
  // Rotating before the write makes the line that found the log too large
  // the first line of the fresh file.
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0 && st.st_size > kRotateAbove) {
    std::error_code ignored;
    std::filesystem::rename(path_, rotated(path_), ignored);
  }
  (void)files::append(path_, fmt::format("[{}] {}\n", unix_secs(clock_()), text));
}

std::expected<void, std::string> Diag::clear() const {
  const std::filesystem::path folder = path_.parent_path();
  for (const std::filesystem::path& p : {path_, rotated(path_), folder / "crash-note.txt"}) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) return std::unexpected(files::error_text(errno));
  }
  return {};
}

}  // namespace orvane_core::diag
