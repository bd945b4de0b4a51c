#pragma once
// Starting and watching the local server's process: only descriptors 0-2 and
// a filtered environment reach it, and it dies with the thread that started it.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_core::llm::child {

// The variable that carries the per-start key to the server.
inline constexpr std::string_view kKeyVariable = "LLAMA_API_KEY";

// `ours` (NAME=value entries, null-terminated) without any LLAMA_* entry,
// followed by LLAMA_API_KEY=`key`.
std::vector<std::string> environment(const char* const* ours, std::string_view key);

// 32 random bytes from the system, as 64 lower-case hex digits; empty when
// the system has no randomness to give.
std::string random_key();

// Starts `argv[0]` (an absolute path) with `argv` and `env`, its standard
// streams on the null device, no other descriptor, default signal handling.
// The child gets SIGKILL when the calling thread ends, so a crash or a kill
// of this process takes it along. The errno of a failed start, exec included.
std::expected<pid_t, int> start(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// How `pid` ended ("exit status N", "killed by signal N"), without reaping
// it; absent while it runs or when it is not our child.
std::optional<std::string> ended(pid_t pid);

}  // namespace orvane_core::llm::child
