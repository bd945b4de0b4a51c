#pragma once
// SystemInfo: facts about this machine and process.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_macshell::platform {

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // The running executable's path; absent when unknown.
  virtual std::optional<std::filesystem::path> executable_path() = 0;
  // The process's command-line arguments, the program name first.
  virtual std::vector<std::string> arguments() = 0;
  // An environment variable; absent when unset.
  virtual std::optional<std::string> env(std::string_view name) = 0;
  // The system's temporary directory.
  virtual std::filesystem::path temp_dir() = 0;
  // Physical memory in bytes; absent when unknown.
  virtual std::optional<std::uint64_t> memory_bytes() = 0;
  // Logical processors; 0 when unknown.
  virtual unsigned logical_cores() = 0;
  // When this process was created (wall clock); absent when it cannot be read.
  virtual std::optional<std::chrono::system_clock::time_point> process_start_time() = 0;
  // The application's data folder where this platform has its own convention for it; absent
  // means the layer's macOS layout (HOME/Library/Application Support/Orvane).
  virtual std::optional<std::filesystem::path> data_dir() { return std::nullopt; }
};

}  // namespace orvane_macshell::platform
