/*
 * Reads and writes whole files with POSIX calls. write_whole replaces a file atomically: it writes
 * a uniquely named temporary beside it, syncs it, renames it over the target and then syncs the
 * folder, so a reader sees either the old or the new content. Temporaries are named
 * "{file}.tmp-{pid}-{n}", and temp_owner parses that shape so that remove_temporaries can delete
 * the ones a broken write left behind. read_text is read_bytes plus a UTF-8 check, and append
 * writes in place without a temporary.
 */
#include <orvane/core/files.hpp>

#include <orvane/core/unicode.hpp>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane_core::files {
namespace {

// Writes all of `bytes` to `fd`, retrying short writes and EINTR.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

constexpr std::string_view kTempMark = ".tmp-";

std::string temp_name(const std::filesystem::path& path) {
  // There is one generator per thread, seeded once, so concurrent saves need no lock; the pid
  // keeps names from different processes apart, and O_EXCL catches any clash that remains.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return path.string() + std::string(kTempMark) + std::to_string(::getpid()) + "-" +
         std::to_string(rng() % 1000000007ULL);
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's pid when `name` is a temporary of `base` ("{base}.tmp-{pid}-{n}").
std::optional<long> temp_owner(std::string_view name, std::string_view base) {
  if (!name.starts_with(base)) return std::nullopt;
  name.remove_prefix(base.size());
  if (!name.starts_with(kTempMark)) return std::nullopt;
  name.remove_prefix(kTempMark.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid = name.substr(0, dash);
  // Both parts must be all digits and the pid at most nine digits, so stol cannot throw or
  // overflow; "x.tmp-12-" and "x.tmp-ab-3" give none.
  if (!all_digits(pid) || !all_digits(name.substr(dash + 1)) || pid.size() > 9) return std::nullopt;
  return std::stol(std::string(pid));
}

// Flushes the folder entry of a rename; a folder that cannot be opened is no failure of the write.
int sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // EINVAL means the file system cannot sync a folder, and it is not counted as a failure.
  const int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return err;
}

}  // namespace

std::string error_text(int err) { return std::strerror(err); }

std::expected<std::string, std::string> read_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(error_text(errno));
  struct stat st {};
  // A folder can be opened read-only, so it is refused here with EISDIR instead of being read.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(error_text(EISDIR));
  }
  std::string out;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(error_text(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return bytes;
  if (!unicode::is_valid_utf8(*bytes)) return std::unexpected("stream did not contain valid UTF-8");
  return bytes;
}

std::expected<void, std::string> write_whole(const std::filesystem::path& path, std::string_view bytes) {
  // The existing file's mode is kept; a new one is private, as every state file may hold dictated text.
  mode_t mode = 0600;
  struct stat st {};
  // lstat rather than stat, so a symlink at the path is seen and refused instead of being replaced
  // by a regular file.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return std::unexpected(std::string(kSymlinkRefused));
    mode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    return std::unexpected(error_text(errno));
  }
  const std::string tmp = temp_name(path);
  // O_EXCL with O_NOFOLLOW fails rather than writing through anything already at the temporary
  // name; the file starts at 0600, so its content is never more open than the target's while it is
  // written.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(error_text(errno));
  int err = write_all(fd, bytes);
  // fchmod runs only when an existing file had another mode, so a 0644 file stays 0644 after it is
  // rewritten.
  if (err == 0 && mode != 0600 && ::fchmod(fd, mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // The first failure is kept, and close runs even after one so that the descriptor is never left
  // open.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return std::unexpected(error_text(err));
  }
  // A failed folder sync is reported even though the rename has already replaced the file.
  if (const int synced = sync_folder(path.parent_path()); synced != 0)
    return std::unexpected(error_text(synced));
  return {};
}

std::size_t remove_temporaries(const std::filesystem::path& path, Temporaries which) {
  const std::string base = path.filename().string();
  const long own = static_cast<long>(::getpid());
  std::error_code ec;
  std::size_t removed = 0;
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto owner = temp_owner(it->path().filename().string(), base);
    // This process's own may be a save in flight on another thread.
    if (!owner || (which == Temporaries::Stranded && *owner == own)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::expected<void, std::string> append(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(error_text(errno));
  const int err = write_all(fd, bytes);
  if (::close(fd) != 0 && err == 0) return std::unexpected(error_text(errno));
  if (err != 0) return std::unexpected(error_text(err));
  return {};
}

}  // namespace orvane_core::files
