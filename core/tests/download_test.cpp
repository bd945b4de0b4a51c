/*
 * Tests the model downloader in two layers: the small helpers (progress percent, backoff, part
 * path, error texts, short_reason, parse_content_length, wait_unless_cancelled) on their own, and
 * whole fetch_from runs against a loopback httplib hub at /m.bin. Each hub test passes a plan that
 * picks the answer by request number and Range offset, while a shared Log records every Range
 * header and the virtual time it arrived. Clock stands in for real waiting: its sleep function
 * only adds to now_ms and counts slices, so retry schedules are checked to the millisecond without
 * the test sleeping. run() gathers every progress report and the result into an Outcome.
 */
#include <orvane/core/download.hpp>
#include <orvane/core/files.hpp>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/local_server.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

using namespace orvane_core;
using namespace orvane_core::download;
using models::ModelEntry;
using orvane_test::LocalServer;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

struct TempDir : orvane_test::TempDir {
  TempDir() : orvane_test::TempDir("orvane-dl") {}
};

std::string read(const fs::path& p) { return files::read_bytes(p).value_or("<unreadable>"); }
void put(const fs::path& p, std::string_view bytes) { ASSERT_TRUE(files::write_whole(p, bytes).has_value()); }

// A model file of our own making and the catalog-like row that describes it.
struct Model {
  std::string content;
  std::string sha;
  explicit Model(std::size_t n) : content(n, '\0') {
    std::uint32_t s = 7;
    // A fixed linear congruential sequence from seed 7, keeping the top byte of each step, so the
    // content is the same on every run without being one repeated byte.
    for (char& c : content) c = static_cast<char>((s = s * 1103515245u + 12345u) >> 24);
    // The checksum is taken from a file because sha256_file works on a path; that temporary folder
    // goes away when the constructor ends.
    TempDir d;
    put(d.path() / "x", content);
    sha = sha256_file(d.path() / "x").value();
  }
  // The row carries this content's size and checksum, so only these exact bytes pass verification.
  ModelEntry row() const { return {"test-model", "m.bin", sha, "repo", content.size(), 1, {}, {}, true}; }
};

// What the hub saw, shared with the server thread.
struct Log {
  // The handler appends from the server thread; count() takes the lock, and the other reads happen
  // after run() has returned.
  std::mutex m;
  std::vector<std::string> ranges;  // the Range header of every request ("" when none)
  std::vector<std::int64_t> at_ms;  // the virtual time of every request
  std::size_t count() {
    std::lock_guard lock(m);
    return ranges.size();
  }
};

// Virtual time: the waits between attempts advance it, nothing sleeps.
struct Clock {
  // Atomic because the download thread advances it while the server thread reads it to stamp
  // requests.
  std::atomic<std::int64_t> now_ms{0};
  std::atomic<int> slices{0};
  SleepFn sleep() {
    return [this](milliseconds d) {
      now_ms += d.count();
      ++slices;
    };
  }
};

std::uint64_t offset_of(const httplib::Request& q) {
  const std::string v = q.get_header_value("Range");
  // "bytes=1000-" gives 1000, since stoull stops at the dash; no Range header gives 0.
  return v.starts_with("bytes=") ? std::stoull(v.substr(6)) : 0;
}

// Answers exactly as told: httplib would otherwise serve a Range request itself.
// With `cut`, the whole length is announced but only `cut` bytes are sent before the connection drops.
void answer(const httplib::Request& q, httplib::Response& r, int status, const std::string& body,
            std::optional<std::size_t> cut = std::nullopt) {
  // The handler only receives a const Request, hence the cast.
  const_cast<httplib::Request&>(q).ranges.clear();
  r.status = status;
  if (status == 206 && !r.has_header("Content-Range")) {
    const std::uint64_t from = offset_of(q);
    r.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                      std::to_string(from + std::max<std::size_t>(body.size(), 1) - 1) +
                                      "/*");
  }
  if (!cut) {
    r.set_content(body, "application/octet-stream");
    return;
  }
  // The body goes into shared ownership because the provider runs after this function returns.
  auto shared = std::make_shared<std::string>(body);
  const std::size_t n = std::min(*cut, body.size());
  // The provider announces the full length, writes at most the first n bytes once and returns
  // false, which makes httplib stop and drop the connection; with cut 10 and 5000 bytes, the
  // client receives 10 of an announced 5000.
  r.set_content_provider(body.size(), "application/octet-stream",
                         [shared, n](std::size_t off, std::size_t, httplib::DataSink& sink) {
                           if (off < n) sink.write(shared->data() + off, n - off);
                           return false;
                         });
}

// A hub at /m.bin whose every answer is chosen by `plan(request number, offset, request, response)`.
using Plan = std::function<void(std::size_t, std::uint64_t, const httplib::Request&, httplib::Response&)>;
std::unique_ptr<LocalServer> hub(Log& log, Clock& clock, Plan plan) {
  return std::make_unique<LocalServer>([&log, &clock, plan](httplib::Server& s) {
    s.Get("/m.bin", [&log, &clock, plan](const httplib::Request& q, httplib::Response& r) {
      // The request number is the count before this request, so the first is 0; it is taken under
      // the same lock as the push, so numbers and log entries line up.
      std::size_t n;
      {
        std::lock_guard lock(log.m);
        n = log.ranges.size();
        log.ranges.push_back(q.get_header_value("Range"));
        log.at_ms.push_back(clock.now_ms);
      }
      plan(n, offset_of(q), q, r);
    });
  });
}

struct Outcome {
  std::vector<Progress> progress;
  // run() replaces this initial value with the real result.
  std::expected<fs::path, DownloadError> result = std::unexpected(DownloadError::cancelled());
};

Outcome run(
    const std::string& url, const fs::path& folder, const ModelEntry& row, Clock& clock,
    CancelCheck cancel = [] { return false; }) {
  Outcome out;
  const std::vector<std::string> urls{url};
  // Every progress report is kept in order, and every wait goes through the virtual clock.
  out.result = fetch_from(
      urls, folder, row, cancel, [&](const Progress& p) { out.progress.push_back(p); }, clock.sleep());
  return out;
}

// Every request to this URL fails, which lets a test show that no request was needed.
std::string dead_url() { return "http://127.0.0.1:" + std::to_string(orvane_test::closed_port()) + "/m.bin"; }

}  // namespace

// ---- the small pieces ----

TEST(DownloadParts, PercentBackoffPartPathAndTexts) {
  // Progress takes the total first and the bytes done second: no total or a zero total gives no
  // percent, more done than total is clamped to 100, and 1 of 3 is divided in double before
  // narrowing to float.
  EXPECT_EQ((Progress{std::nullopt, 5}.percent()), std::nullopt);
  EXPECT_EQ((Progress{0, 5}.percent()), std::nullopt);
  EXPECT_EQ((Progress{200, 50}.percent()), 25.0f);
  EXPECT_EQ((Progress{100, 250}.percent()), 100.0f);
  EXPECT_EQ((Progress{3, 1}.percent()), static_cast<float>(100.0 / 3.0));
  // With 2^62 - 1 of 2^62 done, the float result still comes out as exactly 100.
  EXPECT_EQ((Progress{std::uint64_t(1) << 62, (std::uint64_t(1) << 62) - 1}.percent()), 100.0f);

  // backoff doubles from 1 s with the count and stays at 8 s from count 3 on, even at the largest
  // count.
  const std::pair<std::uint32_t, int> waits[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 8}, {0xFFFFFFFFu, 8}};
  for (auto [count, secs] : waits) EXPECT_EQ(backoff(count), std::chrono::seconds(secs)) << count;

  const ModelEntry row{"x", "ggml-tiny.bin", "", "", 1, 1, {}, {}, false};
  // The part file is the row's file name plus ".part", in the same folder.
  EXPECT_EQ(part_path("/data/models", row), fs::path("/data/models/ggml-tiny.bin.part"));

  EXPECT_EQ(DownloadError::io("No space left on device").display(), "io: No space left on device");
  EXPECT_EQ(DownloadError::cancelled().display(), "cancelled; the download resumes from here next time");
  // Each reason is shortened to host and message, and the shortened reasons are joined with "; "
  // inside the parentheses.
  EXPECT_EQ(
      DownloadError::exhausted({"https://hub.example/r/resolve/main/f.bin: HTTP status 404",
                                "http://127.0.0.1:9/m.bin: checksum mismatch"})
          .display(),
      "the download servers did not finish sending it after several tries (hub.example: HTTP status 404; "
      "127.0.0.1:9: checksum mismatch)");
}

TEST(DownloadParts, ShortReason) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://hub.example/org/repo/resolve/main/f.bin: HTTP status 503", "hub.example: HTTP status 503"},
      {"http://127.0.0.1:8080/m.bin: incomplete: 3 of 9 bytes (resumable)",
       "127.0.0.1:8080: incomplete: 3 of 9 bytes (resumable)"},
      {"ftp://hub.example/f: x", "ftp://hub.example/f: x"},
      {"no scheme at all: x", "no scheme at all: x"},
      {"HTTPS://hub.example/f: x", "HTTPS://hub.example/f: x"},
      {"https://hub.example: timeout", "https://hub.example: timeout"},  // no "/" after the host
      {"https://hub.example/f.bin", "hub.example"},                      // no ": " after it
      {"https://hub.example/a:b: c", "hub.example: c"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(short_reason(in), out) << in;
}

TEST(DownloadParts, ContentLength) {
  // Only ASCII decimal digits after at most one "+" are taken, leading zeros included, up to the
  // largest 64-bit value; one more overflows, and minus signs, spaces, tabs, hex, exponents or any
  // other byte give no value.
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"1234", 1234},
      {"+1234", 1234},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"1 2", std::nullopt},
      {"12\t", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"12\x7f", std::nullopt},
      {"1\xc2\xb2", std::nullopt},
  };
  for (auto [in, out] : cases) EXPECT_EQ(parse_content_length(in), out) << '"' << in << '"';
}

TEST(DownloadParts, WaitIsSlicedAndCancellable) {
  Clock clock;
  // Waits go in 100 ms slices: 2000 ms is 20 slices, and 250 ms is 100 + 100 + 50, three slices
  // adding up to exactly 250.
  EXPECT_TRUE(wait_unless_cancelled(
      milliseconds(2000), [] { return false; }, clock.sleep()));
  EXPECT_EQ(clock.now_ms, 2000);
  EXPECT_EQ(clock.slices, 20);

  Clock odd;
  EXPECT_TRUE(wait_unless_cancelled(
      milliseconds(250), [] { return false; }, odd.sleep()));
  EXPECT_EQ(odd.now_ms, 250);
  EXPECT_EQ(odd.slices, 3);

  // Turning true mid-wait stops before the next slice.
  Clock mid;
  int asked = 0;
  // The check is asked before each slice and first answers true on its sixth call, after five
  // slices, so the wait stops at 500 ms and reports false.
  EXPECT_FALSE(wait_unless_cancelled(
      milliseconds(8000), [&] { return ++asked > 5; }, mid.sleep()));
  EXPECT_EQ(mid.slices, 5);
  EXPECT_EQ(mid.now_ms, 500);

  // Asked once more after the whole wait.
  Clock end;
  int calls = 0;
  // 300 ms takes three slices with a check before each; a fourth check after the last slice turns
  // true, so even the full wait returns false.
  EXPECT_FALSE(wait_unless_cancelled(
      milliseconds(300), [&] { return ++calls == 4; }, end.sleep()));
  EXPECT_EQ(end.now_ms, 300);

  Clock zero;
  // A zero wait takes no slice and only returns whether the check is still false.
  EXPECT_TRUE(wait_unless_cancelled(
      milliseconds(0), [] { return false; }, zero.sleep()));
  EXPECT_FALSE(wait_unless_cancelled(
      milliseconds(0), [] { return true; }, zero.sleep()));
  EXPECT_EQ(zero.slices, 0);
}

// ---- whole downloads against a loopback hub ----

TEST(Download, FreshFileWith200) {
  TempDir dir;
  const Model m(300000);
  Log log;
  Clock clock;
  auto srv =
      hub(log, clock, [&](std::size_t, std::uint64_t, auto& q, auto& r) { answer(q, r, 200, m.content); });
  const fs::path folder = dir.path() / "data" / "models";  // created on the way

  // fetch_from creates the missing folders, asks without a Range and moves the verified part to
  // the final name.
  const Outcome got = run(srv->url("/m.bin"), folder, m.row(), clock);
  ASSERT_TRUE(got.result.has_value()) << got.result.error().display();
  EXPECT_EQ(*got.result, folder / "m.bin");
  EXPECT_EQ(read(folder / "m.bin"), m.content);
  EXPECT_FALSE(fs::exists(part_path(folder, m.row())));
  EXPECT_EQ(log.ranges, std::vector<std::string>{""});
  ASSERT_FALSE(got.progress.empty());
  std::uint64_t last = 0;
  // Every report carries the header's total and a larger done than the report before.
  for (const Progress& p : got.progress) {
    EXPECT_EQ(p.total, m.content.size());
    EXPECT_GT(p.done, last);
    last = p.done;
  }
  EXPECT_EQ(last, m.content.size());
  EXPECT_EQ(got.progress.back().percent(), 100.0f);
  EXPECT_EQ(clock.slices, 0);
}

TEST(Download, VerifiedFinalFileNeedsNoRequestAndABadOneIsReplaced) {
  TempDir dir;
  const Model m(5000);
  Clock clock;
  put(dir.path() / "m.bin", m.content);
  const Outcome kept = run(dead_url(), dir.path(), m.row(), clock);  // any request would fail
  ASSERT_TRUE(kept.result.has_value());
  // A final file that verifies is reported once as complete, with no request made.
  ASSERT_EQ(kept.progress.size(), 1u);
  EXPECT_EQ(kept.progress[0].total, 5000u);
  EXPECT_EQ(kept.progress[0].done, 5000u);

  Log log;
  auto srv =
      hub(log, clock, [&](std::size_t, std::uint64_t, auto& q, auto& r) { answer(q, r, 200, m.content); });
  put(dir.path() / "m.bin", std::string(5000, 'x'));
  // A final file of the right size but with wrong bytes is fetched again with one request and
  // replaced.
  const Outcome again = run(srv->url("/m.bin"), dir.path(), m.row(), clock);
  ASSERT_TRUE(again.result.has_value());
  EXPECT_EQ(log.count(), 1u);
  EXPECT_EQ(read(dir.path() / "m.bin"), m.content);
}

TEST(Download, ResumesWithRangeAnd206) {
  TempDir dir;
  const Model m(200000);
  Log log;
  Clock clock;
  auto srv = hub(log, clock, [&](std::size_t, std::uint64_t from, auto& q, auto& r) {
    r.set_header("Content-Range", "bytes " + std::to_string(from) + "-199999/200000");
    answer(q, r, 206, m.content.substr(from));
  });
  put(part_path(dir.path(), m.row()), m.content.substr(0, 1000));

  const Outcome got = run(srv->url("/m.bin"), dir.path(), m.row(), clock);
  ASSERT_TRUE(got.result.has_value()) << got.result.error().display();
  // The request resumes after the 1000 bytes already in the part, and the first report's total is
  // that offset plus the 206 body's length.
  EXPECT_EQ(log.ranges, std::vector<std::string>{"bytes=1000-"});
  ASSERT_FALSE(got.progress.empty());
  EXPECT_GT(got.progress.front().done, 1000u);
  EXPECT_EQ(got.progress.front().total, 1000u + 199000u);
  EXPECT_EQ(read(dir.path() / "m.bin"), m.content);
}

TEST(Download, A206ThatDoesNotResumeAtTheOffsetStartsOverFromZero) {
  struct Case {
    const char* label;
    std::optional<std::string> content_range;  // of the first answer, a 206 to "bytes=1000-"
  };
  // Each Content-Range either starts somewhere other than the requested 1000 or is empty, so the
  // answer is dropped and the next request asks from zero with no Range.
  const Case cases[] = {
      {"range from zero", "bytes 0-199999/200000"},
      {"range from elsewhere", "bytes 500-199999/200000"},
      {"no range at all", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const Model m(200000);
    Log log;
    Clock clock;
    auto srv = hub(log, clock, [&](std::size_t n, std::uint64_t, auto& q, auto& r) {
      // Every later request gets the whole file with a 200.
      if (n > 0) return answer(q, r, 200, m.content);
      if (c.content_range)
        r.set_header("Content-Range", *c.content_range);
      else
        r.set_header("Content-Range", "");
      answer(q, r, 206, m.content);
    });
    put(part_path(dir.path(), m.row()), m.content.substr(0, 1000));

    const Outcome got = run(srv->url("/m.bin"), dir.path(), m.row(), clock);
    ASSERT_TRUE(got.result.has_value()) << got.result.error().display();
    EXPECT_EQ(log.ranges, (std::vector<std::string>{"bytes=1000-", ""}));
    EXPECT_EQ(read(dir.path() / "m.bin"), m.content);
  }
}

TEST(Download, A200ToAResumedRequestStartsOver) {
  TempDir dir;
  const Model m(300000);
  Log log;
  Clock clock;
  auto srv =
      hub(log, clock, [&](std::size_t, std::uint64_t, auto& q, auto& r) { answer(q, r, 200, m.content); });
  put(part_path(dir.path(), m.row()), std::string(50000, 'g'));  // garbage that must not survive

  const Outcome got = run(srv->url("/m.bin"), dir.path(), m.row(), clock);
  ASSERT_TRUE(got.result.has_value()) << got.result.error().display();
  // A 200 to a Range request means the body starts at zero, so the garbage part is overwritten and
  // progress is counted from 0.
  EXPECT_EQ(log.ranges, std::vector<std::string>{"bytes=50000-"});
  EXPECT_LT(got.progress.front().done, 50000u);  // counted from 0 again
  EXPECT_EQ(got.progress.front().total, 300000u);
  EXPECT_EQ(read(dir.path() / "m.bin"), m.content);
}

TEST(Download, ACompletePartialFileIsCheckedWithoutARequest) {
  TempDir dir;
  const Model m(4000);
  Clock clock;
  const fs::path part = part_path(dir.path(), m.row());
  // A part as long as the row's size is verified and moved to the final name without asking the
  // server.
  put(part, m.content);
  const Outcome good = run(dead_url(), dir.path(), m.row(), clock);
  ASSERT_TRUE(good.result.has_value()) << good.result.error().display();
  EXPECT_EQ(read(dir.path() / "m.bin"), m.content);
  EXPECT_FALSE(fs::exists(part));

  fs::remove(dir.path() / "m.bin");
  // A complete part with wrong bytes fails the checksum, is deleted and ends the download at once,
  // with no wait.
  put(part, std::string(4000, 'z'));
  const std::string url = dead_url();
  const Outcome bad = run(url, dir.path(), m.row(), clock);
  ASSERT_FALSE(bad.result.has_value());
  EXPECT_EQ(bad.result.error().kind, DownloadError::Kind::Exhausted);
  EXPECT_EQ(bad.result.error().reasons, std::vector<std::string>{url + ": checksum mismatch"});
  EXPECT_TRUE(bad.result.error().display().ends_with("(" + url.substr(7, url.find('/', 7) - 7) +
                                                     ": checksum mismatch)"))
      << bad.result.error().display();
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(dir.path() / "m.bin"));
  EXPECT_EQ(clock.slices, 0);
}

TEST(Download, StatusDecidesBetweenGivingUpAndRetrying) {
  struct Case {
    int status;
    std::size_t requests;
    std::string reason;
  };
  // 404, 410, 416 and unexpected 2xx codes end after one request, while 408, 429 and 5xx are
  // retried. A run of failures without progress stops at four requests, with waits of backoff(1),
  // (2) and (3), which are 2 s, 4 s and 8 s, so the requests arrive at 0, 2000, 6000 and 14000 ms.
  const Case cases[] = {
      {404, 1, "HTTP status 404"},       {410, 1, "HTTP status 410"}, {416, 1, "HTTP status 416"},
      {408, 4, "HTTP status 408"},       {429, 4, "HTTP status 429"}, {500, 4, "HTTP status 500"},
      {503, 4, "HTTP status 503"},       {599, 4, "HTTP status 599"}, {204, 1, "unexpected status 204"},
      {202, 1, "unexpected status 202"},
  };
  const Model m(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TempDir dir;
    Log log;
    Clock clock;
    auto srv = hub(log, clock, [&](std::size_t, std::uint64_t, auto& q, auto& r) {
      // The 204 gets an empty body.
      answer(q, r, c.status, c.status == 204 ? "" : "nope");
    });
    const std::string url = srv->url("/m.bin");
    const Outcome got = run(url, dir.path(), m.row(), clock);
    ASSERT_FALSE(got.result.has_value());
    EXPECT_EQ(got.result.error().reasons, std::vector<std::string>{url + ": " + c.reason});
    EXPECT_EQ(log.count(), c.requests);
    if (c.requests == 4)
      EXPECT_EQ(log.at_ms, (std::vector<std::int64_t>{0, 2000, 6000, 14000}));
    else
      EXPECT_EQ(clock.slices, 0);
    // Failing statuses bring no bytes, so nothing is reported.
    EXPECT_TRUE(got.progress.empty());
  }
}

TEST(Download, NotFoundTextNamesTheHost) {
  TempDir dir;
  const Model m(10);
  Log log;
  Clock clock;
  auto srv =
      hub(log, clock, [&](std::size_t, std::uint64_t, auto& q, auto& r) { answer(q, r, 404, "gone"); });
  const Outcome got = run(srv->url("/m.bin"), dir.path(), m.row(), clock);
  ASSERT_FALSE(got.result.has_value());
  // The display shows the loopback host and port rather than the full URL.
  EXPECT_EQ(got.result.error().display(),
            "the download servers did not finish sending it after several tries (127.0.0.1:" +
                std::to_string(srv->port()) + ": HTTP status 404)");
}

TEST(Download, NoServerAtAllIsRetriedFourTimes) {
  TempDir dir;
  const Model m(10);
  Clock clock;
  const std::string url = dead_url();
  const Outcome got = run(url, dir.path(), m.row(), clock);
  ASSERT_FALSE(got.result.has_value());
  ASSERT_EQ(got.result.error().reasons.size(), 1u);
  EXPECT_TRUE(got.result.error().reasons[0].starts_with(url + ": ")) << got.result.error().reasons[0];
  // With nothing listening, four attempts wait 2 + 4 + 8 = 14000 ms in all, and no part file is
  // created.
  EXPECT_EQ(clock.now_ms, 14000);
  EXPECT_FALSE(fs::exists(part_path(dir.path(), m.row())));
}

TEST(Download, BrokenConnectionsThatBringBytesGetSixtyAttempts) {
  TempDir dir;
  const Model m(5000);
  Log log;
  Clock clock;
  // Each answer announces the rest of the file but sends only 10 bytes, so every attempt brings
  // progress.
  auto srv = hub(log, clock, [&](std::size_t, std::uint64_t from, auto& q, auto& r) {
    answer(q, r, from ? 206 : 200, m.content.substr(from), 10);
  });
  const std::string url = srv->url("/m.bin");
  const Outcome got = run(url, dir.path(), m.row(), clock);
  ASSERT_FALSE(got.result.has_value());
  // Attempts that bring bytes stop at 60: there are 59 waits of 1 s, the last Range asks from 590,
  // and all 600 bytes received stay in the part.
  ASSERT_EQ(log.count(), 60u);
  EXPECT_EQ(clock.now_ms, 59 * 1000);  // every wait 1 s: the count without progress stays 0
  EXPECT_EQ(log.ranges[1], "bytes=10-");
  EXPECT_EQ(log.ranges[59], "bytes=590-");
  EXPECT_EQ(read(part_path(dir.path(), m.row())), m.content.substr(0, 600));  // kept for next time
  ASSERT_EQ(got.result.error().reasons.size(), 1u);
  EXPECT_TRUE(got.result.error().reasons[0].starts_with(url + ": ")) << got.result.error().reasons[0];
  EXPECT_EQ(got.progress.back().done, 600u);
  EXPECT_EQ(got.progress.back().total, 5000u);
}

TEST(Download, ABodyThatEndsEarlyIsResumed) {
  const Model m(1000);
  {
    TempDir dir;
    Log log;
    Clock clock;
    auto srv = hub(log, clock, [&](std::size_t n, std::uint64_t from, auto& q, auto& r) {
      // The first answer is complete as HTTP goes, but its 400 bytes are short of the row's 1000,
      // so after a 1 s wait the download resumes from 400.
      if (n == 0)
        answer(q, r, 200, m.content.substr(0, 400));  // a complete answer, but short
      else
        answer(q, r, 206, m.content.substr(from));
    });
    const Outcome got = run(srv->url("/m.bin"), dir.path(), m.row(), clock);
    ASSERT_TRUE(got.result.has_value()) << got.result.error().display();
    EXPECT_EQ(log.ranges, (std::vector<std::string>{"", "bytes=400-"}));
    EXPECT_EQ(clock.now_ms, 1000);
    EXPECT_EQ(got.progress.front().total, 400u);  // the header's length, not the row's
    EXPECT_EQ(read(dir.path() / "m.bin"), m.content);
  }
  {
    TempDir dir;
    Log log;
    Clock clock;
    auto srv = hub(log, clock, [&](std::size_t n, std::uint64_t, auto& q, auto& r) {
      // After the first 400 bytes, each 206 brings nothing: one 1 s wait follows the progress,
      // then 2, 4 and 8 s waits come between the four attempts without it.
      answer(q, r, n == 0 ? 200 : 206, n == 0 ? m.content.substr(0, 400) : "");
    });
    const std::string url = srv->url("/m.bin");
    const Outcome got = run(url, dir.path(), m.row(), clock);
    ASSERT_FALSE(got.result.has_value());
    EXPECT_EQ(got.result.error().reasons,
              std::vector<std::string>{url + ": incomplete: 400 of 1000 bytes (resumable)"});
    EXPECT_EQ(log.count(), 5u);  // one with progress, then four without
    EXPECT_EQ(log.at_ms, (std::vector<std::int64_t>{0, 1000, 3000, 7000, 15000}));
  }
}

TEST(Download, WrongBytesAreDeletedAndAnOverlongBodyIsCutShort) {
  const Model m(20000);
  // A wrong body of the row's size and one of 4 MiB are both rejected by checksum after one
  // request, and the part is deleted.
  for (const std::size_t size : {std::size_t(20000), std::size_t(4) << 20}) {
    SCOPED_TRACE(size);
    TempDir dir;
    Log log;
    Clock clock;
    auto srv = hub(log, clock, [&](std::size_t, std::uint64_t, auto& q, auto& r) {
      answer(q, r, 200, std::string(size, 'w'));
    });
    const std::string url = srv->url("/m.bin");
    const Outcome got = run(url, dir.path(), m.row(), clock);
    ASSERT_FALSE(got.result.has_value());
    EXPECT_EQ(got.result.error().reasons, std::vector<std::string>{url + ": checksum mismatch"});
    EXPECT_EQ(log.count(), 1u);
    EXPECT_FALSE(fs::exists(part_path(dir.path(), m.row())));
    // Reading stops soon after passing the row's size, well before the 4 MiB body ends.
    EXPECT_LT(got.progress.back().done, 20000u + 65536u);  // stopped soon after the catalog size
  }
}

TEST(Download, CancelDuringTransferKeepsThePartAndTheNextCallResumes) {
  TempDir dir;
  const Model m(400000);
  Log log;
  Clock clock;
  auto srv = hub(log, clock, [&](std::size_t, std::uint64_t from, auto& q, auto& r) {
    answer(q, r, from ? 206 : 200, m.content.substr(from));
  });
  // Once some bytes are in the part (the check is also asked while none flow).
  const fs::path part = part_path(dir.path(), m.row());
  const Outcome stopped = run(srv->url("/m.bin"), dir.path(), m.row(), clock, [&] {
    std::error_code ec;
    // The error_code form keeps a missing part from throwing; on error, file_size returns the
    // largest uintmax value, which is why !ec is checked too.
    return fs::file_size(part, ec) > 0 && !ec;
  });
  ASSERT_FALSE(stopped.result.has_value());
  EXPECT_EQ(stopped.result.error(), DownloadError::cancelled());
  const std::uint64_t kept = fs::file_size(part);
  ASSERT_FALSE(stopped.progress.empty());
  // The part holds exactly the bytes last reported, so a resume loses nothing.
  EXPECT_EQ(kept, stopped.progress.back().done);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 400000u);

  const Outcome resumed = run(srv->url("/m.bin"), dir.path(), m.row(), clock);
  ASSERT_TRUE(resumed.result.has_value()) << resumed.result.error().display();
  // The next call asks from exactly the size that was kept.
  EXPECT_EQ(log.ranges.back(), "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(read(dir.path() / "m.bin"), m.content);
}

TEST(Download, CancelDuringTheWaitReturnsWithinASlice) {
  TempDir dir;
  const Model m(1000);
  Log log;
  Clock clock;
  auto srv =
      hub(log, clock, [&](std::size_t, std::uint64_t, auto& q, auto& r) { answer(q, r, 503, "busy"); });
  const fs::path part = part_path(dir.path(), m.row());
  put(part, m.content.substr(0, 100));
  // After the first 503, the 2 s wait runs in 100 ms slices; the check turns true at 700 ms, so
  // the call returns after seven slices with one request made and the part untouched.
  const Outcome got =
      run(srv->url("/m.bin"), dir.path(), m.row(), clock, [&] { return clock.now_ms >= 700; });
  ASSERT_FALSE(got.result.has_value());
  EXPECT_EQ(got.result.error().kind, DownloadError::Kind::Cancelled);
  EXPECT_EQ(clock.now_ms, 700);  // asked before every 100 ms slice
  EXPECT_EQ(log.count(), 1u);
  EXPECT_EQ(read(part), m.content.substr(0, 100));
}

TEST(Download, CancelBeforeTheFirstRequestAndTheRealEntryPoints) {
  TempDir dir;
  const Model m(1000);
  Clock clock;
  const Outcome got = run(dead_url(), dir.path(), m.row(), clock, [] { return true; });
  EXPECT_EQ(got.result.error(), DownloadError::cancelled());
  // The hub form stops before any request too, so this touches no network.
  auto r = fetch_until(dir.path() / "models", m.row(), [] { return true; }, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, DownloadError::Kind::Cancelled);
  EXPECT_TRUE(fs::is_directory(dir.path() / "models"));
  // A verified final file answers `fetch` without a request.
  put(dir.path() / "models" / "m.bin", m.content);
  std::vector<Progress> seen;
  // With a verified final file, fetch reports completion once and returns.
  auto ok = fetch(dir.path() / "models", m.row(), [&](const Progress& p) { seen.push_back(p); });
  ASSERT_TRUE(ok.has_value());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].done, 1000u);
}

TEST(Download, LocalFailuresEndWithIo) {
  TempDir dir;
  const Model m(3000);
  Clock clock;
  put(dir.path() / "file", "x");
  // The target folder would have to sit under a plain file, so creating it fails locally, and the
  // error kind is Io rather than a network failure.
  const Outcome no_folder = run(dead_url(), dir.path() / "file" / "models", m.row(), clock);
  ASSERT_FALSE(no_folder.result.has_value());
  EXPECT_EQ(no_folder.result.error().kind, DownloadError::Kind::Io);
  EXPECT_TRUE(no_folder.result.error().display().starts_with("io: ")) << no_folder.result.error().display();

  // A verified part that cannot take the final name (a folder sits there).
  fs::create_directories(dir.path() / "m" / "m.bin" / "inside");
  put(part_path(dir.path() / "m", m.row()), m.content);
  const Outcome no_rename = run(dead_url(), dir.path() / "m", m.row(), clock);
  ASSERT_FALSE(no_rename.result.has_value());
  EXPECT_EQ(no_rename.result.error().kind, DownloadError::Kind::Io);
  EXPECT_TRUE(fs::exists(part_path(dir.path() / "m", m.row())));
}

TEST(Download, APartialFileThatCannotBeOpenedIsRetried) {
  TempDir dir;
  const Model m(30000);  // larger than the folder's own size, so it is not taken as complete
  Log log;
  Clock clock;
  // The part path is a folder: every open fails, nothing is written, so four tries.
  fs::create_directories(part_path(dir.path(), m.row()) / "x");
  auto srv = hub(log, clock, [&](std::size_t, std::uint64_t from, auto& q, auto& r) {
    answer(q, r, from ? 206 : 200, m.content.substr(std::min<std::uint64_t>(from, 30000)));
  });
  const std::string url = srv->url("/m.bin");
  const Outcome got = run(url, dir.path(), m.row(), clock);
  ASSERT_FALSE(got.result.has_value());
  EXPECT_EQ(log.count(), 4u);
  ASSERT_EQ(got.result.error().reasons.size(), 1u);
  // The reason is the system's text for opening a folder as a file.
  EXPECT_EQ(got.result.error().reasons[0], url + ": Is a directory");
}
