#pragma once
// The single-instance lock: an exclusive flock on "instance.lock" in the data directory.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::instance {

// The held lock. A claim without descriptor (a default one, or one released) holds nothing.
// Releasing, or destroying, closes the descriptor exactly once.
class Claim {
 public:
  explicit Claim(int fd = -1) : fd_(fd) {}
  Claim(Claim&& other) noexcept : fd_(other.fd_.exchange(-1)) {}
  Claim& operator=(Claim&& other) noexcept;
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim() { release(); }

  // Gives the lock up now; later calls do nothing. Thread-safe.
  void release();
  // True while this claim holds a descriptor (and so the lock).
  bool holds_lock() const { return fd_.load() >= 0; }

 private:
  std::atomic<int> fd_;
};

// Why no lock was taken. Running on without it would let a second full copy start.
struct ClaimError {
  enum class Kind {
    AlreadyRunning,  // another process kept the lock for the whole wait
    Unusable,        // the lock file cannot be opened or locked at all
  };
  Kind kind = Kind::AlreadyRunning;
  // For Unusable: what is wrong, naming the path ("/x/instance.lock is a symbolic link").
  std::string reason;
};

// claim_at of "instance.lock" in the data directory with a wait of 2000 ms;
// without a data directory, Unusable with the reason of appdata::locate.
std::expected<Claim, ClaimError> claim(platform::Platform& platform);
// Locks `path` (creating it 0600 and its folders), retrying every 50 ms for `wait_ms`
// while another holder has it. A path that cannot be opened or locked (a NUL in it, a
// symbolic link or a folder in its place, a file system without locks) is Unusable at
// once; a link is never followed, so nothing at its target is touched.
std::expected<Claim, ClaimError> claim_at(platform::Platform& platform, const std::filesystem::path& path,
                                          std::uint64_t wait_ms);

}  // namespace orvane_macshell::instance
