#include <orvane/core/llm.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include <orvane/core/child_reap.hpp>
#include <orvane/core/files.hpp>
#include <orvane/core/unicode.hpp>

#include "cleanup/llm/child.hpp"

extern char** environ;

namespace orvane_core::llm {
namespace {

constexpr auto kReadyWithin = std::chrono::seconds(90);
constexpr auto kPollPause = std::chrono::milliseconds(200);
constexpr std::uint64_t kProbeTimeoutMs = 1000;
constexpr std::string_view kWarmUpText = "The report is ready.";

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

bool names_regular_file(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec) && !ec;
}

// Closes the descriptor on every path out of the port lookup.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool LlmPaths::available() const { return names_regular_file(server) && names_regular_file(model); }

std::filesystem::path bundled_server_path(const std::filesystem::path& folder) {
  return folder / "llama" / kServerFileName;
}

std::uint64_t estimate_tokens(std::string_view text) {
  return static_cast<std::uint64_t>(unicode::scalar_count(text)) * 2 / 3;
}

std::expected<std::uint32_t, byo::LlmError> repair_budget(std::uint32_t ctx_size, std::uint32_t system_tokens,
                                                          std::uint64_t input_tokens) {
  const std::uint64_t budget =
      saturating_sub(saturating_sub(saturating_sub(ctx_size, system_tokens), 24), input_tokens);
  if (budget < std::max<std::uint64_t>(input_tokens, 32)) return std::unexpected(byo::LlmError::too_long());
  return static_cast<std::uint32_t>(budget);  // below ctx_size, so it fits
}

WaitClock WaitClock::real() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

LlamaServer::LlamaServer(pid_t child, std::uint16_t port, std::uint32_t ctx_size, std::uint64_t timeout_ms,
                         std::string system_prompt, std::string key)
    : system_prompt_(std::move(system_prompt)),
      key_(std::move(key)),
      child_(child),
      client_(byo::ChatClient::create(timeout_ms)),
      timeout_ms_(timeout_ms),
      ctx_size_(ctx_size),
      port_(port) {}

LlamaServer::LlamaServer(LlamaServer&& o) noexcept
    : system_prompt_(std::move(o.system_prompt_)),
      key_(std::move(o.key_)),
      child_(std::exchange(o.child_, -1)),
      client_(o.client_),
      timeout_ms_(o.timeout_ms_),
      ctx_size_(o.ctx_size_),
      system_tokens_(o.system_tokens_),
      port_(o.port_) {}

LlamaServer& LlamaServer::operator=(LlamaServer&& o) noexcept {
  if (this != &o) {
    stop();
    system_prompt_ = std::move(o.system_prompt_);
    key_ = std::move(o.key_);
    child_ = std::exchange(o.child_, -1);
    client_ = o.client_;
    timeout_ms_ = o.timeout_ms_;
    ctx_size_ = o.ctx_size_;
    system_tokens_ = o.system_tokens_;
    port_ = o.port_;
  }
  return *this;
}

LlamaServer::~LlamaServer() { stop(); }

void LlamaServer::stop() noexcept {
  if (child_ <= 0) return;
  ::kill(child_, SIGKILL);
  // Reap it so no zombie stays behind; an already exited child is reaped the same way.
  (void)child_reap::wait(child_);
  child_ = -1;
}

std::optional<std::string> LlamaServer::reap_if_ended() {
  const auto status = child_reap::if_ended(child_);
  if (!status) return std::nullopt;
  child_ = -1;
  return child_reap::describe(*status);
}

byo::Endpoint LlamaServer::local_endpoint(std::uint16_t port, std::uint64_t timeout_ms,
                                          std::string_view key) {
  byo::Endpoint e;
  e.base_url = fmt::format("http://127.0.0.1:{}", port);
  e.model = "orvane-repair";
  if (!key.empty()) e.api_key = std::string(key);
  e.timeout_ms = timeout_ms;
  e.kind = byo::EndpointKind::LocalLoopback;
  e.thinking_off = true;
  return e;
}

std::expected<std::uint16_t, CoreError> LlamaServer::free_port() {
  Fd s{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0)
    return std::unexpected(
        CoreError::stt(fmt::format("no free loopback port: {}", files::error_text(errno))));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  // Bound only, never listening: nothing can connect to it before the server takes the port.
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return std::unexpected(
        CoreError::stt(fmt::format("no free loopback port: {}", files::error_text(errno))));
  socklen_t len = sizeof addr;
  if (::getsockname(s.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return std::unexpected(CoreError::stt(fmt::format("port lookup: {}", files::error_text(errno))));
  return ntohs(addr.sin_port);
}

std::vector<std::string> LlamaServer::command_line(const LlmPaths& paths, std::uint16_t port,
                                                   std::int32_t threads, std::uint32_t ctx_size) {
  return {paths.server.string(),
          "--model",
          paths.model.string(),
          "--host",
          "127.0.0.1",
          "--port",
          fmt::format("{}", port),
          "--threads",
          fmt::format("{}", std::max<std::int32_t>(threads, 1)),
          "--ctx-size",
          fmt::format("{}", ctx_size),
          "--parallel",
          "1",
          "--cache-type-k",
          "q8_0",
          "--cache-type-v",
          "q8_0"};
}

std::expected<void, CoreError> LlamaServer::wait_ready(std::uint16_t port, std::string_view key, pid_t child,
                                                       const WaitClock& clock) {
  const byo::ChatClient probe = byo::ChatClient::create(kProbeTimeoutMs);
  const std::string url = fmt::format("http://127.0.0.1:{}/health", port);
  const std::optional<std::string> bearer = key.empty() ? std::nullopt : std::optional<std::string>(key);
  const auto deadline = clock.now() + kReadyWithin;
  for (;;) {
    if (const auto how = child::ended(child))
      return std::unexpected(CoreError::stt(fmt::format("local LLM exited before it was ready ({})", *how)));
    if (clock.now() > deadline)
      return std::unexpected(CoreError::stt("local LLM did not become ready in time"));
    if (probe.health_ok(url, bearer)) return {};
    clock.sleep(kPollPause);
  }
}

std::uint32_t LlamaServer::measure_system_tokens() const {
  const auto counted = client_.tokenize_count(local_endpoint(port_, timeout_ms_, key_), system_prompt_);
  const std::uint64_t n = counted ? *counted : estimate_tokens(system_prompt_);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

void LlamaServer::warm() const { (void)repair(kWarmUpText); }

byo::RepairResult LlamaServer::repair(std::string_view text) const {
  const byo::Endpoint endpoint = local_endpoint(port_, timeout_ms_, key_);
  const auto counted = client_.tokenize_count(endpoint, text);
  const std::uint64_t input = counted ? *counted : estimate_tokens(text);
  const auto budget = repair_budget(ctx_size_, system_tokens_, input);
  if (!budget) return std::unexpected(budget.error());
  return client_.repair_capped(endpoint, system_prompt_, text, *budget);
}

LlamaServer LlamaServer::attach(std::uint16_t port, std::uint32_t ctx_size, std::uint64_t timeout_ms,
                                std::string system_prompt, std::uint32_t system_tokens, std::string key,
                                pid_t child) {
  LlamaServer s(child, port, ctx_size, timeout_ms, std::move(system_prompt), std::move(key));
  s.system_tokens_ = system_tokens;
  return s;
}

std::expected<LlamaServer, CoreError> LlamaServer::spawn(const LlmPaths& paths, std::int32_t threads,
                                                         std::uint32_t ctx_size, std::uint64_t timeout_ms,
                                                         std::string system_prompt, const WaitClock& clock) {
  if (!paths.available())
    return std::unexpected(CoreError::not_implemented("local LLM: server binary or model missing"));
  const auto port = free_port();
  if (!port) return std::unexpected(port.error());

  // By absolute path: a relative bundle path must not depend on a later chdir.
  std::error_code ec;
  LlmPaths absolute{std::filesystem::absolute(paths.server, ec), paths.model};
  if (ec) absolute.server = paths.server;
  // Per start, in the environment only: the command line is readable by every local user.
  std::string key = child::random_key();
  if (key.empty()) return std::unexpected(CoreError::stt("llama-server failed to start: no random key"));
  const auto pid =
      child::start(command_line(absolute, *port, threads, ctx_size), child::environment(environ, key));
  if (!pid) {
    const char* sentence =
        pid.error() == ENOENT ? "llama-server not found at the bundled path" : "llama-server failed to start";
    return std::unexpected(CoreError::stt(fmt::format("{}: {}", sentence, files::error_text(pid.error()))));
  }

  LlamaServer server(*pid, *port, ctx_size, timeout_ms, std::move(system_prompt), std::move(key));
  if (auto ready = wait_ready(*port, server.key_, *pid, clock); !ready)
    return std::unexpected(ready.error());  // drop kills it
  server.system_tokens_ = server.measure_system_tokens();
  server.warm();
  return server;
}

}  // namespace orvane_core::llm
