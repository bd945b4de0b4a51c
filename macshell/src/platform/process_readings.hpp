#pragma once
// What the operating system says about this process and machine, read fresh on each call.
// One file per system implements it (process_readings_linux.cpp here).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane_macshell::process_readings {

// The running executable's absolute path; absent when the system does not say.
std::optional<std::filesystem::path> executable_path();
// The command line as the process was started, the program name first.
std::vector<std::string> arguments();
// An environment variable; absent when unset.
std::optional<std::string> env(const std::string& name);
// The system's temporary folder ("/tmp" when it cannot be read).
std::filesystem::path temp_dir();
// Physical memory in bytes; absent when unknown.
std::optional<std::uint64_t> memory_bytes();
// Logical processors online; 0 when unknown.
unsigned logical_cores();
// When this process was created (wall clock); absent when it cannot be read.
std::optional<std::chrono::system_clock::time_point> start_time();

}  // namespace orvane_macshell::process_readings
