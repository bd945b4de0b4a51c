#include <orvane/core/download.hpp>

#include <orvane/core/files.hpp>
#include <orvane/core/http.hpp>

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

namespace orvane_core::download {
namespace {

// Read buffer for hashing: 1 MiB.
constexpr std::size_t kBuffer = 1 << 20;
// Hard cap on attempts per URL, counting every retry.
constexpr std::uint32_t kMaxAttempts = 60;
// Attempts without new bytes allowed per URL before giving up on it; the next one ends it.
constexpr std::uint32_t kMaxWithoutProgress = 3;
// Overall timeout of a single request.
constexpr auto kAttemptLimit = std::chrono::seconds(3600);
// Sleep granularity while backing off; cancellation is checked between slices.
constexpr auto kSlice = std::chrono::milliseconds(100);

// Owns one descriptor and closes it on destruction. Move assignment swaps, so the previously held
// descriptor closes when the moved-from temporary is destroyed.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Null when `stat` fails, for example when no part file exists yet; callers then treat the size as
// 0.
std::optional<std::uint64_t> size_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Loops over partial writes and retries on EINTR. On failure, `errno` still holds the cause for
// the caller.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Cancel check used when the caller supplies none.
bool never() { return false; }

// What one request left us to do next.
struct Outcome {
  // Complete means the part has at least the catalog size and still needs hashing. GiveUp abandons
  // the current URL.
  enum class Step { Complete, Retry, GiveUp, Cancelled };
  Step step;
  std::string reason;
};

// The first byte of a "content-range" value ("bytes 1000-1999/2000"), when it names one.
std::optional<std::uint64_t> range_start(std::string_view value) {
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const auto dash = value.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  const std::string_view first = value.substr(0, dash);
  if (first.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return http::parse_decimal_u64(first);
}

// Example: 404 gives up on the URL, while 408, 429 and every 5xx are retried.
bool gives_up_on(int status) { return status >= 400 && status <= 499 && status != 408 && status != 429; }

// One GET of `url` that appends to (206) or rewrites (200) the partial file.
Outcome attempt(const std::string& url, const std::filesystem::path& part, const models::ModelEntry& row,
                std::uint64_t offset, const CancelCheck& cancel, const ProgressFn& progress,
                std::chrono::milliseconds stall_limit) {
  using Step = Outcome::Step;
  http::Request req;
  req.url = url;
  req.timeout = kAttemptLimit;
  req.stall_limit = stall_limit;
  req.max_redirects = 10;
  // Only a resumed download asks for a range; `offset` is the part's current size.
  if (offset > 0) req.headers.push_back({"Range", fmt::format("bytes={}-", offset)});

  bool head_seen = false;
  int status = 0;
  Fd out;
  std::optional<std::string> io_error;
  bool cancelled = false;
  bool overlong = false;
  std::optional<std::string> misplaced;
  Progress p;

  http::Sink sink;
  sink.on_head = [&](const http::Response& head) {
    head_seen = true;
    status = head.status;
    // Any other status stops the stream before the part is touched; the status is classified after
    // `stream` returns.
    if (status != 200 && status != 206) return false;
    const bool resume = status == 206;
    if (resume) {
      // Appending bytes from anywhere but the end of the part would corrupt it; start over instead.
      const auto range = head.header("content-range");
      const auto start = range ? range_start(*range) : std::nullopt;
      // A missing `content-range` compares as none, so it also counts as misplaced. Example: the
      // part holds 1000 bytes and the server answers from byte 0. The part is truncated to empty,
      // the attempt returns Retry, and the next attempt starts from 0.
      if (start != offset) {
        misplaced = fmt::format("the server resumed at {} instead of byte {}; starting over",
                                start ? std::to_string(*start) : std::string("an unnamed position"), offset);
        const int fd = ::open(part.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
          io_error = files::error_text(errno);
        else
          ::close(fd);
        return false;
      }
    }
    std::optional<std::uint64_t> length;
    if (auto v = head.header("content-length")) length = parse_content_length(*v);
    // Total defaults to the catalog size. A 200 reply uses its content-length, and a 206 reply
    // adds the offset unless that sum would overflow. Example: offset 1000 plus length 1000 gives
    // 2000.
    p.total = row.bytes;
    if (length) {
      if (!resume)
        p.total = *length;
      else if (*length <= std::numeric_limits<std::uint64_t>::max() - offset)
        p.total = *length + offset;
    }
    // A resume opens the existing part without creating it. A full reply creates or empties it.
    const int fd = resume ? ::open(part.c_str(), O_WRONLY | O_CLOEXEC)
                          : ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      io_error = files::error_text(errno);
      return false;
    }
    out = Fd(fd);
    // Writes go to the end of the existing bytes, after the `offset` that was verified above.
    if (resume && ::lseek(fd, 0, SEEK_END) < 0) {
      io_error = files::error_text(errno);
      return false;
    }
    p.done = resume ? offset : 0;
    return true;
  };
  // Cancel also works while the server sends nothing.
  sink.keep_going = [&] {
    if (!cancel()) return true;
    cancelled = true;
    return false;
  };
  sink.on_data = [&](std::string_view piece) {
    // Any write failure aborts the stream and becomes a Retry with the `errno` text.
    if (!write_all(out.get(), piece)) {
      io_error = files::error_text(errno);
      return false;
    }
    p.done += piece.size();
    if (progress) progress(p);
    if (cancel()) {
      cancelled = true;
      return false;
    }
    // A file longer than the catalog's can never verify: stop before it fills the disk.
    if (p.done > row.bytes) {
      overlong = true;
      return false;
    }
    return true;
  };

  // Results are checked after the stream in a fixed order: cancellation first, then HTTP status,
  // local I/O, a misplaced resume, transport errors, and finally the byte count.
  const auto r = http::stream(req, sink);
  if (cancelled) return {Step::Cancelled, {}};
  if (!head_seen) {
    // Without a head, the status comes from whichever side the result holds.
    const int st = r ? r->status : r.error().status;
    if (st >= 400 && st <= 599)
      return {gives_up_on(st) ? Step::GiveUp : Step::Retry, http::status_description(st)};
    // Failures with no HTTP status, such as connection errors, are always retried.
    return {Step::Retry, r ? http::status_description(st) : r.error().message};
  }
  if (status >= 400 && status <= 599)
    return {gives_up_on(status) ? Step::GiveUp : Step::Retry, http::status_description(status)};
  // Any status other than 200, 206, 4xx or 5xx gives up.
  if (status != 200 && status != 206) return {Step::GiveUp, fmt::format("unexpected status {}", status)};
  if (io_error) return {Step::Retry, *io_error};
  if (misplaced) return {Step::Retry, *misplaced};
  // An overlong body ends the stream early, so its error is ignored here. It then falls through to
  // Complete, and the hash check in `fetch_from` rejects and deletes the part.
  if (!r && !overlong) return {Step::Retry, r.error().message};
  if (p.done >= row.bytes) return {Step::Complete, {}};
  return {Step::Retry, fmt::format("incomplete: {} of {} bytes (resumable)", p.done, row.bytes)};
}

}  // namespace

// None when the total is unknown or zero. The result is clamped at 100; example: 1500 of 1000
// gives 100.
std::optional<float> Progress::percent() const {
  if (!total || *total == 0) return std::nullopt;
  const double pct = static_cast<double>(done) / static_cast<double>(*total) * 100.0;
  return static_cast<float>(std::min(pct, 100.0));
}

DownloadError DownloadError::exhausted(std::vector<std::string> reasons) {
  return {Kind::Exhausted, std::move(reasons), {}};
}
DownloadError DownloadError::io(std::string message) { return {Kind::Io, {}, std::move(message)}; }
DownloadError DownloadError::cancelled() { return {Kind::Cancelled, {}, {}}; }

// Exhausted errors list one shortened reason per URL that was tried, joined by "; ".
std::string DownloadError::display() const {
  switch (kind) {
    case Kind::Exhausted: {
      std::string joined;
      for (const std::string& r : reasons) {
        if (!joined.empty()) joined += "; ";
        joined += short_reason(r);
      }
      return fmt::format("the download servers did not finish sending it after several tries ({})", joined);
    }
    case Kind::Io: return fmt::format("io: {}", message);
    case Kind::Cancelled: return "cancelled; the download resumes from here next time";
  }
  return {};
}

// Reads in 1 MiB blocks, retrying on EINTR, and returns lowercase hex.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(files::error_text(errno));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    return std::unexpected(std::string("could not start SHA-256"));
  std::vector<unsigned char> buf(kBuffer);
  while (true) {
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(files::error_text(errno));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  // Each digest byte becomes two characters, high nibble first.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 0xF];
  }
  return hex;
}

std::filesystem::path part_path(const std::filesystem::path& folder, const models::ModelEntry& row) {
  return folder / fmt::format("{}.part", row.file);
}

// Example: 0 stalled attempts give 1 s, then 2 s, 4 s, and 8 s from 3 stalls onward.
std::chrono::seconds backoff(std::uint32_t no_progress) {
  return std::chrono::seconds(1u << std::min<std::uint32_t>(no_progress, 3));
}

// Returns false when cancelled. Cancellation is checked before every 100 ms slice and once more at
// the end, and a supplied sleep replaces the real one.
bool wait_unless_cancelled(std::chrono::milliseconds d, const CancelCheck& cancel, const SleepFn& sleep) {
  const CancelCheck& stop = cancel ? cancel : CancelCheck(never);
  auto remaining = d;
  while (remaining > std::chrono::milliseconds::zero()) {
    if (stop()) return false;
    const auto slice = std::min(remaining, std::chrono::milliseconds(kSlice));
    if (sleep)
      sleep(slice);
    else
      std::this_thread::sleep_for(slice);
    remaining -= slice;
  }
  return !stop();
}

std::string short_reason(std::string_view reason) {
  std::string_view rest;
  if (reason.starts_with("https://"))
    rest = reason.substr(8);
  else if (reason.starts_with("http://"))
    rest = reason.substr(7);
  else
    return std::string(reason);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::string(reason);
  const std::string_view host = rest.substr(0, slash);
  const auto sep = rest.find(": ", slash + 1);
  if (sep == std::string_view::npos) return std::string(host);
  return fmt::format("{}: {}", host, rest.substr(sep + 2));
}

// Rejects control bytes and non-ASCII bytes (tab is allowed) before the decimal parse.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (!(u == '\t' || (u >= 0x20 && u < 0x7F))) return std::nullopt;
  }
  return http::parse_decimal_u64(value);
}

std::expected<std::filesystem::path, DownloadError> fetch_from(
    std::span<const std::string> urls, const std::filesystem::path& folder, const models::ModelEntry& row,
    const CancelCheck& cancel_check, const ProgressFn& progress, const SleepFn& sleep,
    std::chrono::milliseconds stall_limit) {
  using Step = Outcome::Step;
  const CancelCheck cancel = cancel_check ? cancel_check : CancelCheck(never);
  const std::filesystem::path final_path = folder / row.file;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(DownloadError::io(ec.message()));

  // An existing final file is reused only when its hash matches. Otherwise it is deleted, and the
  // download goes through the part file.
  if (std::filesystem::is_regular_file(final_path, ec)) {
    auto digest = sha256_file(final_path);
    if (digest && *digest == row.sha256) {
      if (progress) progress(Progress{row.bytes, row.bytes});
      return final_path;
    }
    std::filesystem::remove(final_path, ec);
  }

  const std::filesystem::path part = part_path(folder, row);
  std::vector<std::string> reasons;
  // URLs are tried in order, each with its own counters. The part file carries over from one URL
  // to the next.
  for (const std::string& url : urls) {
    if (cancel()) return std::unexpected(DownloadError::cancelled());
    std::uint32_t attempts = 0;
    std::uint32_t without_progress = 0;
    while (true) {
      // Backs off before every retry, but not before the first attempt on a URL. The delay grows
      // only with attempts that made no progress.
      if (attempts > 0 && !wait_unless_cancelled(backoff(without_progress), cancel, sleep))
        return std::unexpected(DownloadError::cancelled());
      const std::uint64_t before = size_of(part).value_or(0);
      // A part already at or past the catalog size skips the network and goes straight to hashing.
      const Outcome o = before >= row.bytes ? Outcome{Step::Complete, {}}
                                            : attempt(url, part, row, before, cancel, progress, stall_limit);
      if (o.step == Step::Cancelled) return std::unexpected(DownloadError::cancelled());
      if (o.step == Step::Complete) {
        auto digest = sha256_file(part);
        if (!digest) return std::unexpected(DownloadError::io(digest.error()));
        if (*digest == row.sha256) {
          std::filesystem::rename(part, final_path, ec);
          if (ec) return std::unexpected(DownloadError::io(ec.message()));
          return final_path;
        }
        // After a mismatch the part is deleted, so the next URL starts from byte 0.
        std::filesystem::remove(part, ec);
        reasons.push_back(fmt::format("{}: checksum mismatch", url));
        break;
      }
      if (o.step == Step::GiveUp) {
        reasons.push_back(fmt::format("{}: {}", url, o.reason));
        break;
      }
      // Retry: only attempts that bring no new bytes use up the short allowance.
      const auto now = size_of(part);
      if (!(now && *now > before)) {
        // The counter is never reset. Example: after three stalled attempts it is 3, so the fourth
        // stalled attempt on the URL ends it.
        if (without_progress == kMaxWithoutProgress) {
          reasons.push_back(fmt::format("{}: {}", url, o.reason));
          break;
        }
        ++without_progress;
      }
      if (++attempts == kMaxAttempts) {
        reasons.push_back(fmt::format("{}: {}", url, o.reason));
        break;
      }
    }
  }
  // Every URL failed, with one reason recorded per URL. An empty URL list also ends here, with no
  // reasons.
  return std::unexpected(DownloadError::exhausted(std::move(reasons)));
}

std::expected<std::filesystem::path, DownloadError> fetch_until(const std::filesystem::path& folder,
                                                                const models::ModelEntry& row,
                                                                const CancelCheck& cancel,
                                                                const ProgressFn& progress) {
  const std::vector<std::string> urls = row.sources();
  // Uses the real sleep and the default stall limit.
  return fetch_from(urls, folder, row, cancel, progress, {});
}

std::expected<std::filesystem::path, DownloadError> fetch(const std::filesystem::path& folder,
                                                          const models::ModelEntry& row,
                                                          const ProgressFn& progress) {
  // Cannot be cancelled: the check always answers no.
  return fetch_until(folder, row, never, progress);
}

}  // namespace orvane_core::download
