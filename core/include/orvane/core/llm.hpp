#pragma once
// The local cleanup server: llama-server started as a child process on a free
// loopback port with the cleanup model, used as the cleanup's repairer through
// the same chat client as a user endpoint. Owned by the engine; runtime thread.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/core/byo.hpp>
#include <orvane/core/core_error.hpp>

namespace orvane_core::llm {

// The server program's file name inside the bundle's "llama" folder.
inline constexpr std::string_view kServerFileName = "llama-server";

struct LlmPaths {
  std::filesystem::path server;  // the server program
  std::filesystem::path model;   // the model file

  // True when both name existing regular files; anything unexaminable is false.
  bool available() const;
};

// `folder`/llama/llama-server (relative when `folder` is empty).
std::filesystem::path bundled_server_path(const std::filesystem::path& folder);

// floor(characters * 2 / 3): the token estimate when the server cannot count.
std::uint64_t estimate_tokens(std::string_view text);

// The max_tokens of a repair: ctx - system - 24 - input, each step stopping at
// 0; TooLong when that is below max(input, 32).
std::expected<std::uint32_t, byo::LlmError> repair_budget(std::uint32_t ctx_size, std::uint32_t system_tokens,
                                                          std::uint64_t input_tokens);

// The time source of the readiness wait, replaceable so tests need not wait.
struct WaitClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  // The steady clock and a real sleep.
  static WaitClock real();
};

class LlamaServer final : public pipeline::TextRepair {
 public:
  // Starts the server and blocks until it answers "/health" (at most 90 s by
  // `clock`), then measures the prompt and sends one warm-up repair. The
  // server gets a random key of this start in its environment and every
  // request carries it. The child dies with the calling thread, so call this
  // from a thread that lives as long as the server should. Errors:
  // NotImplemented when a path is missing, Stt for port, start and readiness
  // failures; a child started for a failed attempt is killed and reaped.
  static std::expected<LlamaServer, CoreError> spawn(const LlmPaths& paths, std::int32_t threads,
                                                     std::uint32_t ctx_size, std::uint64_t timeout_ms,
                                                     std::string system_prompt,
                                                     const WaitClock& clock = WaitClock::real());

  // A repairer for a server already listening on `port`; `system_tokens` as
  // measured elsewhere, `key` the server's (empty: none). It owns `child` when
  // one is given (> 0), as `spawn` owns its own; else nothing is killed on drop.
  static LlamaServer attach(std::uint16_t port, std::uint32_t ctx_size, std::uint64_t timeout_ms,
                            std::string system_prompt, std::uint32_t system_tokens, std::string key = {},
                            pid_t child = -1);

  LlamaServer(LlamaServer&& other) noexcept;
  LlamaServer& operator=(LlamaServer&& other) noexcept;
  LlamaServer(const LlamaServer&) = delete;
  LlamaServer& operator=(const LlamaServer&) = delete;
  // Kills and reaps the child; failures are ignored.
  ~LlamaServer() override;

  // Counts the input (estimate when "/tokenize" fails), refuses with TooLong
  // beyond the budget without a request, else one chat completion capped at it.
  byo::RepairResult repair(std::string_view text) const override;

  // ---- Steps of `spawn` ----
  // A port the system picked for 127.0.0.1, released again for the server to bind.
  static std::expected<std::uint16_t, CoreError> free_port();
  // The program's argument vector, program first.
  static std::vector<std::string> command_line(const LlmPaths& paths, std::uint16_t port,
                                               std::int32_t threads, std::uint32_t ctx_size);
  // Polls "/health" every 200 ms with 1 s requests until a 2xx or 90 s have
  // passed; fails at once, with its exit status, when `child` (> 0) has ended.
  static std::expected<void, CoreError> wait_ready(std::uint16_t port, std::string_view key, pid_t child,
                                                   const WaitClock& clock);
  // The server's token count of the system prompt, else the estimate.
  std::uint32_t measure_system_tokens() const;
  // One repair of a fixed sentence so the first dictation finds the model loaded.
  void warm() const;

  // The endpoint every request goes to, with `key` as its Bearer key.
  static byo::Endpoint local_endpoint(std::uint16_t port, std::uint64_t timeout_ms, std::string_view key);

  std::uint16_t port() const { return port_; }
  std::uint32_t system_tokens() const { return system_tokens_; }
  pid_t child() const { return child_; }
  // When the child has ended: reaps it, lets it go, and says how it ended.
  std::optional<std::string> reap_if_ended();

 private:
  LlamaServer(pid_t child, std::uint16_t port, std::uint32_t ctx_size, std::uint64_t timeout_ms,
              std::string system_prompt, std::string key);
  void stop() noexcept;

  std::string system_prompt_;
  std::string key_;   // the server's Bearer key of this start
  pid_t child_ = -1;  // -1: nothing to stop
  byo::ChatClient client_;
  std::uint64_t timeout_ms_;
  std::uint32_t ctx_size_;
  std::uint32_t system_tokens_ = 0;
  std::uint16_t port_;
};

}  // namespace orvane_core::llm
