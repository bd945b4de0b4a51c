#pragma once
// The diagnostic log: "logs/orvane.log" in the data directory, one line per
// event, best effort. A `Diag` holds no open file and no lock: each line is
// one size check, one open, one write and one close, so any number of
// writers on any threads only ever add to the end of the file.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvane_core::diag {

class Diag {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // The log of `data_dir`, on the system clock. Creates "logs" (0700) with its
  // parents, and narrows an existing "logs" to 0700 and log to 0600; a failure
  // is ignored. Never fails.
  static Diag create(const std::filesystem::path& data_dir);
  // The same, with `clock` for the time stamps.
  static Diag create(const std::filesystem::path& data_dir, Clock clock);

  // Appends "[{unix seconds}] {text}\n" (0 for a clock before 1970). A log
  // above 1,000,000 bytes is first renamed to "orvane.log.old", replacing
  // that file. Never fails: a line that cannot be written is lost.
  void line(std::string_view text) const;

  // Deletes the log, "orvane.log.old" and "crash-note.txt", in that order.
  // A missing file counts as deleted; the first other failure stops the
  // work and is returned as its I/O error text.
  std::expected<void, std::string> clear() const;

  // `data_dir`/"logs"/"orvane.log".
  const std::filesystem::path& path() const { return path_; }

 private:
  Diag(std::filesystem::path path, Clock clock) : path_(std::move(path)), clock_(std::move(clock)) {}
  std::filesystem::path path_;
  Clock clock_;
};

}  // namespace orvane_core::diag
