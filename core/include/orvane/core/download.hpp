#pragma once
// The resumable, verified download of one catalog model file. Blocks the
// calling thread; the cancel check and the progress callback are called on it.
// The partial file "{file}.part" beside the final one survives failures and
// cancellation, so the next call resumes from it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/core/models.hpp>

namespace orvane_core::download {

// How far a download is: bytes of the file so far, counting a resumed part.
struct Progress {
  std::optional<std::uint64_t> total;  // always present during a transfer
  std::uint64_t done = 0;
  // done / total * 100, capped at 100; none when total is absent or zero.
  std::optional<float> percent() const;
};

// Why a download ended without a verified file.
struct DownloadError {
  enum class Kind { Exhausted, Io, Cancelled };
  Kind kind = Kind::Cancelled;
  std::vector<std::string> reasons;  // Exhausted: "{url}: {reason}", one per URL given up
  std::string message;               // Io: the file-system failure

  static DownloadError exhausted(std::vector<std::string> reasons);
  static DownloadError io(std::string message);
  static DownloadError cancelled();
  // The sentence shown to the user.
  std::string display() const;
  bool operator==(const DownloadError&) const = default;
};

// No byte for this long ends an attempt, which is then retried like a broken connection.
inline constexpr std::chrono::seconds kStallLimit{60};

using CancelCheck = std::function<bool()>;  // true: stop now; asked also while no byte arrives
using ProgressFn = std::function<void(const Progress&)>;
using SleepFn = std::function<void(std::chrono::milliseconds)>;  // the wait between attempts

// The file's SHA-256 as 64 lower-case hex digits, or the I/O error's text.
// Reads through one 1 MiB buffer whatever the file size.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);

// "{folder}/{file}.part".
std::filesystem::path part_path(const std::filesystem::path& folder, const models::ModelEntry& row);

// The wait before the next attempt: 2^min(no_progress, 3) seconds.
std::chrono::seconds backoff(std::uint32_t no_progress);

// Waits `d` in slices of 100 ms, asking `cancel` before each; true only when it
// still says go on at the end. `sleep` defaults to really sleeping.
bool wait_unless_cancelled(std::chrono::milliseconds d, const CancelCheck& cancel, const SleepFn& sleep = {});

// A reason "{url}: {text}" shown as "{host}: {text}" (see the rules in the source).
std::string short_reason(std::string_view reason);

// The value of a "content-length" header when usable: visible ASCII or tabs
// only, an unsigned decimal that fits 64 bits, at most one leading '+'.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// Downloads `row` into `folder` until verified, cancelled or out of tries.
// Returns the path of the verified final file.
std::expected<std::filesystem::path, DownloadError> fetch_until(const std::filesystem::path& folder,
                                                                const models::ModelEntry& row,
                                                                const CancelCheck& cancel,
                                                                const ProgressFn& progress);

// `fetch_until` that is never cancelled.
std::expected<std::filesystem::path, DownloadError> fetch(const std::filesystem::path& folder,
                                                          const models::ModelEntry& row,
                                                          const ProgressFn& progress);

// `fetch_until` over explicit URLs with an explicit sleep and stall limit (tests
// point it at a loopback server, a virtual clock and a short limit).
std::expected<std::filesystem::path, DownloadError> fetch_from(
    std::span<const std::string> urls, const std::filesystem::path& folder, const models::ModelEntry& row,
    const CancelCheck& cancel, const ProgressFn& progress, const SleepFn& sleep,
    std::chrono::milliseconds stall_limit = kStallLimit);

}  // namespace orvane_core::download
