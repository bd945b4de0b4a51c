#include "orvane/macshell/instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "orvane/macshell/appdata.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::instance {

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    release();
    fd_.store(other.fd_.exchange(-1));
  }
  return *this;
}

void Claim::release() {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

std::expected<Claim, AlreadyRunning> claim(platform::Platform& platform) {
  const auto dir = appdata::locate(platform);
  if (!dir) return Claim();
  return claim_at(platform, *dir / "instance.lock", 2000);
}

std::expected<Claim, AlreadyRunning> claim_at(platform::Platform& platform, const std::filesystem::path& path,
                                              std::uint64_t wait_ms) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  const std::string& native = path.native();
  if (native.find('\0') != std::string::npos) return Claim();
  // A symbolic link in its place is not followed: the open fails and the lock fails open.
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Claim();

  auto& clock = platform.clock();
  const auto deadline = clock.now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Claim(fd);
    if (clock.now() >= deadline) {
      ::close(fd);
      return std::unexpected(AlreadyRunning{});
    }
    clock.sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace orvane_macshell::instance
