// One model download on a thread of its own, reported to the pages by events.
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include <orvane/app/models_cmd.hpp>
#include <orvane/core/diag.hpp>

#include "commands/models_cmd_detail.hpp"

namespace orvane_app_lib::models_cmd {

namespace models = orvane_core::models;
namespace download = orvane_core::download;
using Clock = std::chrono::steady_clock;

namespace {

// Progress events are throttled: a callback arriving less than 100 ms after the last one sent is
// dropped, so a steady download sends at most about ten progress events a second.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// Ids whose download runs now: two writers of one ".part" file would corrupt it.
struct InFlight {
  std::mutex lock;
  // The transparent comparator lets claim and release look up a string_view without building a
  // std::string first.
  std::set<std::string, std::less<>> ids;

  // Returns true only for the first claim of an id; emplace reports false for an id already in the
  // set, and the caller then refuses the second download.
  bool claim(std::string_view id) {
    std::lock_guard g(lock);
    return ids.emplace(id).second;
  }
  // Releasing an id that is not held does nothing, so a release that runs twice cannot erase
  // another claim.
  void release(std::string_view id) {
    std::lock_guard g(lock);
    if (auto it = ids.find(id); it != ids.end()) ids.erase(it);
  }
};

// A function-local static: it is built on first use, and every download in the process shares it.
InFlight& in_flight() {
  static InFlight f;
  return f;
}

// Without an events callback nothing is sent, and a throw from the callback is swallowed so the
// thread still reaches its end event.
void send(const Context& ctx, std::string_view event, Dom payload) {
  if (!ctx.events) return;
  try {
    ctx.events(event, std::move(payload));
  } catch (...) {
    // A page that cannot be told is no reason to stop the download.
  }
}

// True only when the caller asked to select, settings load, and the row has an stt_class. A row
// with no language need or a multilingual one always qualifies; an English-only row qualifies only
// when the settings do not need multilingual speech.
bool selectable(const Context& ctx, const ModelEntry& row, bool select) {
  if (!select) return false;
  auto s = detail::load_settings(ctx.data_dir);
  if (!s) return false;
  if (!row.stt_class) return false;
  if (!row.lang || *row.lang == LanguageNeed::Multilingual) return true;
  return !s->needs_multilingual_stt();
}

// The shared manifest lock spans load, record and save, so two downloads ending together do not
// each write a manifest missing the other's row.
void record_installed(const fs::path& folder, const ModelEntry& row) {
  std::lock_guard g(detail::manifest_lock());
  auto manifest = models::Installed::load(folder);
  manifest.record(row);
  (void)manifest.save(folder);  // the file is verified; a stale manifest only hides it from the status
}

// The thread body; `before_done` runs just before the end event goes out.
void download_body(const Context& ctx, const ModelEntry& row, bool select,
                   const std::function<void()>& before_done) {
  // ctx.clock, when set, replaces the steady clock, so the throttle can run on injected time.
  const auto now = [&ctx] { return ctx.clock ? ctx.clock() : Clock::now(); };
  const fs::path folder = ctx.models_dir();
  Clock::time_point last = now();
  const std::string id(row.id);

  // Runs on the download thread and updates `last` by reference; it is only valid while
  // download_body is running.
  const download::ProgressFn progress = [&](const download::Progress& p) {
    const auto t = now();
    if (t - last < kProgressEvery) return;
    last = t;
    send(ctx, "model-download-progress", DownloadProgress{id, p.done, p.total, p.percent()}.to_json());
  };

  // Starts as not ok with no error; success or a caught failure fills it in below.
  DownloadDone done{id, false, std::nullopt, false};
  try {
    // ctx.fetch, when set, replaces the real download::fetch.
    auto got = ctx.fetch ? ctx.fetch(folder, row, progress) : download::fetch(folder, row, progress);
    if (got) {
      // The manifest is recorded before the installed notice, and both happen only after a
      // successful fetch.
      record_installed(folder, row);
      if (ctx.notify_model_installed) ctx.notify_model_installed();
      done.ok = true;
      done.selectable = selectable(ctx, row, select);
    } else {
      done.error = got.error().display();
    }
  } catch (const std::exception& e) {
    done.error = fmt::format("the download stopped on an internal error ({})", e.what());
  } catch (...) {
    done.error = "the download stopped on an internal error";
  }
  // Failures are also written as a diagnostics line under the data folder.
  if (done.error)
    orvane_core::diag::Diag::create(ctx.data_dir)
        .line(fmt::format("models: download of {} failed: {}", row.file, *done.error));
  // Releasing the in-flight id before the end event lets a page that retries on that event claim
  // the id again instead of being refused.
  if (before_done) before_done();
  send(ctx, "model-download-done", done.to_json());
}

}  // namespace

// Runs on the caller's thread with no in-flight claim and no completion hook.
void run_download(const Context& ctx, const ModelEntry& row, bool select) {
  download_body(ctx, row, select, {});
}

std::expected<void, std::string> download_model(const Context& ctx, std::string_view id,
                                                std::optional<bool> select) {
  auto row = detail::lookup(id);
  if (!row) return std::unexpected(row.error());
  const ModelEntry* entry = *row;
  // The id is claimed before the thread starts, so a second call made while the first is still
  // running is refused.
  if (!in_flight().claim(entry->id))
    return std::unexpected(fmt::format("{} is already downloading", entry->file));
  try {
    // The lambda takes a copy of ctx; a missing select means do not select.
    std::thread([ctx, entry, sel = select.value_or(false)] {
      download_body(ctx, *entry, sel, [entry] { in_flight().release(entry->id); });
    }).detach();
  } catch (const std::system_error&) {
    in_flight().release(entry->id);
    return std::unexpected("failed to spawn thread");
  }
  return {};
}

}  // namespace orvane_app_lib::models_cmd
