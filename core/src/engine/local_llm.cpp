// The local cleanup server of the engine: its start, and a new start after it died.
#include <orvane/core/engine.hpp>

#include <orvane/core/notices.hpp>

#include <fmt/format.h>

namespace orvane_core {
namespace {

constexpr std::size_t kStartsPerMinute = 3;
constexpr auto kStartWindow = std::chrono::minutes(1);

}  // namespace

std::expected<llm::LlamaServer, CoreError> Core::start_local_llm(const LocalLlmStart& start) {
  local_llm_starts_.push_back(backends_.monotonic());
  return backends_.spawn_server(start.paths, stt_threads_, start.ctx_size, start.timeout_ms, repair_prompt());
}

std::expected<bool, CoreError> Core::enable_local_llm(const llm::LlmPaths& paths, std::uint32_t ctx_size,
                                                      std::uint64_t timeout_ms) {
  if (!paths.available()) {
    diag_.line("llm: not enabled (server binary or model missing)");
    return false;
  }
  local_llm_start_ = LocalLlmStart{paths, ctx_size, timeout_ms};
  const auto started = backends_.monotonic();
  auto server = start_local_llm(*local_llm_start_);
  if (!server) return std::unexpected(server.error());
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(backends_.monotonic() - started).count();
  diag_.line(fmt::format("llm: ready on loopback port {} in {} ms", server->port(), ms));
  local_llm_.reset();
  local_llm_.emplace(std::move(*server));
  local_llm_lost_ = false;
  return true;
}

void Core::watch_local_llm() {
  if (!local_llm_) return;
  const auto how = local_llm_->reap_if_ended();
  if (!how) return;
  local_llm_.reset();
  local_llm_lost_ = true;
  diag_.line(fmt::format(
      "llm: the local server stopped ({}) \u2014 cleanup stays rules-only until a dictation starts it again",
      *how));
  local_llm_notice_ = notices::local_cleanup_stopped();
}

void Core::restart_local_llm() {
  if (local_llm_ || !local_llm_lost_ || local_llm_given_up_ || !local_llm_start_) return;
  const auto now = backends_.monotonic();
  while (!local_llm_starts_.empty() && now - local_llm_starts_.front() >= kStartWindow)
    local_llm_starts_.pop_front();
  if (local_llm_starts_.size() >= kStartsPerMinute) {
    local_llm_given_up_ = true;
    diag_.line(fmt::format(
        "llm: the local server was started {} times within a minute \u2014 cleanup stays rules-only until "
        "the settings change",
        kStartsPerMinute));
    local_llm_notice_ = notices::local_cleanup_off();
    return;
  }
  auto server = start_local_llm(*local_llm_start_);
  if (!server) {
    diag_.line(fmt::format("llm: failed to start again ({}) \u2014 this dictation stays rules-only",
                           server.error().display()));
    return;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(backends_.monotonic() - now).count();
  diag_.line(fmt::format("llm: started again, ready on loopback port {} in {} ms", server->port(), ms));
  local_llm_.emplace(std::move(*server));
  local_llm_lost_ = false;
}

}  // namespace orvane_core
