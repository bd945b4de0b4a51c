#pragma once
// The single-instance lock: an exclusive flock on "instance.lock" in the data directory.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::instance {

// The held lock. A claim without descriptor (the lock file did not open) holds nothing.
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

// Another process kept the lock for the whole wait.
struct AlreadyRunning {};

// claim_at of "instance.lock" in the data directory with a wait of 2000 ms;
// without a data directory, a claim without descriptor.
std::expected<Claim, AlreadyRunning> claim(platform::Platform& platform);
// Locks `path` (creating it 0600 and its folders), retrying every 50 ms for `wait_ms`.
// An unusable path, a symbolic link among them, gives a claim without descriptor:
// the lock fails open and nothing at the link's target is touched.
std::expected<Claim, AlreadyRunning> claim_at(platform::Platform& platform, const std::filesystem::path& path,
                                              std::uint64_t wait_ms);

}  // namespace orvane_macshell::instance
