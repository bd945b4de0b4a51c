// Model downloads as the page starts them: progress throttled on a virtual clock, failures that
// touch nothing, a real fetch from a loopback server, one download per model at a time.
#include <orvane/app/models_cmd.hpp>

#include <openssl/sha.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <orvane/core/accuracy.hpp>
#include <orvane/core/diag.hpp>
#include <orvane/core/files.hpp>
#include <orvane/core/download.hpp>
#include <orvane/core/stt.hpp>

#include "local_server.hpp"
#include "support/model_context.hpp"

namespace {

namespace fs = std::filesystem;
namespace mc = orvane_app_lib::models_cmd;
namespace models = orvane_core::models;
namespace download = orvane_core::download;
using orvane_core::Language;
using orvane_core::json::Dom;
using orvane_core::models::ModelEntry;
using orvane_core::settings::Settings;
using orvane_test::keys;
using orvane_test::ModelFixture;
using std::chrono::milliseconds;

// Hashes the bytes with OpenSSL's SHA256 and writes each of the 32 digest bytes as two lowercase
// hex digits, giving the 64-character form that the manifest check further down compares against.
std::string sha256_hex(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  std::string hex;
  for (unsigned char c : md) hex += fmt::format("{:02x}", c);
  return hex;
}

// A virtual clock that the fake fetch moves forward.
struct VirtualClock {
  // Milliseconds since the clock's zero point. It is atomic so the fetch can write it and the
  // clock function can read it without a lock, even when the download runs on another thread.
  std::atomic<std::int64_t> ms{0};
  // The returned function captures `this`, so this clock must outlive every context given it. Each
  // call reads the current `ms` and turns it into a steady_clock time_point that far from the
  // epoch.
  std::function<std::chrono::steady_clock::time_point()> fn() {
    return [this] { return std::chrono::steady_clock::time_point(milliseconds(ms.load())); };
  }
};

// A model fixture with one virtual clock shared by every context that `scripted` builds. Tests can
// reset `clock.ms` between downloads so the throttle starts again.
class Downloads : public ModelFixture {
 protected:
  // A fetch that reports progress at the given virtual times, then succeeds or fails.
  mc::Context scripted(std::vector<std::pair<std::int64_t, std::uint64_t>> steps,
                       std::optional<download::DownloadError> failure = std::nullopt) {
    // Starts from the fixture's context and swaps in the virtual clock and a fake fetch. The fetch
    // never writes a file; success only returns the path where the file would be.
    auto ctx = context();
    ctx.clock = clock.fn();
    ctx.fetch =
        [this, steps, failure](
            const fs::path& folder, const ModelEntry& row,
            const download::ProgressFn& progress) -> std::expected<fs::path, download::DownloadError> {
      for (auto [at, done] : steps) {
        // Setting the clock before each report makes the throttle see that report as happening at
        // that virtual time. The total is always the row's size.
        clock.ms = at;
        progress(download::Progress{row.bytes, done});
      }
      // The failure comes after every step has been reported. A failed download can therefore
      // still have sent progress events first, as the second test expects.
      if (failure) return std::unexpected(*failure);
      return folder / row.file;
    };
    return ctx;
  }
  VirtualClock clock;
};

// Trace, with the last send starting at 0 and a gap of at least 100 ms needed. 50 and 99 are
// dropped, 100 (3) is sent, 150 and 199 are dropped, 200 (6) is sent, 350 (7) is sent, and 420 is
// only 70 after 350, so it is dropped. The final byte count appears only through the done event.
TEST_F(Downloads, ProgressIsThrottledToOneEventPer100ms) {
  save(Settings{});
  const ModelEntry& row = *models::find("whisper-tiny-q5");
  const std::uint64_t n = row.bytes;
  mc::run_download(scripted({{50, 1}, {99, 2}, {100, 3}, {150, 4}, {199, 5}, {200, 6}, {350, 7}, {420, n}}),
                   row, false);
  const auto progress = events_named("model-download-progress");
  std::vector<std::uint64_t> sent;
  for (const auto& e : progress) sent.push_back(e.payload["downloaded"].get<std::uint64_t>());
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{3, 6, 7}));
  EXPECT_EQ(keys(progress[0].payload), (std::vector<std::string>{"id", "downloaded", "total", "percent"}));
  EXPECT_EQ(progress[0].payload["id"], "whisper-tiny-q5");
  EXPECT_EQ(progress[0].payload["total"], n);

  const auto done = events_named("model-download-done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(orvane_core::json::compact(done[0].payload),
            R"({"id":"whisper-tiny-q5","ok":true,"error":null,"selectable":false})");
  // The done event is the very last thing sent, after any progress.
  EXPECT_EQ(app.sent.back().event, "model-download-done");
  EXPECT_EQ(models::Installed::load(models()).models.count("whisper-tiny-q5"), 1u);
  EXPECT_EQ(wakeup_count(), 1);
}

// Both reports (at 10 and at 99) fall under 100 ms from zero, so nothing but the end is sent. With
// default settings and the flag set, whisper-base comes back selectable.
TEST_F(Downloads, QuickDownloadSendsOnlyTheEndAndFailureTouchesNothing) {
  save(Settings{});
  const ModelEntry& row = *models::find("whisper-base");
  mc::run_download(scripted({{10, 5}, {99, row.bytes}}), row, true);
  EXPECT_TRUE(events_named("model-download-progress").empty());
  ASSERT_EQ(events_named("model-download-done").size(), 1u);
  EXPECT_EQ(events_named("model-download-done")[0].payload["selectable"], true);

  app.sent.clear();
  // Resetting the clock lets the lone report at 150 pass the throttle, so the failed download
  // sends exactly one progress event.
  clock.ms = 0;
  const ModelEntry& small = *models::find("whisper-small");
  mc::run_download(scripted({{150, 7}}, download::DownloadError::io("No space left on device")), small, true);
  const auto done = events_named("model-download-done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(orvane_core::json::compact(done[0].payload),
            R"({"id":"whisper-small","ok":false,"error":"io: No space left on device","selectable":false})");
  EXPECT_EQ(events_named("model-download-progress").size(), 1u);
  EXPECT_EQ(models::Installed::load(models()).models.count("whisper-small"), 0u);
  EXPECT_EQ(wakeup_count(), 1);  // only the first download woke the runtime
  // The log keeps the reason after the page is gone; the download that worked is not there.
  const std::string log =
      orvane_core::files::read_text(orvane_core::diag::Diag::create(context().data_dir).path()).value_or("");
  // The log line names the file (ggml-small.bin), not the model id, and carries the same "io: …"
  // reason the page got.
  EXPECT_NE(log.find("] models: download of ggml-small.bin failed: io: No space left on device\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("ggml-base.bin"), std::string::npos) << log;
}

// Across these cases, selectable needs the flag to be true. The whisper-base-en row stops being
// selectable once a secondary language is set, and the qwen3 row is not selectable even with the
// flag.
TEST_F(Downloads, SelectableFollowsTheFlagTheRowAndThePair) {
  struct Case {
    std::string id;
    std::optional<Language> secondary;
    bool select;
    bool selectable;
  };
  const Case cases[] = {
      {"whisper-base-en", std::nullopt, true, true},   {"whisper-base-en", Language::Spanish, true, false},
      {"whisper-base", Language::Spanish, true, true}, {"whisper-base", std::nullopt, false, false},
      {"qwen3-1.7b-q4", std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    Settings s;
    s.secondary_language = c.secondary;
    save(s);
    app.sent.clear();
    // An empty script reports no progress and succeeds, so only the done event matters here.
    mc::run_download(scripted({}), *models::find(c.id), c.select);
    const auto done = events_named("model-download-done");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].payload["selectable"], c.selectable) << c.id;
  }
  // A settings file that cannot be read makes nothing selectable.
  orvane_test::write_text(Settings::path(data), "[");
  app.sent.clear();
  mc::run_download(scripted({}), *models::find("whisper-base"), true);
  EXPECT_EQ(events_named("model-download-done")[0].payload["selectable"], false);
}

TEST_F(Downloads, RealFetchFromLoopbackServerWithThrottledProgress) {
  save(Settings{});
  // A 3 MiB body filled with a varying byte pattern. The row below carries its real hash, so the
  // downloaded file is checked against that hash.
  std::string body(3 << 20, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 31) ^ (i >> 9));
  const std::string sha = sha256_hex(body);
  const ModelEntry row{"test-tiny",
                       "ggml-tiny.bin",
                       sha,
                       "",
                       body.size(),
                       100,
                       models::SttClass::Tiny,
                       models::LanguageNeed::Multilingual,
                       false};
  // The loopback server answers the file's path with the whole body in one response.
  orvane_test::LocalServer server([&](httplib::Server& s) {
    s.Get("/ggml-tiny.bin", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
  });

  // Each progress call moves the virtual clock on by `step` ms; record what the download reported.
  std::vector<std::pair<std::int64_t, download::Progress>> calls;
  std::int64_t step = 30;
  auto ctx = context();
  ctx.clock = clock.fn();
  const std::vector<std::string> urls = {server.url("/ggml-tiny.bin")};
  // Wraps the real fetch_from. It is given the one loopback URL, a cancel check that always says
  // no, and a progress hook that advances the virtual clock by `step` and records each report. The
  // milliseconds callback does nothing, so no real time passes.
  ctx.fetch = [&](const fs::path& folder, const ModelEntry& r, const download::ProgressFn& progress) {
    return download::fetch_from(
        urls, folder, r, [] { return false; },
        [&](const download::Progress& p) {
          clock.ms += step;
          calls.emplace_back(clock.ms.load(), p);
          progress(p);
        },
        [](milliseconds) {});
  };
  mc::run_download(ctx, row, true);

  ASSERT_FALSE(calls.empty());
  std::vector<std::uint64_t> expected;
  // Replays the throttle rule over the recorded times. With a step of 30 the sends fall at 120,
  // 240 and so on, so every fourth report is expected.
  std::int64_t last = 0;
  for (const auto& [at, p] : calls)
    if (at - last >= 100) {
      last = at;
      expected.push_back(p.done);
    }
  std::vector<std::uint64_t> sent;
  for (const auto& e : events_named("model-download-progress")) {
    sent.push_back(e.payload["downloaded"].get<std::uint64_t>());
    EXPECT_EQ(e.payload["total"], body.size());
  }
  EXPECT_EQ(sent, expected);
  const auto done = events_named("model-download-done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].payload["ok"], true) << done[0].payload.dump();
  EXPECT_EQ(done[0].payload["selectable"], true);
  EXPECT_EQ(fs::file_size(models() / "ggml-tiny.bin"), body.size());
  const auto manifest = models::Installed::load(models());
  ASSERT_EQ(manifest.models.count("test-tiny"), 1u);
  EXPECT_EQ(manifest.models.at("test-tiny").sha256, sha);
  EXPECT_EQ(wakeup_count(), 1);

  // The same file again: already verified, one progress call with the full size.
  app.sent.clear();
  calls.clear();
  clock.ms = 1000;
  step = 150;  // the one report comes late enough to be sent
  mc::run_download(ctx, row, false);
  // A single report means the file already on disk was taken as it was rather than fetched again.
  ASSERT_EQ(calls.size(), 1u);
  const auto again = events_named("model-download-progress");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].payload["downloaded"], body.size());
  EXPECT_EQ(again[0].payload["percent"], 100.0);
  EXPECT_EQ(events_named("model-download-done")[0].payload["ok"], true);
}

TEST_F(Downloads, DownloadModelRunsOnItsOwnThreadAndRefusesASecondOfTheSameModel) {
  save(Settings{});
  auto ctx = context();
  // An unknown id is refused at once, and no event at all is sent.
  EXPECT_EQ(mc::download_model(ctx, "whisper-enormous", true).error(), "unknown model id: whisper-enormous");
  EXPECT_TRUE(app.sent.empty());

  std::mutex gate_lock;
  std::condition_variable gate;
  bool open = false, started = false;
  // The fetch sets `started` and then blocks until the test sets `open`. The first download is
  // therefore certainly still running while the second request for the same model is made.
  ctx.fetch = [&](const fs::path& folder, const ModelEntry& row,
                  const download::ProgressFn&) -> std::expected<fs::path, download::DownloadError> {
    std::unique_lock g(gate_lock);
    started = true;
    gate.notify_all();
    gate.wait(g, [&] { return open; });
    return folder / row.file;
  };
  // With no select value passed, the done event reports selectable as false.
  ASSERT_TRUE(mc::download_model(ctx, "whisper-base", std::nullopt));
  {
    std::unique_lock g(gate_lock);
    // The wait is bounded at 20 s, so a download thread that never reaches the fetch fails the
    // test instead of hanging it.
    ASSERT_TRUE(gate.wait_for(g, std::chrono::seconds(20), [&] { return started; }));
  }
  // The refusal names the model's file, not its id.
  EXPECT_EQ(mc::download_model(ctx, "whisper-base", true).error(), "ggml-base.bin is already downloading");
  {
    std::lock_guard g(gate_lock);
    open = true;
  }
  gate.notify_all();
  // `app.sent` is not cleared here, so the counts passed to `wait_for` add up: 1 now, and 2 after
  // the next download.
  ASSERT_TRUE(app.wait_for("model-download-done", 1));
  const auto done = events_named("model-download-done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].payload["selectable"], false);  // select absent
  // Once it ended, the same model may be fetched again.
  ctx.fetch = [](const fs::path& folder, const ModelEntry& row,
                 const download::ProgressFn&) -> std::expected<fs::path, download::DownloadError> {
    return folder / row.file;
  };
  ASSERT_TRUE(mc::download_model(ctx, "whisper-base", false));  // the claim goes before the end event
  ASSERT_TRUE(app.wait_for("model-download-done", 2));
}

}  // namespace
