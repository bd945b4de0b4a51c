/*
 * Keeps one running copy per data folder by holding an exclusive flock on instance.lock. claim
 * locates the folder and calls claim_at. claim_at opens the lock file without following links,
 * then retries a non-blocking lock every 50 ms on the platform clock until it succeeds or the wait
 * runs out. A Claim owns the descriptor that holds the lock; move-assigning into a Claim releases
 * what it held first, and release closes the descriptor.
 */
#include "orvane/macshell/instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "orvane/core/files.hpp"
#include "orvane/macshell/appdata.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::instance {

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    release();
    // exchange leaves other holding -1, so its own release later does nothing.
    fd_.store(other.fd_.exchange(-1));
  }
  return *this;
}

void Claim::release() {
  // exchange ensures a second release sees -1 and skips the close.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

namespace {

std::unexpected<ClaimError> unusable(std::string reason) {
  return std::unexpected(ClaimError{ClaimError::Kind::Unusable, std::move(reason)});
}

std::string open_failure(const std::string& path, int err) {
  switch (err) {
    // ELOOP is what open reports when O_NOFOLLOW meets a symbolic link.
    case ELOOP: return fmt::format("{} is a symbolic link", path);
    case EISDIR: return fmt::format("{} is a folder", path);
    default: return fmt::format("cannot open {}: {}", path, orvane_core::files::error_text(err));
  }
}

}  // namespace

std::expected<Claim, ClaimError> claim(platform::Platform& platform) {
  const auto dir = appdata::locate(platform);
  if (!dir) return unusable(dir.error());
  // Waits up to 2000 ms for another running copy to let go.
  return claim_at(platform, *dir / "instance.lock", 2000);
}

std::expected<Claim, ClaimError> claim_at(platform::Platform& platform, const std::filesystem::path& path,
                                          std::uint64_t wait_ms) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  const std::string& native = path.native();
  // A NUL inside the path would cut it short at the C call, so the path is refused.
  if (native.find('\0') != std::string::npos) return unusable("the lock path contains a NUL byte");
  // A symbolic link in its place is not followed: nothing at its target is touched.
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return unusable(open_failure(native, errno));

  auto& clock = platform.clock();
  // The deadline uses the platform clock, the same clock whose sleep_for paces the retries.
  const auto deadline = clock.now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    // On success the descriptor passes to the Claim, and the lock lasts while it stays open.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Claim(fd);
    const int err = errno;
    // EWOULDBLOCK means another holder and EINTR an interrupted call; both are retried, and any
    // other error fails at once.
    if (err != EWOULDBLOCK && err != EINTR) {
      ::close(fd);
      return unusable(fmt::format("cannot lock {}: {}", native, orvane_core::files::error_text(err)));
    }
    // With wait_ms 0, one failed try reports AlreadyRunning straight away.
    if (clock.now() >= deadline) {
      ::close(fd);
      return std::unexpected(ClaimError{ClaimError::Kind::AlreadyRunning, {}});
    }
    clock.sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace orvane_macshell::instance
